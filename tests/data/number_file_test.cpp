// The number-file reader: the arrangements of items it takes, and how a
// file ends.

#include "data/number_file.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/scripted_terminal.h"
#include "tests/console/console_fixture.h"

namespace wb {
namespace {

using testing::exit_status_of;

struct NumberFileTest : testing::InTempDirectory {
  ScriptedTerminal terminal;
  Console console{terminal, "ROVAK"};
  const std::string& screen() { return terminal.screen(); }
};

TEST_F(NumberFileTest, ReadsItemsAcrossArrangements) {
  // The empty line counts as an item of value 0, and so do the gap between the two commas and the
  // end of the line after "8,". Blanks around a comma add nothing: "5 , 6" is two items.
  write_file("a.dat", "1\r\n2 3\r\n4,5 , 6\r\n\r\n7,,8,\r\n9");
  console.open_for_reading(kSourceChannel, "a.dat", {});
  const float expected[] = {1, 2, 3, 4, 5, 6, 0, 7, 0, 8, 0, 9};
  for (float value : expected) EXPECT_EQ(read_number_item(console, kSourceChannel, {}), value);
  EXPECT_EQ(exit_status_of([&] {
              read_number_item(console, kSourceChannel, {0x2B20, 0x01A2});
            }),
            1);
  EXPECT_NE(screen().find("Input past end of file in module ROVAK    at address 2B20:01A2"),
            std::string::npos);
}

TEST_F(NumberFileTest, LineFeedsAloneJoinLinesIntoOneItemAndCtrlZEndsTheFile) {
  // Without a carriage return a line feed separates nothing, so "1\n2\n3" is read as 123 and the
  // blank ends it. The 5 after Ctrl-Z is never reached: the third read ends the program with
  // status 1.
  write_file("lf.dat", "1\n2\n3 4\x1a 5");
  console.open_for_reading(kSourceChannel, "lf.dat", {});
  EXPECT_EQ(read_number_item(console, kSourceChannel, {}), 123.0f);
  EXPECT_EQ(read_number_item(console, kSourceChannel, {}), 4.0f);
  EXPECT_EQ(exit_status_of([&] { read_number_item(console, kSourceChannel, {}); }), 1);
}

TEST_F(NumberFileTest, ChannelThatIsNotOpenIsBadFileNameOrNumber) {
  // No file was opened on the channel beforehand.
  EXPECT_EQ(exit_status_of([&] { read_number_item(console, kSourceChannel, {}); }), 1);
  EXPECT_NE(screen().find("Bad file name or number"), std::string::npos);
}

}  // namespace
}  // namespace wb
