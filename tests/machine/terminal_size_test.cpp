// The size a text drawing takes: the window's, else COLUMNS and LINES,
// else 80 x 24.

#include "machine/terminal_size.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

namespace wb {
namespace {

TEST(TerminalSize, TheWindowThenTheVariablesThenEightyByTwentyFour) {
  struct Case {
    std::optional<TerminalSize> window;
    const char* columns;
    const char* lines;
    int want_columns, want_rows;
  };
  const Case cases[] = {
      {TerminalSize{132, 50}, "100", "30", 132, 50},  // the window wins
      {TerminalSize{40, 10}, nullptr, nullptr, 40, 10},
      {TerminalSize{39, 50}, "100", "30", 100, 30},   // too narrow a window
      {TerminalSize{132, 9}, nullptr, "30", 80, 30},  // too short a window
      {std::nullopt, "120", nullptr, 120, 24},        // no terminal
      {std::nullopt, nullptr, nullptr, 80, 24},
      {std::nullopt, "39", "9", 80, 24},  // below the least
      {std::nullopt, "40", "10", 40, 10},
      {std::nullopt, "", " 100", 80, 24},
      {std::nullopt, "100x", "-30", 80, 24},
      {std::nullopt, "99999999999999999999", "+30", 80, 24},  // out of range, a sign
  };
  for (const Case& c : cases) {
    const TerminalSize size = drawing_size(c.window, c.columns, c.lines);
    EXPECT_EQ(size.columns, c.want_columns) << (c.columns ? c.columns : "(none)");
    EXPECT_EQ(size.rows, c.want_rows) << (c.lines ? c.lines : "(none)");
  }
}

TEST(TerminalSize, APipeHasNoWindow) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_FALSE(window_size(ends[1]).has_value());
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace wb
