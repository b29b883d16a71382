// The run's pool: every published job computed once, by the owner or a
// helper, batch after batch on the same threads; jobs taken back in order;
// a failure raised where its job is taken; helpers that block the signals
// the handlers take; and the thread count WORKBENCH_THREADS chooses.

#include "machine/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace wb {
namespace {

// Counts which thread computed each job.
struct Tally final : WorkerPool::Work {
  explicit Tally(std::int64_t jobs) : times(static_cast<std::size_t>(jobs)) {}
  void compute(std::int64_t job, int thread) override {
    times[static_cast<std::size_t>(job)].fetch_add(1);
    int highest = highest_thread.load();
    while (thread > highest && !highest_thread.compare_exchange_weak(highest, thread)) {
    }
    done.fetch_add(1);
  }
  std::vector<std::atomic<int>> times;
  std::atomic<int> highest_thread{0};
  std::atomic<std::int64_t> done{0};
};

TEST(WorkerPool, EveryPublishedJobOnceBatchAfterBatchOnTheSameThreads) {
  WorkerPool pool;
  struct Batch {
    int helpers;
    std::int64_t jobs;
    std::int64_t published_at_once;  // the owner publishes this many at a time
  } const batches[] = {{3, 1000, 1}, {3, 1000, 1000}, {1, 10, 3},  {6, 5000, 7},
                       {2, 0, 1},    {6, 1, 1},       {0, 100, 10}};
  int most_started = 0;
  for (const Batch& b : batches) {
    Tally tally(b.jobs);
    {
      PoolBatch batch(pool, tally, b.helpers);
      EXPECT_EQ(batch.helpers(), b.helpers);
      for (std::int64_t published = 0; published < b.jobs;) {
        published = std::min(b.jobs, published + b.published_at_once);
        batch.publish(published);
        // The owner takes a share too.
        if (const std::int64_t job = batch.take(); job >= 0) tally.compute(job, 0);
      }
      while (tally.done.load() < b.jobs) {
        if (const std::int64_t job = batch.take(); job >= 0) tally.compute(job, 0);
      }
    }
    for (std::int64_t k = 0; k < b.jobs; ++k)
      ASSERT_EQ(tally.times[static_cast<std::size_t>(k)].load(), 1) << "job " << k;
    EXPECT_LE(tally.highest_thread.load(), b.helpers);
    // A batch starts only the threads no batch before it started.
    most_started = std::max(most_started, b.helpers);
    EXPECT_EQ(pool.started(), most_started);
  }
}

TEST(WorkerPool, CloseWaitsForTheJobsHelpersHaveTaken) {
  WorkerPool pool;
  struct Slow final : WorkerPool::Work {
    void compute(std::int64_t, int) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished.fetch_add(1);
    }
    std::atomic<int> finished{0};
  } slow;
  {
    PoolBatch batch(pool, slow, 4);
    batch.publish(4);
    // Until every job is taken, by the helpers alone.
    while (batch.untaken() > 0) std::this_thread::yield();
  }
  // Closed: what the helpers took has been computed.
  EXPECT_EQ(slow.finished.load(), 4);
}

TEST(WorkerPool, HelpersBlockTheSignalsTheHandlersTake) {
  WorkerPool pool;
  struct Masks final : WorkerPool::Work {
    void compute(std::int64_t, int thread) override {
      if (thread == 0) return;
      sigset_t mask;
      pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE})
        if (sigismember(&mask, s) != 1) unblocked.fetch_add(1);
      // The faults of its own instructions still reach it.
      for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        if (sigismember(&mask, s) == 1) blocked_faults.fetch_add(1);
      helpers_seen.fetch_add(1);
    }
    std::atomic<int> unblocked{0}, blocked_faults{0}, helpers_seen{0};
  } masks;
  {
    PoolBatch batch(pool, masks, 3);
    batch.publish(300);
    while (batch.untaken() > 0) std::this_thread::yield();
  }
  EXPECT_GT(masks.helpers_seen.load(), 0);
  EXPECT_EQ(masks.unblocked.load(), 0);
  EXPECT_EQ(masks.blocked_faults.load(), 0);
  // The owner's own mask is as it was.
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGINT), 0);
}

