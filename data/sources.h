#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/run_state.h"
#include "records/sample_buffer.h"

namespace wb {

struct State;

// The file, keyboard and memory sources. A set-up runs once per pass after
// the source menu and leaves N and M set; then each sampling reads its
// `values` values into the sample being acquired. The file source closes
// its file in the sampling whose index equals M.
void file_source_setup(State& state);
void read_file_sample(State& state, SampleChange& sample, std::int64_t values,
                      std::int64_t sampling);
void keyboard_source_setup(State& state);
void enter_keyboard_sample(State& state, SampleChange& sample, std::int64_t values,
                           std::int64_t sampling);
void memory_source_setup(State& state);
void take_memory_sample(State& state, SampleChange& sample, std::int64_t values,
                        std::int64_t sampling);

// The values of a sampling as the file and memory sources read them, into
// into[0..values) (X(1..values) of the sample being acquired), for a
// sampling computed elsewhere. The file source then closes its file after
// the M-th sampling's values (close_source_after); the memory source also
// sets memory_flag to "n". Both are left to the caller.
void read_file_values(State& state, float* into, std::int64_t values);
void close_source_after(State& state, std::int64_t sampling);
void copy_memory_values(const State& state, float* into, std::int64_t values,
                        std::int64_t sampling);

// Whether sampling j is the M-th, M taken as the number it is (a non-whole
// M has none).
bool is_last_sampling(const State& state, std::int64_t sampling);

// Whether the options show, print or write the samples as acquired.
bool echoes_samples(const OptionSet& options);
// The most bytes the echo's items of `count` values take (each in the free
// format for single precision and '\n', as append_number_items makes them).
std::uint64_t most_echo_bytes(std::int64_t count);
// Sample j, as acquired, to the screen, the printer and the echo file as
// the options say: `items` are its `count` values in the free format, each
// ended by '\n'. The echo file closes in the sampling whose index equals M.
void echo_sample(State& state, std::string_view items, std::int64_t count, std::int64_t sampling);

}  // namespace wb
