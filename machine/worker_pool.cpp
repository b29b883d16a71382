#include "machine/worker_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

namespace wb {

namespace {

// How long a thread looks again before it sleeps: long enough to catch
// the next job of a pass under way, short enough to cost little when none
// comes (a futex wake costs the waker a few microseconds, the sleeper
// some tens before it runs).
constexpr std::chrono::nanoseconds kLookingTime{10'000};
// Looks between two readings of the clock (a pause is some tens of
// nanoseconds, as is a reading).
constexpr int kLooksPerReading = 16;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Calls found() until it is true or the looking time has passed; its
// last answer.
template <class Found>
bool look_a_while(Found found) {
  const auto end = std::chrono::steady_clock::now() + kLookingTime;
  for (;;) {
    for (int k = 0; k < kLooksPerReading; ++k) {
      if (found()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() >= end) return found();
  }
}

}  // namespace

struct WorkerPool::Helper {
  explicit Helper(int helper_index) : index(helper_index) {}
  const int index;
  // Bumped by the owner to wake the helper; it sleeps on it.
  alignas(64) std::atomic<std::uint32_t> wake{0};
  std::atomic<bool> sleeping{false};
  std::thread thread;
};

WorkerPool::WorkerPool() = default;

WorkerPool::~WorkerPool() {
  stopping_.store(true, std::memory_order_seq_cst);
  for (const std::unique_ptr<Helper>& helper : helpers_) wake(*helper);
  for (const std::unique_ptr<Helper>& helper : helpers_) helper->thread.join();
}

int WorkerPool::started() const { return static_cast<int>(helpers_.size()); }

int WorkerPool::open(Work& work, int helpers) {
  if (static_cast<int>(helpers_.size()) < helpers) {
    // The mask is inherited: every signal blocked in the helpers but the
    // faults of the thread itself.
    sigset_t all, previous;
    sigfillset(&all);
    for (int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
      sigdelset(&all, own);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      while (static_cast<int>(helpers_.size()) < helpers) {
        auto helper = std::make_unique<Helper>(static_cast<int>(helpers_.size()));
        helper->thread = std::thread([this, h = helper.get()] { serve(*h); });
        helpers_.push_back(std::move(helper));
      }
    } catch (const std::system_error&) {
      // Fewer threads, or none, when the system gives no more.
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  const int taking_part = std::clamp(helpers, 0, static_cast<int>(helpers_.size()));
  // No helper is inside (closed_ is set, close() waited): the batch's
  // fields are the owner's until closed_ is cleared.
  work_.store(&work, std::memory_order_relaxed);
  taking_part_.store(taking_part, std::memory_order_relaxed);
  published_.store(0, std::memory_order_relaxed);
  taken_.store(0, std::memory_order_relaxed);
  closed_.store(false, std::memory_order_seq_cst);
  return taking_part;
}

void WorkerPool::publish(std::int64_t count) {
  const std::int64_t before = published_.load(std::memory_order_relaxed);
  if (count <= before) return;
  published_.store(count, std::memory_order_seq_cst);
  // A sleeping helper woken for each job that the helpers still looking
  // will not take: a wake costs the owner a system call, and the helper a
  // while before it runs.
  std::int64_t to_wake = untaken() - looking_.load(std::memory_order_seq_cst);
  const int taking_part = taking_part_.load(std::memory_order_relaxed);
  for (int k = 0; k < taking_part && to_wake > 0; ++k) {
    Helper& helper = *helpers_[static_cast<std::size_t>(k)];
    if (helper.sleeping.load(std::memory_order_seq_cst)) {
      wake(helper);
      --to_wake;
    }
  }
}

std::int64_t WorkerPool::take_published() {
  std::int64_t next = taken_.load(std::memory_order_relaxed);
  while (next < published_.load(std::memory_order_acquire)) {
    if (taken_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel,
                                     std::memory_order_relaxed))
      return next;
  }
  return -1;
}

std::int64_t WorkerPool::take() { return take_published(); }

void WorkerPool::close() {
  closed_.store(true, std::memory_order_seq_cst);
  // A helper that looked before the store is inside; one that looks after
  // it leaves at once.
  // (At most the time of one job a helper took.)
  while (inside_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

void WorkerPool::wake(Helper& helper) {
  helper.wake.fetch_add(1, std::memory_order_seq_cst);
  if (helper.sleeping.load(std::memory_order_seq_cst)) helper.wake.notify_one();
}

// One job of the open batch, when the helper takes part and one is
// published; false otherwise.
bool WorkerPool::take_part(const Helper& helper) {
  inside_.fetch_add(1, std::memory_order_seq_cst);
  bool computed = false;
  if (!closed_.load(std::memory_order_seq_cst) &&
      helper.index < taking_part_.load(std::memory_order_relaxed)) {
    const std::int64_t job = take_published();
    if (job >= 0) {
      work_.load(std::memory_order_relaxed)->compute(job, helper.index + 1);
      computed = true;
    }
  }
  inside_.fetch_sub(1, std::memory_order_release);
  return computed;
}

void WorkerPool::serve(Helper& helper) {
  for (;;) {
    const std::uint32_t seen = helper.wake.load(std::memory_order_seq_cst);
    if (stopping_.load(std::memory_order_seq_cst)) return;
    if (take_part(helper)) continue;
    // Nothing to take: look a moment longer, then sleep until woken. (The
    // loads are ordered after the store of `sleeping` below, as the owner's
    // look at `sleeping` is after its store of `published_`.)
    const auto more = [&] {
      return helper.wake.load(std::memory_order_seq_cst) != seen ||
             (!closed_.load(std::memory_order_seq_cst) &&
              helper.index < taking_part_.load(std::memory_order_relaxed) &&
              taken_.load(std::memory_order_seq_cst) < published_.load(std::memory_order_seq_cst));
    };
    looking_.fetch_add(1, std::memory_order_seq_cst);
    const bool found = look_a_while(more);
    looking_.fetch_sub(1, std::memory_order_seq_cst);
    if (found) continue;
    helper.sleeping.store(true, std::memory_order_seq_cst);
    // The owner wakes a sleeping helper after it publishes; a job published
    // before the flag was seen is found here.
    if (!more()) helper.wake.wait(seen, std::memory_order_seq_cst);
    helper.sleeping.store(false, std::memory_order_relaxed);
  }
}

void DoneFlag::set() {
  value_.store(1, std::memory_order_seq_cst);
  if (waiting_.load(std::memory_order_seq_cst)) value_.notify_all();
}

void DoneFlag::wait() {
  if (look_a_while([this] { return is_set(); })) return;
  waiting_.store(true, std::memory_order_seq_cst);
  while (value_.load(std::memory_order_seq_cst) == 0) value_.wait(0, std::memory_order_seq_cst);
  waiting_.store(false, std::memory_order_relaxed);
}

// Threads runnable on the machine now, this one among them (the
// procs_running line of /proc/stat); 0 when it cannot be read.
int running_threads() {
  std::ifstream stat("/proc/stat");
  std::string word;
  while (stat >> word) {
    if (word == "procs_running") {
      int running = 0;
      if (stat >> running) return running;
      return 0;
    }
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

int machine_threads(int running_here) {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  int count = 0;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) count = CPU_COUNT(&cores);
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  // The cores that other work keeps busy now are left to it: a thread
  // that has to share a core holds up every sampling emitted after its
  // own.
  const int elsewhere = std::max(0, running_threads() - running_here);
  return std::clamp(std::min(count - 1, count - elsewhere), 1, kMostThreads);
}

int chosen_threads() {
  const char* text = std::getenv("WORKBENCH_THREADS");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end != text && *end == '\0' && value >= 1 && value <= kMostThreads)
    return static_cast<int>(value);
  return 0;
}

int WorkerPool::threads_for(std::uint64_t units, std::uint64_t per_thread) const {
  if (const int chosen = chosen_threads()) return chosen;
  const std::uint64_t worth = per_thread == 0 ? units : units / per_thread;
  if (worth < 2) return 1;
  int awake = 1;  // the caller
  for (const std::unique_ptr<Helper>& helper : helpers_)
    if (!helper->sleeping.load(std::memory_order_relaxed)) ++awake;
  return static_cast<int>(
      std::clamp<std::uint64_t>(worth, 1, static_cast<std::uint64_t>(machine_threads(awake))));
}

}  // namespace wb
