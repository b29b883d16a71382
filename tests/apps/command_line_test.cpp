// The command line of both programs: the time of day --clock takes, and what
// each kind of argument makes the program do before its banner.

#include "apps/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "simulation/clock_seeded_generator.h"

namespace wb {
namespace {

// Checks how the text after --clock is read and how a whole command line is parsed, without
// starting either program. The first tests call read_time_of_day directly and compare the fields
// through same_time, or pass the result on to the seed computation. The others go through parse,
// which builds an argument list as main would get it and captures both output streams. Its result
// is either the options of a run that goes on or an exit status: 0 after help or version, 2 after
// a refused argument. Each call has streams of its own, so no text of one case reaches the next.
bool same_time(const TimeOfDay& a, const TimeOfDay& b) {
  return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds &&
         a.hundredths == b.hundredths;
}

TEST(TimeOfDayArgument, ReadsTheFormsAClockShows) {
  struct Case {
    const char* text;
    TimeOfDay time;
  };
  const Case cases[] = {
      {"00:00:00", {0, 0, 0, 0}},
      {"13:07:42", {13, 7, 42, 0}},
      {"09:28:24.5", {9, 28, 24, 50}},  // a tenth of a second is ten hundredths
      {"23:59:59.49", {23, 59, 59, 49}},
      {"23:59:59.50", {23, 59, 59, 50}},
      {"23:59:59.99", {23, 59, 59, 99}},
      {"24:00:00", {24, 0, 0, 0}},  // what a reading rounds to before midnight
      {"24:00:00.00", {24, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto time = read_time_of_day(c.text);
    // The assertion leaves the test on an unread text, so the next line never dereferences an
    // empty optional.
    ASSERT_TRUE(time) << c.text;
    EXPECT_TRUE(same_time(*time, c.time)) << c.text;
  }
}

// The texts break the rules of the form: two digits in each field, colons between them, one or two
// digits after a point, and nothing before or behind. Minutes and seconds stop at 59. Hour 24
// passes only when all the rest is zero, so 24:00:00.00 is read above while 24:00:00.01 is refused
// here.
TEST(TimeOfDayArgument, RefusesWhatIsNoTimeOfDay) {
  // The quotation marks in the failure text make the empty case and the blanks at either end
  // visible.
  for (const char* text : {"",          "12",        "12:00",        "1:00:00",     "12:0:00",
                           "12:00:0",   "12:00:00.", "12:00:00.123", "12:00:00,5",  "12:00:00 ",
                           " 12:00:00", "12-00-00",  "25:00:00",     "24:00:01",    "24:00:00.01",
                           "12:60:00",  "12:00:60",  "ab:cd:ef",     "12:00:00.x5", "-1:00:00"})
    EXPECT_FALSE(read_time_of_day(text)) << '"' << text << '"';
}

// The border lies between .49 and .50: from .50 on the seed is exactly 1.0, the same as for
// 24:00:00, and one hundredth earlier it is still below 1. The comparison is exact on purpose,
// with no tolerance. The dereferences rely on these three texts being readable, which the first
// test checks.
TEST(TimeOfDayArgument, HalfASecondBeforeMidnightSeedsAsTheEndOfTheDay) {
  EXPECT_EQ(ClockSeededGenerator::seed_from(*read_time_of_day("23:59:59.50")), 1.0);
  EXPECT_EQ(ClockSeededGenerator::seed_from(*read_time_of_day("24:00:00")), 1.0);
  EXPECT_LT(ClockSeededGenerator::seed_from(*read_time_of_day("23:59:59.49")), 1.0);
}

// What one call of the parser leaves behind. Both streams are kept whole, so a test can also
// demand that one of them stayed empty.
struct Outcome {
  std::variant<ProgramOptions, int> result;
  std::string out;
  std::string err;
};

// Takes the arguments by value because it puts the program's name in front, where argv[0] stands.
// That name is passed on through data(), so it has to be null-terminated text. No null pointer
// follows the last argument, unlike in main's argv: the parser must go by the count, which is 1
// for an empty list.
Outcome parse(const ProgramInterface& program, std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), program.name.data());
  std::ostringstream out, err;
  auto result =
      parse_command_line(program, static_cast<int>(arguments.size()), arguments.data(), out, err);
  return {std::move(result), out.str(), err.str()};
}

TEST(CommandLine, NoArgumentsRunsTheDialogueOnTheSystemClock) {
  for (const ProgramInterface* program : {&kRovakInterface, &kRovinInterface}) {
    const Outcome outcome = parse(*program, {});
    ASSERT_TRUE(std::holds_alternative<ProgramOptions>(outcome.result));
    // An empty clock is how the options say that the system clock is to be read.
    EXPECT_FALSE(std::get<ProgramOptions>(outcome.result).clock);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(CommandLine, ClockFixesTheTimeOfDay) {
  // The value may be the next argument or follow an equals sign. The first element names its type
  // so that the list's element type can be deduced; the bare braces after it are then converted to
  // that type.
  for (std::vector<const char*> arguments :
       {std::vector<const char*>{"--clock", "23:59:59.50"}, {"--clock=23:59:59.50"}}) {
    const Outcome outcome = parse(kRovakInterface, arguments);
    ASSERT_TRUE(std::holds_alternative<ProgramOptions>(outcome.result)) << outcome.err;
    const auto& clock = std::get<ProgramOptions>(outcome.result).clock;
    ASSERT_TRUE(clock);
    EXPECT_TRUE(same_time(*clock, {23, 59, 59, 50}));
  }
}

// The key is also the switch: nullopt means no long stream was chosen, which differs from key 0,
// the one philox gets when --key is absent.
TEST(CommandLine, GeneratorPhiloxChoosesTheLongStreamUnderItsKey) {
  struct Case {
    const ProgramInterface* program;
    std::vector<const char*> arguments;
    std::optional<std::uint64_t> key;
  };
  // The keys cover both ends and the middle: 18446744073709551615 is the largest 64-bit value,
  // 4294967296 is one more than 32 bits hold, and 007 is decimal 7 despite its zeros. In one case
  // --key comes before --generator, so whether a key has its generator can be judged only after
  // the last argument.
  const Case cases[] = {
      {&kRovinInterface, {}, std::nullopt},
      {&kRovinInterface, {"--generator", "philox"}, 0},
      {&kRovakInterface,
       {"--generator=philox", "--key=18446744073709551615"},
       18446744073709551615u},
      {&kRovinInterface, {"--key", "4294967296", "--generator", "philox"}, 4294967296u},
      {&kRovakInterface, {"--generator", "philox", "--key", "007"}, 7},
      // The clock is still read at every pass, and may be fixed.
      {&kRovakInterface, {"--clock", "13:25:00", "--generator", "philox"}, 0},
  };
  for (const Case& c : cases) {
    const Outcome outcome = parse(*c.program, c.arguments);
    ASSERT_TRUE(std::holds_alternative<ProgramOptions>(outcome.result)) << outcome.err;
    EXPECT_EQ(std::get<ProgramOptions>(outcome.result).long_stream_key, c.key);
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndEndTheProgram) {
  const Outcome help = parse(kRovakInterface, {"--help"});
  ASSERT_TRUE(std::holds_alternative<int>(help.result));
  EXPECT_EQ(std::get<int>(help.result), 0);
  EXPECT_EQ(help.err, "");
  // With start position 0, rfind can match only at the very beginning, so this is a test for a
  // prefix: it gives 0 or npos.
  EXPECT_EQ(help.out.rfind("Usage: rovak [OPTIONS]\n", 0), 0u) << help.out;
  for (const char* part : {"--clock HH:MM:SS[.cc]", "24:00:00", "same samples", "printer.txt",
                           "ROVAK_HISTFILE", "XDG_STATE_HOME", "WORKBENCH_THREADS", "143"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;

  const Outcome rovin_help = parse(kRovinInterface, {"--help"});
  // ROVIN refuses --clock, so its help must not offer it either.
  EXPECT_EQ(rovin_help.out.find("--clock"), std::string::npos);
  EXPECT_NE(rovin_help.out.find("ROVIN_HISTFILE"), std::string::npos);

  const Outcome version = parse(kRovinInterface, {"--version"});
  ASSERT_TRUE(std::holds_alternative<int>(version.result));
  EXPECT_EQ(std::get<int>(version.result), 0);
  // Comparing with version_text alone would pass whatever that function returns; the literal text
  // below pins down how it begins.
  EXPECT_EQ(version.out, version_text(kRovinInterface));
  EXPECT_EQ(
      version.out.rfind("rovin (workbench) " WORKBENCH_VERSION "\nLicence GPL-3.0-or-later", 0),
      0u);
}

// 18446744073709551616 is 2 to the 64th, the first value too large. The signs and the leading
// blank are forms that strtoull would accept, so a plain call of it would not be enough to refuse
// them.
TEST(CommandLine, AKeyIsAWholeDecimalNumberBelow2To64) {
  for (const char* key : {"-1", "+1", "18446744073709551616", "0x10", "1e3", "1.0", " 1", ""}) {
    const Outcome outcome = parse(kRovakInterface, {"--generator", "philox", "--key", key});
    ASSERT_TRUE(std::holds_alternative<int>(outcome.result)) << '"' << key << '"';
    EXPECT_EQ(std::get<int>(outcome.result), 2);
    EXPECT_NE(outcome.err.find("--key"), std::string::npos) << outcome.err;
  }
}

TEST(CommandLine, TheShortFormsAreTheLongOnes) {
  for (const ProgramInterface* program : {&kRovakInterface, &kRovinInterface}) {
    // std::pair turns the literals into const char pointers. Without that the two elements would
    // have different array types and could not share one list.
    for (auto [short_form, long_form] : {std::pair{"-h", "--help"}, std::pair{"-V", "--version"}}) {
      const Outcome by_short = parse(*program, {short_form});
      const Outcome by_long = parse(*program, {long_form});
      ASSERT_TRUE(std::holds_alternative<int>(by_short.result)) << short_form;
      EXPECT_EQ(std::get<int>(by_short.result), 0) << short_form;
      // The long form serves as the measure here, so a change of the help text needs no change in
      // this test.
      EXPECT_EQ(by_short.out, by_long.out) << short_form;
      EXPECT_EQ(by_short.err, "") << short_form;
    }
  }
}

// The error text is compared whole, so a second line or a missing line end fails the case too.
TEST(CommandLine, AnyOtherArgumentIsOneLineOnStandardErrorAndStatusTwo) {
  struct Case {
    const ProgramInterface* program;
    std::vector<const char*> arguments;
    const char* line;
  };
  // A value that is missing, empty or given twice gets the "takes one" message, even when both
  // values are the same, as with philox twice. A value that is there but unreadable is quoted in
  // its message, as 25:00:00 is. After "--" the argument x is still refused, and it is x that the
  // message names.
  const Case cases[] = {
      {&kRovakInterface, {"--foo"}, "rovak: unknown argument '--foo'; see 'rovak --help'\n"},
      {&kRovakInterface, {"-v"}, "rovak: unknown argument '-v'; see 'rovak --help'\n"},
      {&kRovakInterface,
       {"answers.txt"},
       "rovak: unknown argument 'answers.txt'; see 'rovak --help'\n"},
      {&kRovakInterface, {"--", "x"}, "rovak: unknown argument 'x'; see 'rovak --help'\n"},
      // An unknown argument is refused even beside --help and --version.
      {&kRovakInterface,
       {"--help", "--foo"},
       "rovak: unknown argument '--foo'; see 'rovak --help'\n"},
      {&kRovinInterface, {"--version", "x"}, "rovin: unknown argument 'x'; see 'rovin --help'\n"},
      // ROVIN's uniforms come from its seed answer: it has no clock to fix.
      {&kRovinInterface,
       {"--clock", "12:00:00"},
       "rovin: unknown argument '--clock'; see 'rovin --help'\n"},
      {&kRovakInterface,
       {"--clock"},
       "rovak: --clock takes one time of day HH:MM:SS[.cc]; see 'rovak --help'\n"},
      {&kRovakInterface,
       {"--clock", "12:00:00", "--clock", "13:00:00"},
       "rovak: --clock takes one time of day HH:MM:SS[.cc]; see 'rovak --help'\n"},
      {&kRovakInterface,
       {"--clock", "25:00:00"},
       "rovak: --clock: '25:00:00' is not a time of day HH:MM:SS[.cc]; see 'rovak --help'\n"},
      // A flag takes no value: --version=0 must not start a session.
      {&kRovakInterface,
       {"--version=0"},
       "rovak: unknown argument '--version=0'; see 'rovak --help'\n"},
      {&kRovinInterface, {"--help=1"}, "rovin: unknown argument '--help=1'; see 'rovin --help'\n"},
      {&kRovakInterface,
       {"--clock="},
       "rovak: --clock takes one time of day HH:MM:SS[.cc]; see 'rovak --help'\n"},
      {&kRovinInterface,
       {"--generator"},
       "rovin: --generator takes one name: philox; see 'rovin --help'\n"},
      {&kRovakInterface,
       {"--generator", "philox", "--generator", "philox"},
       "rovak: --generator takes one name: philox; see 'rovak --help'\n"},
      {&kRovakInterface,
       {"--generator", "mt"},
       "rovak: --generator: 'mt' is not a generator: philox; see 'rovak --help'\n"},
      {&kRovinInterface,
       {"--key", "5"},
       "rovin: --key needs --generator philox; see 'rovin --help'\n"},
      {&kRovinInterface,
       {"--generator", "philox", "--key"},
       "rovin: --key takes one key, a whole number from 0 to 18446744073709551615; see 'rovin "
       "--help'\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = parse(*c.program, c.arguments);
    ASSERT_TRUE(std::holds_alternative<int>(outcome.result)) << c.line;
    EXPECT_EQ(std::get<int>(outcome.result), 2) << c.line;
    EXPECT_EQ(outcome.out, "") << c.line;
    EXPECT_EQ(outcome.err, c.line);
  }
}

}  // namespace
}  // namespace wb
