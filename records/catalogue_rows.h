#pragma once

// Lookups over a catalogue's rows (the sources, the distributions, the
// statistics): each row carries its menu code as `code`.

#include <cstddef>
#include <iterator>

namespace wb {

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