TEST(ComputeInOrder, TakesEachJobInOrderFromFewSlots) {
  WorkerPool pool;
  for (const int helpers : {0, 1, 5}) {
    for (const std::size_t slots : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
      std::vector<std::int64_t> slot_jobs(slots, -1);
      std::vector<std::int64_t> taken;
      compute_in_order(
          pool, helpers, 500, slot_jobs,
          [](std::int64_t job, std::int64_t& slot) {
            // Jobs of uneven cost finish out of order.
            if (job % 13 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            slot = job;
          },
          [&](std::int64_t job, const std::int64_t& slot) {
            EXPECT_EQ(slot, job);
            taken.push_back(job);
          });
      ASSERT_EQ(taken.size(), 500u) << helpers << " helpers, " << slots << " slots";
      for (std::int64_t k = 0; k < 500; ++k) ASSERT_EQ(taken[static_cast<std::size_t>(k)], k);
    }
  }
}

TEST(ComputeInOrder, AFailureIsRaisedWhereItsJobIsTaken) {
  WorkerPool pool;
  for (const int helpers : {0, 3}) {
    std::vector<int> slots(4);
    std::vector<std::int64_t> taken;
    try {
      compute_in_order(
          pool, helpers, 100, slots,
          [](std::int64_t job, int&) {
            if (job == 37) throw std::runtime_error("job 37");
          },
          [&](std::int64_t job, const int&) { taken.push_back(job); });
      ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(std::string(failure.what()), "job 37");
    }
    ASSERT_EQ(taken.size(), 37u) << helpers << " helpers";
    EXPECT_EQ(taken.back(), 36);
  }
}

TEST(ThreadCount, ChosenByTheEnvironmentElseTheMachinesWithinTheWork) {
  WorkerPool pool;
  cpu_set_t cores;
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  const int machine = std::max(1, CPU_COUNT(&cores) - 1);
  struct Case {
    const char* variable;  // nullptr: unset
    std::uint64_t units, per_thread;
    int at_least, at_most;
  } const cases[] = {
      {"7", 10, 1000, 7, 7},  // chosen, however little the work
      {"1", 1u << 30, 1, 1, 1},
      {"1024", 5, 1, 1024, 1024},
      {nullptr, 10, 1000, 1, 1},  // not worth a second thread
      {nullptr, 3000, 1000, 1, std::min(3, machine)},
      {nullptr, UINT64_MAX, 1, 1, machine},
      // Not a whole number from 1 to 1024: as if unset.
      {"0", 10, 1000, 1, 1},
      {"-3", 10, 1000, 1, 1},
      {"many", 10, 1000, 1, 1},
      {"4x", 10, 1000, 1, 1},
      {"", 10, 1000, 1, 1},
      {"1025", 10, 1000, 1, 1},
      {"100000", UINT64_MAX, 1, 1, machine},
  };
  for (const Case& c : cases) {
    if (c.variable == nullptr)
      ::unsetenv("WORKBENCH_THREADS");
    else
      ::setenv("WORKBENCH_THREADS", c.variable, 1);
    const int threads = pool.threads_for(c.units, c.per_thread);
    EXPECT_GE(threads, c.at_least) << (c.variable ? c.variable : "unset") << ", " << c.units;
    EXPECT_LE(threads, c.at_most) << (c.variable ? c.variable : "unset") << ", " << c.units;
  }
  ::unsetenv("WORKBENCH_THREADS");
  EXPECT_GE(machine_threads(), 1);
  EXPECT_LE(machine_threads(), machine);
}

}  // namespace
}  // namespace wb
