// The console's output rules, questions, channels and fatal error report,
// driven through a scripted terminal in the stream rendering.

#include "console/console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "console/screen.h"
#include "terminal/scripted_terminal.h"
#include "tests/console/console_fixture.h"

namespace wb {
namespace {

using testing::exit_status_of;

// Runs a Console against a ScriptedTerminal and compares the text that reached the screen or a
// file, character by character. The fixture gives each test an empty directory, so plain file
// names such as echo.dat stay apart, and builds the terminal before the console that is
// constructed on it. Tests that need typed answers script them into a terminal of their own, which
// hands them out in order. A fatal error leaves the console as a ProgramExit exception;
// exit_status_of turns it into a status, so screen and files can still be examined afterwards.
struct ConsoleTest : testing::InTempDirectory {
  ScriptedTerminal terminal;
  Console console{terminal, "ROVAK"};
  const std::string& screen() { return terminal.screen(); }
};

// 75 characters and 6 more would reach column 81, so the line ends before the second item and the
// item stays in one piece.
TEST_F(ConsoleTest, ItemThatWouldEndInColumn81StartsANewLine) {
  console.print_text(kScreen, std::string(75, 'a'));
  console.print_text(kScreen, "123456");
  EXPECT_EQ(screen(), std::string(75, 'a') + "\n123456");
}

// 75 and 5 make exactly 80. The wrap that is then due must merge with end_line: writing both would
// leave an empty line before the b.
TEST_F(ConsoleTest, ItemThatFitsExactlyToColumn80StaysAndGivesOneLineEnd) {
  console.print_text(kScreen, std::string(75, 'a'));
  console.print_text(kScreen, "12345");
  console.end_line(kScreen);
  console.print_text(kScreen, "b");
  EXPECT_EQ(screen(), std::string(75, 'a') + "12345\nb");
}

TEST_F(ConsoleTest, PendingStateWrapsBeforeTheNextCharacter) {
  console.print_text(kScreen, std::string(80, 'a'));
  // The column stays at 80 and no line end is written yet; the next character brings it, here one
  // from a template without values.
  EXPECT_EQ(console.screen_column(), 80);
  console.print_with_template(kScreen, "x", std::span<const double>{}, NumberKind::single);
  EXPECT_EQ(screen(), std::string(80, 'a') + "\nx");
}

// At column 0 a new line would gain nothing, so the item is split instead: 80 characters, a line
// end, then the other 20.
TEST_F(ConsoleTest, LongItemAtColumnZeroContinuesCharacterByCharacter) {
  console.print_text(kScreen, std::string(100, '*'));
  EXPECT_EQ(screen(), std::string(80, '*') + "\n" + std::string(20, '*'));
}

TEST_F(ConsoleTest, ItemsOf256OrMoreStartANewLineEvenWhenTheyWouldNotFit) {
  console.print_text(kScreen, "ab");
  console.print_text(kScreen, std::string(256, 'c'));
  // After "ab" the long item does not fill up the 78 free columns. Only the first three characters
  // are compared; where the item breaks further on is not this test's concern.
  EXPECT_EQ(screen().substr(0, 3), "ab\n");
}

// The tab writes 24 blanks, so 56 asterisks fill columns 25 to 80 and 44 go to the next line. Each
// asterisk is an item of its own and fits until the line is full, so none of them wraps early.
TEST_F(ConsoleTest, AsterisksOneByOneFromColumn25WrapAtColumn80) {
  console.tab_to(kScreen, 25);
  for (int i = 0; i < 100; ++i) console.print_text(kScreen, "*");
  EXPECT_EQ(screen(), std::string(24, ' ') + std::string(56, '*') + "\n" + std::string(44, '*'));
}

// The number of characters already on the line, the column asked for, counted from 1, and what the
// tab alone adds to the screen.
struct TabCase {
  int already;
  double target;
  std::string expected_after;
};

TEST_F(ConsoleTest, TabRule) {
  // Column 35 after 8 characters needs 34 - 8 = 26 blanks. Column 105 becomes 105 - 80 = 25, hence
  // 24 blanks from an empty line.
  const TabCase cases[] = {
      {8, 35, std::string(26, ' ')},          // "1  mean " then column 35
      {30, 25, "\n" + std::string(24, ' ')},  // already past: new line
      {24, 25, ""},                           // already there
      {0, 0.5, ""},                           // below 1 counts as column 1
      {0, 105, std::string(24, ' ')},         // reduced modulo the width
  };
  for (const TabCase& c : cases) {
    terminal.clear_screen_text();
    // Brings the console back to column 0, since the previous case left it in the middle of a
    // line. The line end this writes is then cleared, or it would stand in front of the text
    // compared.
    console.end_line(kScreen);
    terminal.clear_screen_text();
    console.print_text(kScreen, std::string(static_cast<std::size_t>(c.already), 'x'));
    console.tab_to(kScreen, c.target);
    EXPECT_EQ(screen(), std::string(static_cast<std::size_t>(c.already), 'x') + c.expected_after)
        << "tab to " << c.target << " after " << c.already;
  }
}

// In a stream the cursor can only move forward: the clearing is a form feed, row 10 is reached
// from row 1 by nine line ends, and the column by blanks.
TEST_F(ConsoleTest, ClearAndMoveCursorInTheStreamRendering) {
  console.print_text(kScreen, "old");
  console.clear_screen();
  console.move_cursor(10, 1);
  console.tab_to(kScreen, 25);
  console.print_text(kScreen, "*");
  EXPECT_EQ(screen(), "old\f" + std::string(9, '\n') + std::string(24, ' ') + "*");
}

TEST(FoldAtBlanks, BreaksBetweenWordsWithinTheWidth) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* folded;
  };
  // The blank at a break is replaced by the line end. "one two" is 7 wide, so it stays together at
  // width 7 and breaks at width 6.
  const Case cases[] = {
      {"", 10, ""},
      {"one two", 10, "one two"},
      {"one two three", 7, "one two\nthree"},  // a line of exactly the width
      {"one two three", 6, "one\ntwo\nthree"},
      {"abcdefghij k", 5, "abcdefghij\nk"},  // a longer word keeps a line of its own
  };
  for (const Case& c : cases) EXPECT_EQ(fold_at_blanks(c.text, c.width), c.folded) << c.text;
}

