// The run driver: the banner, then passes until the user declines to go on.
// A pass: source menu and set-up, option dialogue, echo file, analysis
// set-up, the sampling loop, the results file, the continue question.

#include "run/driver.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "data/number_file.h"
#include "data/reexpression.h"
#include "data/sources.h"
#include "records/catalogue_rows.h"
#include "records/rounding.h"
#include "records/sampling_context.h"
#include "records/state.h"
#include "report/report.h"
#include "run/parallel_samplings.h"
#include "run/sampling_loop.h"
#include "simulation/simulation.h"
#include "statistics/statistic_catalogue.h"

namespace wb {

namespace {

// The fatal error report's addresses of the driver's statements.
namespace sites {
constexpr Site kEchoOpen{0x1A10, 0x0040};
constexpr Site kEchoHeaderN{0x1A10, 0x0062};
constexpr Site kEchoHeaderM{0x1A10, 0x0071};
constexpr Site kPassEndClose{0x1A10, 0x0230};
constexpr Site kRunEndClose{0x1A10, 0x0288};
constexpr Site kOutOfMemory{0x1A10, 0x02F0};
}  // namespace sites

constexpr int kBannerRow = 10;
constexpr double kBannerColumn = 25;

void show_banner(State& state) {
  Console& c = state.console;
  c.clear_screen();
  c.move_cursor(kBannerRow, 1);
  // The padding fits a name of five letters: 11 + 5 + 13 = 29 characters, the width of the text
  // lines below. A longer name would push the right-hand star out of line.
  std::string name_line = "*          ";
  name_line += state.edition.name;
  name_line += "            *";
  const std::string_view lines[] = {
      "*****************************", name_line,
      "*                           *", "*   Monte Carlo workbench   *",
      "*   for robust statistics   *", "*****************************"};
  for (std::string_view line : lines) {
    c.tab_to(kScreen, kBannerColumn);
    c.print_text(kScreen, line);
    c.end_line(kScreen);
  }
  c.start_pause();
}

void print_line(Console& c, std::string_view text) {
  c.print_text(kScreen, text);
  c.end_line(kScreen);
}

void generator_step(State& state) {
  ++state.run.pass;
  // Pi is computed in long double and rounded once to double. For the other formulas run.pi is
  // left as it stands.
  if (state.edition.formulas == SimulationFormulas::rovak)
    state.run.pi = static_cast<double>(4.0L * std::atan(1.0L));
  state.uniform->seed_for_pass();
}

// The data sources, one row per source menu code: the menu line, the set-up
// run after the menu, and the reading of each sampling's values.
struct SourceRow {
  int code;
  std::string_view menu_text;
  void (*set_up)(State&);
  void (*acquire)(State&, SampleChange&, std::int64_t values, std::int64_t sampling);
};

constexpr SourceRow kSources[] = {
    {kFileSource, "1  get data from file", file_source_setup, read_file_sample},
    {kSimulationSource, "2  get data from simulation", simulation_dialogue,
     [](State& state, SampleChange&, std::int64_t, std::int64_t sampling) {
       generate_sample(SamplingContext(state), sampling);
     }},
    {kKeyboardSource, "3  get data from keyboard", keyboard_source_setup, enter_keyboard_sample},
    {kMemorySource, "4  get data from memory", memory_source_setup, take_memory_sample},
};
static_assert(numbered_from_one(kSources));

// The row of the source menu answer, rounded; nullptr for codes without a
// source (N, M and the buffer then keep what they hold).
const SourceRow* source_row(float answer) { return entry_of(kSources, menu_code(answer)); }

void source_menu(State& state) {
  Console& c = state.console;
  for (const SourceRow& source : kSources) print_line(c, source.menu_text);
  state.run.source_kind = c.ask_single("input choice ", false);
  // An answer without a source runs no set-up and the pass still goes on. The answer stays in
  // run.source_kind as given, because sampling_loop looks the row up again and run_pass tests it
  // for the memory source.
  if (const SourceRow* source = source_row(state.run.source_kind)) source->set_up(state);
}

// Entry 0 is a filler, so that the number the user types is also the index here and in the option
// set.
constexpr std::string_view kOptionLabels[] = {"",
                                              "1: input goes to monitor ",
                                              "2: input goes to printer ",
                                              "3: input goes to file ",
                                              "4: input is reexpressed ",
                                              "5: input is statistically analysed ",
                                              "6: output goes to monitor ",
                                              "7: output goes to printer ",
                                              "8: output goes to file "};

// Shows the eight switches and flips one per round until the answer is something other than "y".
// Flips are made in options.shown, and the next round displays them and puts them in force.
void option_dialogue(State& state) {
  Console& c = state.console;
  OptionSet& options = state.options;
  for (;;) {
    c.clear_screen();
    print_line(c, "the input/output options have been setup as follows: ");
    for (int k = 1; k <= 8; ++k) {
      c.print_text(kScreen, kOptionLabels[k]);
      c.print_text(kScreen, options.shown[static_cast<std::size_t>(k)] ? "y" : "n");
      c.end_line(kScreen);
    }
    // Copied before the question, so that declining leaves in force exactly what is on the screen.
    options.in_force = options.shown;
    state.run.answer = c.ask_text("do you wish to make changes (y/n)", true);
    if (state.run.answer != "y") return;
    double number = c.ask_number("change which value ", true, NumberKind::single);
    std::int64_t k = round_half_even(number, 0);
    // A number outside 1..8 flips nothing; the list is simply shown again.
    if (k >= 1 && k <= 8) {
      auto index = static_cast<std::size_t>(k);
      options.shown[index] = !options.shown[index];
    }
  }
}

// Must follow the source menu, whose set-up can still change the N and M written here as the
// file's two header lines. The channel stays open for the samplings, and run_pass closes it.
void open_echo_file(State& state) {
  Console& c = state.console;
  state.run.echo_file_name = c.ask_file_name("file name for input data ", false);
  c.open_for_writing(kEchoChannel, state.run.echo_file_name, sites::kEchoOpen);
  write_number_line(c, {Stream::echo, sites::kEchoHeaderN}, state.sample().sample_size());
  write_number_line(c, {Stream::echo, sites::kEchoHeaderM}, state.run.sampling_count);
}

void analysis_setup(State& state) {
  Console& c = state.console;
  // With "y" SamplingReport stores results in the matrix even when no output file was chosen, so
  // that a later pass can read them as its memory source. A pass that itself reads from memory
  // sets the flag to "n" when its samplings begin, so this has to come before the loop.
  state.run.memory_flag = "y";
  if (state.options.on(option::kOutputToFile))
    state.run.result_file_name = c.ask_file_name("file name for output data ", false);
  print_statistics_menu(c);
  state.run.choice_count = c.ask_single("number of different choices= ", true);
  std::int64_t positions = loop_turns(state.run.choice_count);
  for (std::int64_t i = 1; i <= positions; ++i) {
    c.print_text(kScreen, "choice #");
    c.print_number(kScreen, static_cast<float>(i), NumberKind::single);
    float code = c.ask_single("", true);
    // The code is kept as typed and turned into a menu code where it is looked up. Any further
    // inputs go into the one state.inference that all positions share.
    state.choices.set(i, code);
    ask_statistic_inputs(c, state.inference, code);
  }
  c.clear_screen();
}

// The source row's reading of each sampling's values into the pass's
// sample, for the loop on one thread.
class SourceValues final : public SampleSource {
 public:
  SourceValues(State& state, const SourceRow* row) : state_(state), row_(row) {}
  void acquire(const SamplingContext&, SampleChange& sample, std::int64_t values,
               std::int64_t sampling) override {
    // Without a row nothing is read, and the sample keeps the values it already holds.
    if (row_ != nullptr) row_->acquire(state_, sample, values, sampling);
  }

