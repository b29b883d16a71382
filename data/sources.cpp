// The file, keyboard and memory sources: their set-ups, run once per pass
// after the source menu, and the reading of each sample; the echo of a
// sample to the screen, the printer and the echo file.

#include "data/sources.h"

#include <algorithm>

#include "data/number_file.h"
#include "data/reexpression.h"
#include "machine/memory_bound.h"
#include "numbers/number_format.h"
#include "records/rounding.h"
#include "records/state.h"

namespace wb {

namespace {

// The fatal error report's addresses of the sources' statements.
namespace sites {
constexpr Site kSourceOpen{0x2B20, 0x0018};
constexpr Site kSourceHeaderN{0x2B20, 0x0036};
constexpr Site kSourceHeaderM{0x2B20, 0x0045};
constexpr Site kSourceValue{0x2B20, 0x01A2};
constexpr Site kSourceClose{0x2B20, 0x01D8};
constexpr Site kEchoPrinterValue{0x2B20, 0x0264};
constexpr Site kEchoFileValue{0x2B20, 0x02B0};
constexpr Site kEchoClose{0x2B20, 0x02E6};
}  // namespace sites

constexpr std::int64_t kLowestCorrectableLimit = 1000;

void list_sample(State& state, std::int64_t values) {
  Console& c = state.console;
  for (std::int64_t i = 1; i <= values; ++i) {
    c.print_text(kScreen, "data #");
    c.print_number(kScreen, static_cast<float>(i), NumberKind::single);
    c.print_number(kScreen, state.sample().get(i), NumberKind::single);
    c.end_line(kScreen);
  }
}

// A correction index, rounded, must lie from 0 to the larger of 1000 and N
// (N as the number it is: with N = 1001.5 the highest is 1001), so it names
// a position the buffer holds.
std::int64_t ask_correction_index(State& state) {
  Console& c = state.console;
  const double highest = std::max(static_cast<double>(kLowestCorrectableLimit),
                                  static_cast<double>(state.sample().sample_size()));
  for (;;) {
    float typed = c.ask_single("data # = ", false);
    std::int64_t position = round_half_even(typed, -1);
    if (position >= 0 && static_cast<double>(position) <= highest) return position;
    c.print_text(kScreen, "data # out of range");
    c.end_line(kScreen);
  }
}

}  // namespace

void read_file_sample(State& state, SampleChange& sample, std::int64_t values,
                      std::int64_t sampling) {
  read_file_values(state, sample.positions_through(values) + 1, values);
  close_source_after(state, sampling);
}

void read_file_values(State& state, float* into, std::int64_t values) {
  for (std::int64_t i = 0; i < values; ++i)
    into[i] = read_number_item(state.console, kSourceChannel, sites::kSourceValue);
}

void close_source_after(State& state, std::int64_t sampling) {
  if (is_last_sampling(state, sampling))
    state.console.close_channel(kSourceChannel, sites::kSourceClose);
}

void enter_keyboard_sample(State& state, SampleChange& sample, std::int64_t values,
                           std::int64_t /*sampling*/) {
  Console& c = state.console;
  sample.positions_through(values);
  for (std::int64_t i = 1; i <= values; ++i) {
    c.print_text(kScreen, "data # ");
    c.print_number(kScreen, static_cast<float>(i), NumberKind::single);
    sample.at(i) = c.ask_single(":", false);
  }
  for (;;) {
    list_sample(state, values);
    state.run.answer = c.ask_text("any corrections (y/n) ", true);
    if (state.run.answer != "y") return;
    std::int64_t position = ask_correction_index(state);
    sample.at(position) = c.ask_single("correct value= ", false);
  }
}

// Sample j is what choice position j took over the samplings of the last
// pass that stored its results.
void take_memory_sample(State& state, SampleChange& sample, std::int64_t values,
                        std::int64_t sampling) {
  state.run.memory_flag = "n";
  copy_memory_values(state, sample.positions_through(values) + 1, values, sampling);
}

void copy_memory_values(const State& state, float* into, std::int64_t values,
                        std::int64_t sampling) {
  for (std::int64_t i = 1; i <= values; ++i) into[i - 1] = state.memory_copy.get(sampling, i);
}

bool is_last_sampling(const State& state, std::int64_t sampling) {
  return static_cast<double>(sampling) == static_cast<double>(state.run.sampling_count);
}

bool echoes_samples(const OptionSet& options) {
  return options.on(option::kInputToMonitor) || options.on(option::kInputToPrinter) ||
         options.on(option::kInputToFile);
}

std::uint64_t most_echo_bytes(std::int64_t count) {
  return saturating_product(static_cast<std::uint64_t>(std::max<std::int64_t>(0, count)),
                            kLongestFreeSingle + 1);
}

void echo_sample(State& state, std::string_view items, std::int64_t count, std::int64_t sampling) {
  Console& c = state.console;
  const OptionSet& options = state.options;
  if (options.on(option::kInputToMonitor)) c.print_item_lines(kScreen, items, count);
  if (options.on(option::kInputToPrinter))
    c.print_item_lines({Stream::printer, sites::kEchoPrinterValue}, items, count);
  if (options.on(option::kInputToFile))
    c.print_item_lines({Stream::echo, sites::kEchoFileValue}, items, count);
  if (is_last_sampling(state, sampling)) c.close_channel(kEchoChannel, sites::kEchoClose);
}

void file_source_setup(State& state) {
  Console& c = state.console;
  state.run.source_file_name = c.ask_file_name("file name= ", true);
  c.open_for_reading(kSourceChannel, state.run.source_file_name, sites::kSourceOpen);
  state.change_sample().set_sample_size(read_number_item(c, kSourceChannel, sites::kSourceHeaderN));
  state.run.sampling_count = read_number_item(c, kSourceChannel, sites::kSourceHeaderM);
}

void keyboard_source_setup(State& state) {
  Console& c = state.console;
  state.change_sample().set_sample_size(c.ask_single("sample size= ", false));
  state.run.sampling_count = c.ask_single("number of samplings= ", false);
}

void memory_source_setup(State& state) {
  // N takes the old M before M changes. Both come from the last pass that
  // stored its results, and the pass reads a copy of them, so results it
  // stores itself never become its samples.
  state.change_sample().set_sample_size(state.run.stored_sampling_count);
  state.run.sampling_count = state.run.stored_choice_count;
  require_memory(state.matrix.bytes());
  state.memory_copy = state.matrix;
}

}  // namespace wb
