#pragma once

// The run's computing threads: started when work first asks for them and
// kept until the run ends, so a pass starts none and ends none (a thread's
// exit makes the system interrupt every core the process runs on, to drop
// the mappings of its stack).
//
// Work goes out in batches. Within one, the owner (the thread that opened
// it, the main thread) publishes jobs 0, 1, 2, ... in order, and any thread
// taking part, the owner too, takes the next one with a compare-and-swap:
// no lock, and no thread ever waits for another to hand a job over. A
// helper with nothing to take spins a moment, then sleeps on a futex of its
// own until the owner publishes more. How the owner learns that a job is
// computed is the work's business (DoneFlag is for that).
//
// A helper blocks every signal but the faults of its own instructions, so
// the signal handlers run on the main thread alone (signals/signal_state.h).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace wb {

class WorkerPool {
 public:
  // What the jobs of a batch compute.
  class Work {
   public:
    // Job `job`, on whichever thread took it, each job once: `thread` is 0
    // on the owner and 1, 2, ... on the helpers taking part (each helper
    // its own), so each can work in records of its own.
    virtual void compute(std::int64_t job, int thread) = 0;

   protected:
    ~Work() = default;
  };

  WorkerPool();
  ~WorkerPool();  // stops and joins the helpers; no batch may be open
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The owner's. Opens a batch of `work` shared with up to `helpers`
  // threads, starting those the pool does not have yet (as many as the
  // system gives); returns the number taking part. Nothing is published.
  int open(Work& work, int helpers);
  // Jobs 0..count-1 may be taken (count never falls within a batch).
  void publish(std::int64_t count);
  // The first published job not taken, now taken by the owner (who then
  // computes it itself, as thread 0); -1 if none.
  std::int64_t take();
  // Published jobs not taken yet.
  std::int64_t untaken() const {
    return published_.load(std::memory_order_relaxed) - taken_.load(std::memory_order_relaxed);
  }
  // Ends the batch: no job is taken after it, and it returns once no helper
  // computes one (a job taken and not yet computed is computed first).
  void close();

  // The helpers started so far.
  int started() const;

  // The threads, the caller among them, for work of `units` that is worth
  // a thread for every `per_thread` units: those WORKBENCH_THREADS chooses,
  // else the machine's (machine_threads, the pool's own awake helpers not
  // counted as other work), no more than the work is worth, at least one.
  int threads_for(std::uint64_t units, std::uint64_t per_thread) const;

 private:
  struct Helper;
  void serve(Helper& helper);
  bool take_part(const Helper& helper);
  void wake(Helper& helper);
  std::int64_t take_published();

  std::vector<std::unique_ptr<Helper>> helpers_;
  // The batch open: its work and helpers taking part; written only while
  // `closed_` is set and no helper is inside.
  std::atomic<Work*> work_{nullptr};
  std::atomic<int> taking_part_{0};
  std::atomic<bool> closed_{true};
  std::atomic<bool> stopping_{false};
  // Helpers between their look at `closed_` and the end of the job they
  // took: close() waits for none.
  std::atomic<int> inside_{0};
  // Helpers looking for a job before they sleep.
  std::atomic<int> looking_{0};
  alignas(64) std::atomic<std::int64_t> published_{0};
  alignas(64) std::atomic<std::int64_t> taken_{0};
};

// The owner's batch, closed however the scope is left.
class PoolBatch {
 public:
  PoolBatch(WorkerPool& pool, WorkerPool::Work& work, int helpers)
      : pool_(pool), helpers_(pool.open(work, helpers)) {}
  ~PoolBatch() { pool_.close(); }
  PoolBatch(const PoolBatch&) = delete;
  PoolBatch& operator=(const PoolBatch&) = delete;

  int helpers() const { return helpers_; }
  void publish(std::int64_t count) { pool_.publish(count); }
  std::int64_t take() { return pool_.take(); }
  std::int64_t untaken() const { return pool_.untaken(); }

 private:
  WorkerPool& pool_;
  int helpers_;
};

// Set once by the thread that computed a job, waited for by the owner:
// a moment's spinning, then a futex, woken only when the owner sleeps.
class DoneFlag {
 public:
  void set();
  bool is_set() const { return value_.load(std::memory_order_acquire) != 0; }
  void wait();
  // The owner's, once no thread can set it.
  void reset() { value_.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> value_{0};
  std::atomic<bool> waiting_{false};
};

// Jobs 0..count-1 computed by `helpers` of the pool and the caller, and
// each handed to `take` on the caller in job order as soon as it and those
// before it are computed; at most slots.size() jobs are computed or being
// computed beyond the last one taken. compute(job, slot) may run on any
// thread; what it throws is thrown by the caller where that job would be
// taken. take(job, slot) runs on the caller. Job k uses slots[k % size].
template <class Slot, class Compute, class Take>
void compute_in_order(WorkerPool& pool, int helpers, std::int64_t count, std::vector<Slot>& slots,
                      Compute compute, Take take) {
  struct Jobs final : WorkerPool::Work {
    Jobs(std::vector<Slot>& job_slots, Compute& job_compute)
        : slots(job_slots),
          compute_job(job_compute),
          done(job_slots.size()),
          failures(job_slots.size()) {}
    void compute(std::int64_t job, int) override {
      const std::size_t k = static_cast<std::size_t>(job) % slots.size();
      try {
        compute_job(job, slots[k]);
      } catch (...) {
        failures[k] = std::current_exception();
      }
      done[k].set();
    }
    std::vector<Slot>& slots;
    Compute& compute_job;
    std::vector<DoneFlag> done;
    std::vector<std::exception_ptr> failures;
  } jobs(slots, compute);
  const auto ahead = static_cast<std::int64_t>(slots.size());
  PoolBatch batch(pool, jobs, helpers);
  std::int64_t published = std::min(count, ahead);
  batch.publish(published);
  for (std::int64_t next = 0; next < count; ++next) {
    const std::size_t k = static_cast<std::size_t>(next) % slots.size();
    while (!jobs.done[k].is_set()) {
      const std::int64_t job = batch.take();
      if (job < 0) {
        jobs.done[k].wait();
        break;
      }
      jobs.compute(job, 0);
    }
    if (jobs.failures[k]) std::rethrow_exception(jobs.failures[k]);
    take(next, slots[k]);
    // No thread touches the slot until its next job is published.
    jobs.done[k].reset();
    if (published < count) batch.publish(++published);
  }
}

// The threads a run computes on when WORKBENCH_THREADS does not choose:
// the cores this process may run on, but one, and but those that other
// work keeps busy now (threads runnable beyond the `running_here` of this
// process), at least one.
int machine_threads(int running_here = 1);
// WORKBENCH_THREADS when it is a whole number from 1 to kMostThreads (1:
// everything on the main thread), else 0.
int chosen_threads();
inline constexpr int kMostThreads = 1024;

}  // namespace wb
