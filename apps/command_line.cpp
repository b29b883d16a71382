/*
 * Turns the arguments of one program into either the options of a run or an exit status, and
 * writes the help, the version and the refusals. parse_command_line declares the options to CLI11
 * with their checks and keeps the values as text until the parse has succeeded; the clock and the
 * key are then read again by the functions the checks used. A request for help or the version ends
 * in show, a bad argument in refuse, and the status they return passes straight to the caller.
 */
#include "apps/command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "apps/licence.h"
#include "terminal/history_file.h"

namespace wb {

namespace {

constexpr std::string_view kClockForm = "HH:MM:SS[.cc]";
// Both the word --generator is compared with and the word its messages print. The option's help
// and version_text spell the name out themselves, so a change here has to be made there too.
constexpr std::string_view kLongStream = "philox";
constexpr std::string_view kKeyForm = "a whole number from 0 to 18446744073709551615";

// A key as typed: decimal digits only, 0 to 2^64 - 1.
std::optional<std::uint64_t> read_key(std::string_view text) {
  std::uint64_t key = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, key);
  // The empty test comes first because front() needs a character. from_chars skips no blanks and
  // takes no plus sign; 18446744073709551616 overflows and sets error, and 12x stops at the x,
  // short of end, so both are refused. 007 is read as 7.
  if (text.empty() || error != std::errc() || stop != end || text.front() == '-')
    return std::nullopt;
  return key;
}

// An option's check: the value is taken when `accepted`, else refused as
// "'TEXT' is not WHAT".
template <class Accepted>
CLI::Validator accepting(Accepted accepted, std::string what) {
  // CLI11 reads an empty result as acceptance and any other text as the reason for refusal. Both
  // captures are copies because the validator is called during the parse, after this function has
  // returned.
  return CLI::Validator(
      [accepted, what](const std::string& text) {
        return accepted(text) ? std::string() : "'" + text + "' is not " + what;
      },
      std::string());
}

// Usage first, then what the program is, the options and the rest.
class HelpFormatter final : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    // The description and the footer go in as they were written, with their own line breaks, which
    // keeps the columns of the footer's tables.
    return make_usage(app, std::move(name)) + "\n" + app->get_description() +
           make_groups(app, mode) + "\n" + app->get_footer();
  }
};

std::string description(const ProgramInterface& program) {
  std::string text = "The " + std::string(program.edition) +
                     " edition of the workbench, an interactive program for Monte Carlo\n"
                     "studies of classical and robust estimators. Without arguments it runs the\n"
                     "dialogue; the answers may come from a file or a pipe, and the screen then\n"
                     "reads as a transcript.\n";
  if (program.takes_clock)
    text += "Each pass seeds the generator from the time of day, to the second.\n";
  else
    text += "A simulation pass draws the uniforms fixed by the seed it asks for, so a\n"
            "study repeats from its answers file.\n";
  return text;
}

std::string footer(const ProgramInterface& program) {
  const std::string name(program.name);
  std::string text =
      "Files:\n"
      "  printer.txt                 the printer, in the working directory, appended to\n"
      "  $XDG_STATE_HOME/" +
      name +
      "/history\n"
      "                              answers typed at a terminal (default\n"
      "                              ~/.local/state/" +
      name +
      "/history)\n"
      "\n"
      "Environment:\n"
      "  " +
      history_variable(program.name) +
      "              the history file instead; empty: no history\n"
      "  XDG_STATE_HOME              where the history directory is made\n"
      "  WORKBENCH_THREADS           threads that compute the samplings of a pass\n"
      "                              (1: one thread; the results are the same)\n"
      "  WORKBENCH_DRAWS             a file each pass appends \"pass P uniforms D\" to:\n"
      "                              the uniforms it drew\n"
      "\n"
      "Exit status:\n"
      "  0    the run ended at \"do you wish to continue (y/n)\"\n"
      "  1    a file or printer failure, or \"Out of memory\", after the fatal\n"
      "       error report\n"
      "  2    the input ended at another question, the screen could no longer be\n"
      "       written, or a bad argument\n"
      "  129, 130, 131, 143\n"
      "       ended by SIGHUP, SIGINT (Ctrl-C), SIGQUIT (Ctrl-\\) or SIGTERM\n"
      "\n"
      "The manual: man " +
      name + "\n";
  return text;
}

// Prints one line and gives the exit status, so a caller can return the call itself: for rovak, a
// lone --key 7 prints "rovak: --key needs --generator philox; see 'rovak --help'" and returns 2.
int refuse(const ProgramInterface& program, std::ostream& err, std::string_view what) {
  err << program.name << ": " << what << "; see '" << program.name << " --help'\n";
  return 2;
}

// The help or the version; a standard output that cannot take it (a full
// disk) is said, as a screen that can no longer be written is.
int show(const ProgramInterface& program, std::ostream& out, std::ostream& err,
         const std::string& text) {
  // The flush sends the text out now; left in the buffer, a failed write would show only after the
  // state of out had been tested.
  out << text << std::flush;
  if (out) return 0;
  err << program.name << ": cannot write to standard output\n";
  return 2;
}

}  // namespace

