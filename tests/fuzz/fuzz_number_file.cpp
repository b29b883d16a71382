// The number-file reader over arbitrary file bytes: the file is opened on
// channel 1 and read item by item until the reader ends the program (the
// end of the file, or an item beyond single precision, both through the
// fatal error report). Each value is checked against the item rules
// applied to the whole text here, and every read consumes the file.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "data/number_file.h"
#include "numbers/number_syntax.h"
#include "terminal/terminal.h"
#include "tests/fuzz/fuzz_check.h"

using namespace wb;

namespace {

class NullTerminal final : public Terminal {
 public:
  Rendering rendering() const override { return Rendering::stream; }
  bool echoes_answers() const override { return true; }
  bool write(std::string_view) override { return true; }
  bool flush() override { return true; }
  bool read_line(std::string&) override { return false; }
  void start_pause() override {}
  void wait_for_key() override {}
};

// The item rules over the whole text: blanks skipped; the item runs to a
// blank, comma or carriage return (a line feed belongs to it, and a
// carriage return right after that line feed is dropped); then blanks, and
// one comma or one carriage return with its line feed. A Ctrl-Z ends the
// file. Returns false when no item is left.
bool next_item(std::string_view text, std::size_t& pos, std::string& item) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  item.clear();
  while (pos < text.size()) {
    char c = text[pos];
    if (c == ' ' || c == ',' || c == '\r') break;
    item.push_back(c);
    ++pos;
    if (c == '\n' && pos < text.size() && text[pos] == '\r') ++pos;
  }
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
  } else if (pos < text.size() && text[pos] == '\r') {
    ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t ctrl_z = bytes.find('\x1a');
  const std::string_view text = bytes.substr(0, ctrl_z);

  int fd = ::memfd_create("number-file", MFD_CLOEXEC);
  CHECK(fd >= 0);
  CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
  CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  const std::string name = "/proc/self/fd/" + std::to_string(fd);

  NullTerminal terminal;
  Console console(terminal, "FUZZ");
  std::size_t pos = 0;
  std::string item;
  std::size_t reads = 0;
  try {
    console.open_for_reading(kSourceChannel, name, {});
    for (;;) {
      const float value = read_number_item(console, kSourceChannel, {});
      ++reads;
      CHECK(reads <= size + 1);
      CHECK(next_item(text, pos, item));
      const FileItemValue expected = parse_file_item(item);
      CHECK(!expected.overflow);
      if (std::isnan(expected.value)) {
        CHECK(std::isnan(value));
      } else {
        CHECK(std::memcmp(&value, &expected.value, sizeof value) == 0);
      }
    }
  } catch (const ProgramExit& exit) {
    CHECK(exit.status == 1);
    // Ended at the end of the items, or at an item beyond single precision.
    if (next_item(text, pos, item)) CHECK(parse_file_item(item).overflow);
  }
  ::close(fd);
  return 0;
}