// A notice on standard error (a repeating stream): where the terminal shows
// it in the dialogue, the screen's line ends first and the notice is broken
// at blanks within 80 columns; elsewhere it is one line, and the screen as
// it was.
TEST_F(ConsoleTest, ANoticeOnTheTerminalStartsOnALineOfItsOwn) {
  // "rovin: " and the 68 x's take 75 columns, and " then" fills the line to exactly 80, so the
  // break has to come right after it.
  const std::string notice = "rovin: " + std::string(68, 'x') + " then a few more words";
  for (bool in_the_dialogue : {false, true}) {
    ScriptedTerminal terminal;
    if (in_the_dialogue) terminal.show_standard_error();
    Console console{terminal, "ROVIN"};
    // Leaves the cursor in the middle of a line, the state in which the notice has to end that
    // line first.
    console.print_text(kScreen, "mean=");
    ::testing::internal::CaptureStderr();
    console.say_on_standard_error(notice);
    const std::string said = ::testing::internal::GetCapturedStderr();
    console.print_text(kScreen, "next");
    if (in_the_dialogue) {
      // "next" follows a single line end: the console must know that the notice left the cursor at
      // the start of a line.
      EXPECT_EQ(terminal.screen(), "mean=\nnext");
      EXPECT_EQ(said, "rovin: " + std::string(68, 'x') + " then\na few more words\n");
    } else {
      EXPECT_EQ(terminal.screen(), "mean=next");
      EXPECT_EQ(said, notice + "\n");
    }
  }
}

// The flag adds the question mark and a blank after the prompt. The echo keeps the answer as
// typed, blanks included, while the returned text is trimmed.
TEST(ConsoleQuestions, PromptQuestionMarkAndEchoedAnswer) {
  ScriptedTerminal terminal({"  y ", "hello"});
  Console console(terminal, "ROVAK");
  EXPECT_EQ(console.ask_text("do you wish to make changes (y/n)", true), "y");
  EXPECT_EQ(console.ask_text("file name for input data ", false), "hello");
  EXPECT_EQ(terminal.screen(),
            "do you wish to make changes (y/n)?   y \nfile name for input data hello\n");
}