std::string version_text(const ProgramInterface& program) {
  // WORKBENCH_VERSION has to expand to a string literal, because it is joined to its neighbours as
  // adjacent literals, not with +.
  return std::string(program.name) + " (workbench) " WORKBENCH_VERSION "\n" + kLicenceLine +
         "\n"
         "Uniform generators built in:\n"
         "  default  " +
         std::string(program.own_generator) +
         "\n"
         "  philox   Philox4x32-10 of the Random123 library (--generator philox)\n";
}

std::variant<ProgramOptions, int> parse_command_line(const ProgramInterface& program, int argc,
                                                     const char* const* argv, std::ostream& out,
                                                     std::ostream& err) {
  CLI::App app(description(program), std::string(program.name));
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "show this help and exit");
  app.set_version_flag("-V,--version", std::string(), "show the version and the licence and exit");
  app.footer(footer(program));

  ProgramOptions options;
  // CLI11 keeps references to this string and to the two declared further down and fills them in
  // during the parse, so they have to outlive it.
  std::string clock_text;
  // An edition that does not seed from the clock never declares the option, so there --clock is
  // refused as an unknown argument and options.clock stays empty.
  if (program.takes_clock) {
    app.add_option("--clock", clock_text,
                   "every pass reads this time of day instead of the\n"
                   "system clock, rounded to the second as a reading\n"
                   "is (23:59:59.50 seeds as 24:00:00), so a study\n"
                   "repeats number for number; every pass of the run\n"
                   "then draws the same samples")
        ->type_name(std::string(kClockForm))
        ->check(
            accepting([](const std::string& text) { return read_time_of_day(text).has_value(); },
                      "a time of day " + std::string(kClockForm)));
  }

  std::string generator_text;
  app.add_option("--generator", generator_text,
                 "philox: every uniform from the long stream,\n"
                 "Philox4x32-10 of Random123, each sampling of each\n"
                 "pass from counters of its own (2^33 uniforms in\n"
                 "rovak, 2^34 in rovin), so the samplings of a pass\n"
                 "run on every core; without it, the edition's own\n"
                 "generator")
      ->type_name("NAME")
      ->check(accepting([](const std::string& text) { return text == kLongStream; },
                        "a generator: " + std::string(kLongStream)));
  std::string key_text;
  app.add_option("--key", key_text,
                 "the long stream's key, 0 to 2^64-1 (default 0):\n"
                 "studies with different keys draw unrelated\n"
                 "streams")
      ->type_name("K")
      ->check(accepting([](const std::string& text) { return read_key(text).has_value(); },
                        std::string(kKeyForm)));

  // An unknown argument is refused even beside --help or --version.
  auto first_unknown = [&app]() -> std::optional<std::string> {
    // A bare -- is left among the remaining words, though it only ends the options, so it is
    // passed over: for --help -- x the word named is x.
    for (const std::string& argument : app.remaining())
      if (argument != "--") return argument;
    return std::nullopt;
  };
  // CLI11 lets a flag take a value, and --version=0 would even turn it off
  // and start a session: here neither flag takes one.
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--") break;
    if (argument.starts_with("--help=") || argument.starts_with("--version="))
      return refuse(program, err, "unknown argument '" + std::string(argument) + "'");
  }
  // CLI11 raises the call for help or the version before it complains of extra arguments, so those
  // two handlers look for extras themselves. ParseError is the base of the others and has to come
  // last, or it would take them all.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    if (auto unknown = first_unknown())
      return refuse(program, err, "unknown argument '" + *unknown + "'");
    return show(program, out, err, app.help());
  } catch (const CLI::CallForVersion&) {
    if (auto unknown = first_unknown())
      return refuse(program, err, "unknown argument '" + *unknown + "'");
    return show(program, out, err, version_text(program));
  } catch (const CLI::ExtrasError&) {
    return refuse(program, err, "unknown argument '" + first_unknown().value_or("--") + "'");
  } catch (const CLI::ArgumentMismatch& error) {
    // An option given no value, or twice.
    const std::string_view what = error.what();
    if (what.starts_with("--generator"))
      return refuse(program, err, "--generator takes one name: " + std::string(kLongStream));
    if (what.starts_with("--key"))
      return refuse(program, err, "--key takes one key, " + std::string(kKeyForm));
    return refuse(program, err, "--clock takes one time of day " + std::string(kClockForm));
  } catch (const CLI::ParseError& error) {
    return refuse(program, err, error.what());
  }
  if (!clock_text.empty()) options.clock = read_time_of_day(clock_text);
  // An empty string means the option was not given, as both checks refuse empty text. With
  // --generator philox alone the key is 0, with --key 7 added it is 7. --key without --generator
  // is refused, even --key 0, since the text and not the number is tested.
  if (!generator_text.empty())
    options.long_stream_key = read_key(key_text).value_or(0);
  else if (!key_text.empty())
    return refuse(program, err, "--key needs --generator " + std::string(kLongStream));
  return options;
}

}  // namespace wb
