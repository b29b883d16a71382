/*
 * Writes one number per line and reads one item per call, parsing the item's text only after the
 * read is known to have worked.
 */
#include "data/number_file.h"

#include <string>

#include "channels/file_channel.h"
#include "data/number_items.h"
#include "numbers/number_format.h"
#include "numbers/number_syntax.h"

namespace wb {

void write_number_line(Console& console, Target to, float value) {
  console.print_number(to, value, NumberKind::single);
  console.end_line(to);
}

float read_number_item(Console& console, int channel, Site site) {
  FileChannel& file = console.reading_channel(channel, site);
  const auto check_read = [&] {
    if (int error = file.read_error()) console.transfer_failed(channel, error, site);
  };
  skip_item_blanks(file);
  if (file.peek() < 0) {
    // An error is ruled out first, as peek may give -1 for a failed read as well as at the end.
    check_read();
    console.fatal_error("Input past end of file", site);
  }
  std::string item;
  take_number_item(file, item);
  // A read failing inside an item also ends it, and the shortened text could pass for a number.
  check_read();
  const FileItemValue value = parse_file_item(item);
  if (value.overflow) console.fatal_error("Overflow", site);
  return value.value;
}

}  // namespace wb