// The bare comma makes two items of the first answer, so it is refused. Inside quotation marks the
// comma and the trailing blank belong to the text and are returned.
TEST(ConsoleQuestions, RefusedTextIsAskedAgain) {
  ScriptedTerminal terminal({"y, n", "\"a, b \""});
  Console console(terminal, "ROVAK");
  EXPECT_EQ(console.ask_text("q", true), "a, b ");
  EXPECT_EQ(terminal.screen(), "q? y, n\n\nRedo from start\nq? \"a, b \"\n");
}

// 1E39 fits a double but exceeds the largest float, about 3.4E38. The same answer is therefore
// accepted by the first question and refused with Overflow by the single one, while "abc" is
// refused without that word.
TEST(ConsoleQuestions, RefusedNumbersShowOverflowWhenTooLarge) {
  ScriptedTerminal terminal({"abc", "1E39", "1E39"});
  Console console(terminal, "ROVAK");
  EXPECT_EQ(console.ask_number("x= ", false, NumberKind::double_precision), 1e39);
  terminal.clear_screen_text();
  ScriptedTerminal second({"abc", "1E39", "2"});
  Console single(second, "ROVAK");
  EXPECT_EQ(single.ask_single("x= ", false), 2.0f);
  EXPECT_EQ(second.screen(),
            "x= abc\n\nRedo from start\nx= 1E39\n\nOverflow\nRedo from start\nx= 2\n");
}

// The 45 characters beyond 255 are dropped, not kept for the next question, which receives its own
// answer.
TEST(ConsoleQuestions, LongAnswersAreCutAt255AndACarriageReturnIsDropped) {
  ScriptedTerminal terminal({std::string(300, 'a'), "b\r"});
  Console console(terminal, "ROVAK");
  EXPECT_EQ(console.ask_text("", false), std::string(255, 'a'));
  EXPECT_EQ(console.ask_text("", false), "b");
}

TEST(ConsoleQuestions, EndOfInputIsThrown) {
  ScriptedTerminal terminal;
  Console console(terminal, "ROVAK");
  EXPECT_THROW(console.ask_text("q", true), EndOfInput);
}

TEST_F(ConsoleTest, NumberLinesEndWithCarriageReturnAndLineFeed) {
  console.open_for_writing(kEchoChannel, "echo.dat", {});
  console.print_number({Stream::echo, {}}, 5, NumberKind::single);
  console.end_line({Stream::echo, {}});
  console.close_channel(kEchoChannel, {});
  console.close_channel(kEchoChannel, {});  // closing twice is harmless
  EXPECT_EQ(read_file("echo.dat"), " 5 \r\n");
}

// The printer needs no opening call, and the old line shows that it appends. Unlike the screen, it
// writes the line end straight after the 80th character, so end_line adds a second one and leaves
// an empty line.
TEST_F(ConsoleTest, PrinterAppendsAndEndsLinesAfterThe80thCharacter) {
  write_file("printer.txt", "old\r\n");
  const Target printer{Stream::printer, {}};
  console.print_text(printer, std::string(80, 'p'));
  console.end_line(printer);
  console.print_text(printer, "q");
  console.close_all({});
  EXPECT_EQ(read_file("printer.txt"), "old\r\n" + std::string(80, 'p') + "\r\n\r\nq");
}

TEST_F(ConsoleTest, FatalReportLayout) {
  console.print_text(kScreen, "abc");
  // The second argument is the address in the report, printed as two groups of four hexadecimal
  // digits with leading zeros.
  EXPECT_EQ(exit_status_of([&] { console.fatal_error("File not found", {0x2B20, 0x0018}); }), 1);
  EXPECT_EQ(screen(), "abc\nFile not found in module ROVAK    at address 2B20:0018\n\n"
                      "Hit any key to return to system\n");
}

// The report begins with a line end whatever the column. After "abc" it finishes that line; here,
// at column 0, it shows as an empty line.
TEST_F(ConsoleTest, FatalReportAfterAFinishedLineShowsAnEmptyLineFirst) {
  console.end_line(kScreen);
  terminal.clear_screen_text();
  EXPECT_EQ(exit_status_of([&] { console.fatal_error("Disk full", {0x0001, 0x00AB}); }), 1);
  EXPECT_EQ(screen().substr(0, 11), "\nDisk full ");
}

struct OpenFault {
  std::string name;
  bool for_reading;
  std::string message;
};

