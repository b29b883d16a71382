#pragma once

// A pass's samplings on several threads, with every byte of screen,
// printer and files, every stored result and every way out exactly as one
// thread gives them.
//
// When: a loop that asks nothing (the file, simulation and memory sources;
// no histogram), over samples that read only the values acquired for them
// (N whole; when the F-ratio is chosen, N1 + N2 whole and not above N, N2
// not above N1 + N2), in a process without an address-space or data limit,
// with WORKBENCH_THREADS (default: the machine's threads, one for every
// 65536 values the pass acquires) at least 2 and
// the memory of two samplings in flight within a budget.
//
// How: the main thread makes each sampling's input in order: the state of
// the generator where the sampling starts, the generator itself moving on
// over its draws (for distributions whose draws are known in advance), or,
// when every sampling draws a stream of its own (the long stream), a copy
// of the generator that finds each sampling's start itself, nothing
// stepped in order; otherwise the sampling's values, drawn from the generator, read from the
// source file or copied from the previous pass's results. Worker threads
// (and the main thread when it has nothing else to do) compute samplings on
// records of their own, recording their output statements; the main thread
// replays the records in sampling order on the real console and the result
// matrix. A fault met making an input (the source file) is reported after
// the samplings before it; an exception in a sampling is raised where its
// record stopped. The workers block every signal, so the handlers run on
// the main thread as with one thread. At the end the pass's records are
// those the last sampling leaves.

namespace wb {

struct State;

// Runs the sampling loop of the pass on several threads when it can and
// returns true; false when it is to run on one thread. `analysed`: option
// 5, so the statistics run.
bool run_samplings_in_parallel(State& state, bool analysed);

// The threads the pass's loop computes on when `threads` are available; 0
// when it runs on one thread, as the loop always did.
int parallel_threads(const State& state, bool analysed, int threads);

// The number of threads samplings may run on: WORKBENCH_THREADS when it is
// a whole number from 1 to 1024, else the machine's.
int sampling_threads();

// Of `threads`, those the pass's work is worth starting when no count is
// chosen: one for every 65536 values it acquires (M x N), at least one.
int threads_worth_starting(const State& state, int threads);

}  // namespace wb
