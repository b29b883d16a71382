#include "data/number_file.h"

#include <string>

#include "channels/file_channel.h"
#include "numbers/number_format.h"
#include "numbers/number_syntax.h"

namespace wb {

namespace {

// An item keeps at most this many characters; the rest of a longer one is
// read and dropped, so a file or device that never ends an item (a stream
// of NUL bytes) cannot use up the memory.
constexpr std::size_t kLongestItem = 1 << 16;

bool ends_item(int c) { return c < 0 || c == ' ' || c == ',' || c == '\r'; }

void skip_blanks(FileChannel& file) {
  while (file.peek() == ' ') file.advance();
}

}  // namespace

void write_number_line(Console& console, Target to, float value) {
  console.print_number(to, value, NumberKind::single);
  console.end_line(to);
}

float read_number_item(Console& console, int channel, Site site) {
  FileChannel& file = console.reading_channel(channel, site);
  const auto check_read = [&] {
    if (int error = file.read_error()) console.transfer_failed(channel, error, site);
  };
  skip_blanks(file);
  if (file.peek() < 0) {
    check_read();
    console.fatal_error("Input past end of file", site);
  }
  std::string item;
  for (int c = file.peek(); !ends_item(c); c = file.peek()) {
    if (item.size() < kLongestItem) item.push_back(static_cast<char>(c));
    file.advance();
    if (c == '\n' && file.peek() == '\r') file.advance();
  }
  skip_blanks(file);
  if (file.peek() == ',') {
    file.advance();
  } else if (file.peek() == '\r') {
    file.advance();
    if (file.peek() == '\n') file.advance();
  }
  check_read();
  const FileItemValue value = parse_file_item(item);
  if (value.overflow) console.fatal_error("Overflow", site);
  return value.value;
}

}  // namespace wb