TEST_F(ConsoleTest, OpenFaultsGiveTheirMessages) {
  ::mkdir("dir", 0777);
  write_file("present.dat", "1\r\n");
  // A missing file differs from a missing directory on the way to it, and a plain file used as a
  // directory counts as the latter. For writing, a missing file is no fault, so that pair has no
  // case.
  const OpenFault faults[] = {
      {"missing.dat", true, "File not found"},
      {"nodir/missing.dat", true, "Path not found"},
      {"nodir/out.dat", false, "Path not found"},
      {"present.dat/x", false, "Path not found"},
      {"dir", true, "Path/File access error"},
      {"dir", false, "Path/File access error"},
      {"", true, "Bad file name or number"},
      {"", false, "Bad file name or number"},
      {std::string(5000, 'n'), false, "Bad file name"},
  };
  for (const OpenFault& fault : faults) {
    // A fatal error ends the run, so each fault gets a new console, and its report starts at the
    // very top of the screen.
    ScriptedTerminal term;
    Console fresh(term, "ROVIN");
    int status = exit_status_of([&] {
      if (fault.for_reading)
        fresh.open_for_reading(kSourceChannel, fault.name, {0x2B20, 0x0018});
      else
        fresh.open_for_writing(kEchoChannel, fault.name, {0x1A10, 0x0040});
    });
    EXPECT_EQ(status, 1) << fault.name;
    EXPECT_EQ(term.screen().find("\n" + fault.message + " in module ROVIN    at address "), 0u)
        << fault.name.substr(0, 40) << ": " << term.screen();
  }
}

// "./a.dat" is spelled differently but is the same file, so comparing names is not enough. The
// check must come before the open that empties the file, or the input would be lost; the last line
// would show that.
TEST_F(ConsoleTest, SameFileOnTwoChannelsIsRefusedBeforeAnythingIsEmptied) {
  write_file("a.dat", " 2 \r\n");
  console.open_for_reading(kSourceChannel, "a.dat", {});
  EXPECT_EQ(exit_status_of([&] { console.open_for_writing(kEchoChannel, "./a.dat", {}); }), 1);
  EXPECT_NE(screen().find("File already open"), std::string::npos);
  EXPECT_EQ(read_file("a.dat"), " 2 \r\n");
}

TEST_F(ConsoleTest, OpeningAnOpenChannelAgainIsFileAlreadyOpen) {
  console.open_for_writing(kResultChannel, "r.dat", {});
  // The second name is a different file, so it is the channel in use that is refused here.
  EXPECT_EQ(exit_status_of([&] { console.open_for_writing(kResultChannel, "s.dat", {}); }), 1);
  EXPECT_NE(screen().find("File already open"), std::string::npos);
}

TEST_F(ConsoleTest, WritingToAFullDiskIsDiskFullAtTheLineThatMeetsIt) {
  // On Linux /dev/full can be opened, but writes to it fail for lack of space. The open and
  // print_text stand outside exit_status_of, so the fault must not appear before the line ends,
  // and the report carries the address given to end_line.
  console.open_for_writing(kEchoChannel, "/dev/full", {});
  console.print_text({Stream::echo, {}}, "1");
  EXPECT_EQ(exit_status_of([&] { console.end_line({Stream::echo, {0x2B20, 0x02B0}}); }), 1);
  EXPECT_NE(screen().find("Disk full in module ROVAK    at address 2B20:02B0"), std::string::npos);
}

TEST_F(ConsoleTest, ChannelThatIsNotOpenIsBadFileNameOrNumber) {
  EXPECT_EQ(exit_status_of([&] { console.end_line({Stream::echo, {}}); }), 1);
  EXPECT_NE(screen().find("Bad file name or number"), std::string::npos);
}

TEST_F(ConsoleTest, FatalErrorKeepsWhatOtherChannelsHold) {
  console.open_for_writing(kEchoChannel, "echo.dat", {});
  console.print_text({Stream::echo, {}}, " 1 ");
  console.end_line({Stream::echo, {}});
  // The failing open concerns another channel, yet the line in echo.dat must survive. The file is
  // read while the console still exists, so its destructor cannot be what wrote the line.
  EXPECT_EQ(exit_status_of([&] { console.open_for_reading(kSourceChannel, "none", {}); }), 1);
  EXPECT_EQ(read_file("echo.dat"), " 1 \r\n");
}

}  // namespace
}  // namespace wb
