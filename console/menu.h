#pragma once

#include <cstddef>
#include <iterator>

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

// Whether the entries' codes run 1, 2, 3, ... in order, so that an entry is
// found by its code as an index.
template <class Entries>
constexpr bool numbered_from_one(const Entries& entries) {
  int expected = 1;
  for (const auto& entry : entries)
    if (entry.code != expected++) return false;
  return true;
}

// The entry whose code is the number as entered, compared exactly (4.2
// has none); nullptr when there is none.
template <class Entries>
constexpr auto entry_entered(const Entries& entries, float entered) -> decltype(&entries[0]) {
  for (const auto& entry : entries)
    if (entered == static_cast<float>(entry.code)) return &entry;
  return nullptr;
}

// The entry of a code among entries numbered from one; nullptr for a code
// without one.
template <class Entries>
constexpr auto entry_of(const Entries& entries, int code) -> decltype(&entries[0]) {
  return code >= 1 && static_cast<std::size_t>(code) <= std::size(entries)
             ? &entries[static_cast<std::size_t>(code) - 1]
             : nullptr;
}

}  // namespace wb