 private:
  State& state_;
  const SourceRow* row_;
};

void sampling_loop(State& state) {
  const bool analysed = state.options.on(option::kInputAnalysed);
  // The parallel run does the whole loop, progress and output included. When it returns false it
  // has changed nothing in the state, so the loop below can start from sampling 1.
  if (run_samplings_in_parallel(state, analysed)) return;
  Console& c = state.console;
  SourceValues source(state, source_row(state.run.source_kind));
  const SamplingContext context(state);
  // Built once for the whole pass, from settings taken after the dialogues have ended. When the
  // pass is not analysed it stays empty and compute_sampling gets a null pointer.
  const std::optional<PassStatistics> statistics =
      analysed ? std::optional<PassStatistics>(context.settings) : std::nullopt;
  // One outcome is used again for each sampling, so it has to be emitted before the next one is
  // computed.
  SamplingOutcome outcome;
  const std::int64_t samplings = loop_turns(state.run.sampling_count);
  for (std::int64_t j = 1; j <= samplings; ++j) {
    c.sampling_progress(j, samplings);
    compute_sampling(context, j, source, statistics ? &*statistics : nullptr, outcome);
    emit_sampling(state, outcome);
  }
  c.sampling_ended();
}

}  // namespace

// Asks everything first, then samples, then closes the input channels and writes the results. The
// order matters: the source set-up comes before the echo file's header, the options decide which
// later dialogues appear, and the result file is written from the matrix the loop has filled.
bool run_pass(State& state) {
  Console& c = state.console;
  c.clear_screen();
  generator_step(state);
  source_menu(state);
  option_dialogue(state);
  if (state.options.on(option::kInputToFile)) open_echo_file(state);
  // The re-expression constants are asked whenever samples will be
  // re-expressed, so none is transformed with constants never entered.
  if (state.options.on(option::kInputReexpressed)) reexpression_dialogue(state);
  bool analysed = state.options.on(option::kInputAnalysed);
  if (analysed) analysis_setup(state);

  sampling_loop(state);
  report_pass_stream(state);

  // Files of the pass are closed even when no sampling index equalled M.
  c.close_channel(kSourceChannel, sites::kPassEndClose);
  c.close_channel(kEchoChannel, sites::kPassEndClose);

  if (analysed) {
    bool from_memory = menu_code(state.run.source_kind) == kMemorySource;
    // The stored counts describe what the matrix holds for a later memory pass. A pass that reads
    // from memory and writes no file stores no results, so the counts must stay. If an earlier
    // pass stored M = 1000 and K = 3, and this one shows K = 2 statistics on the monitor only,
    // they remain 1000 and 3.
    if (!from_memory || state.options.on(option::kOutputToFile)) {
      state.run.stored_sampling_count = state.run.sampling_count;
      state.run.stored_choice_count = state.run.choice_count;
    }
    if (state.options.on(option::kOutputToFile)) write_result_file(state);
  }

  try {
    // Only here does the end of input count as an ordinary answer. At an earlier question
    // EndOfInput leaves run_pass and run_program returns status 2.
    state.run.answer = c.ask_text("do you wish to continue (y/n) ", true);
  } catch (const EndOfInput&) {
    return false;  // the end of input here ends the run as a "no" does
  }
  return state.run.answer == "y";
}

int run_program(const Edition& edition, Terminal& terminal) {
  // Declared outside both try blocks, because the handlers still close channels, report and flush
  // through it after the State is gone.
  Console console(terminal, edition.name);
  int status = 0;
  try {
    // Two levels are needed because an exception thrown inside a handler is not caught by the
    // handlers beside it: a ProgramExit raised while memory exhaustion is being reported reaches
    // the outer catch. The State lives in the inner block, so its memory is released before the
    // message is made.
    try {
      State state(edition, console);
      show_banner(state);
      while (run_pass(state)) {
      }
      console.close_all(sites::kRunEndClose);
    } catch (const std::bad_alloc&) {
      console.fatal_error("Out of memory", sites::kOutOfMemory);
    } catch (const std::length_error&) {
      console.fatal_error("Out of memory", sites::kOutOfMemory);
    }
  } catch (const ProgramExit& exit) {
    status = exit.status;
  } catch (const EndOfInput&) {
    console.close_all_quietly();
    // The screen is flushed before the notice goes to standard error, so that pending screen
    // output comes out ahead of it.
    console.flush_screen();
    std::fprintf(stderr, "%s\n", kEndOfInputNotice);
    status = 2;
  } catch (const ScreenLost&) {
    console.close_all_quietly();
    status = 2;
  }
  console.flush_screen();
  return status;
}

}  // namespace wb
