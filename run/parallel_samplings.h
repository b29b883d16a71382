#pragma once

// A pass's samplings on several threads, with every byte of screen,
// printer and files, every stored result and every way out exactly as one
// thread gives them.
//
// When: a loop that asks nothing (the file, simulation and memory sources;
// no statistic whose catalogue row asks in the loop, the histogram), over
// samples that read only the values acquired for them (N whole; where a
// statistic changes N, the F-ratio, what it leaves whole and not above N,
// and every size it sets not above that), in a process without an
// address-space or data limit, with WORKBENCH_THREADS (default: the
// machine's threads, one for every 65536 values the pass acquires) at
// least 2 and the records of a second thread and two samplings in flight
// within a budget.
//
// How: the main thread makes each job's input in sampling order, a job being
// a few consecutive samplings: the state of the generator where they start,
// the generator itself moving on over their draws (for distributions whose
// draws are known in advance), or, when each sampling draws a stream of its
// own (the long stream), a copy of the generator that finds each
// sampling's stream itself, nothing stepped in order; or else their values,
// drawn from the generator, read from the source file or copied from the previous pass's
// results. Computing threads take the jobs and run compute_sampling on
// records of their own (SamplingContext), each sampling's outcome self-
// contained; the main thread, computing too when it has nothing else to do,
// runs emit_sampling on the outcomes in sampling order, exactly as one
// thread does. The inputs made ahead are bounded by what their outcomes can
// take. The job holding the last sampling is computed by the main thread on
// the pass's own records, once every other job is taken, so the pass's
// records are those the last sampling leaves. A fault met making an input
// (the source file) is reported after the samplings before it; a failure in
// a sampling is raised where it stopped. The workers block every signal, so
// the handlers run on the main thread as with one thread. One thread
// (WORKBENCH_THREADS=1) starts no thread and runs the loop of the driver.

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
