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
// address-space or data limit, with at least 2 threads (WORKBENCH_THREADS,
// else the machine's free cores but one, one for every 65536 values the
// pass acquires, no more than 6 that a generator stepped one draw at a
// time feeds) and the records of a second thread and two samplings in
// flight within a budget.
//
// How: on the run's pool (machine/worker_pool.h), whose threads live as
// long as the run. The main thread makes each job's input in sampling
// order, a job being a few consecutive samplings (more at small N, so a job
// is always a few thousand values of work), into a ring of slots, and
// publishes it: a copy of the generator where the job starts, the
// generator skipping ahead over its draws; or the uniforms the generator
// drew for it, for a generator stepped one draw at a time; or, when each
// sampling draws a stream of its own (the long stream), a copy of the
// generator that finds each sampling's stream itself, nothing stepped in
// order, for every distribution; or else the samplings' values, drawn
// from the generator (distributions whose draws are not known in advance),
// read from the source file or copied from the previous pass's results. The pool's threads take the
// jobs without a lock and run compute_sampling on records of their own (SamplingContext), each
// sampling's outcome self-contained; the main thread, computing too when it
// has nothing else to do, runs emit_sampling on the outcomes in sampling
// order, exactly as one thread does. The inputs made ahead are bounded by
// what their outcomes can take. The job holding the last sampling is
// computed by the main thread on the pass's own records, once every other
// job is taken, so the pass's records are those the last sampling leaves.
// A fault met making an input (the source file) is reported after the
// samplings before it; a failure in a sampling is raised where it stopped.
// The pool's threads block every signal, so the handlers run on the main
// thread as with one thread. One thread (WORKBENCH_THREADS=1) takes no
// part of the pool and runs the loop of the driver.

namespace wb {

struct State;

// Runs the sampling loop of the pass on several threads when it can and
// returns true; false when it is to run on one thread. `analysed`: option
// 5, so the statistics run.
bool run_samplings_in_parallel(State& state, bool analysed);

// The threads the pass's loop computes on when `threads` are available; 0
// when it runs on one thread, as the loop always did.
int parallel_threads(const State& state, bool analysed, int threads);

}  // namespace wb
