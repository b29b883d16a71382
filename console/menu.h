#pragma once

#include <cstddef>

#include "console/console.h"

namespace wb {

// A menu in two columns on the screen: the first `lines` entries one to a
// line, the entries after them beside the first ones from `second_column`
// (counted from 1). `text_of` gives an entry's text.
template <class Entries, class TextOf>
void print_menu_columns(Console& console, const Entries& entries, std::size_t lines,
                        double second_column, TextOf text_of) {
  for (std::size_t line = 0; line < lines && line < entries.size(); ++line) {
    console.print_text(kScreen, text_of(entries[line]));
    if (line + lines < entries.size()) {
      console.tab_to(kScreen, second_column);
      console.print_text(kScreen, text_of(entries[line + lines]));
    }
    console.end_line(kScreen);
  }
}

}  // namespace wb
