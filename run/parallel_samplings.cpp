#include "run/parallel_samplings.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/output_record.h"
#include "data/sources.h"
#include "machine/memory_bound.h"
#include "records/rounding.h"
#include "records/state.h"
#include "run/sampling_loop.h"
#include "simulation/distribution_catalogue.h"
#include "simulation/simulation.h"
#include "statistics/statistic_catalogue.h"

namespace wb {

namespace {

constexpr int kMostThreads = 1024;
// What the threads' records and the samplings in flight may take beside
// the pass's own records: half for each.
constexpr std::uint64_t kMemoryBudget = std::uint64_t{8} << 20;
// A job is about this many values of work, so that handing it over costs
// little beside computing it.
constexpr std::int64_t kValuesPerJob = 8192;
constexpr std::int64_t kJobsAheadPerThread = 4;
// The machine's threads, when WORKBENCH_THREADS does not choose, are started
// only as many as have this many values of the pass each: fewer cost more in
// starting them and handing their output over than they save, so a small
// pass runs on one thread as it always did.
constexpr std::uint64_t kValuesPerDefaultThread = 1 << 16;
// Bytes a thread's records take per value (sample, sort keys, copies, the
// quicksort's pending ranges) and in all beside them.
constexpr std::uint64_t kThreadBytesPerValue = 24;
constexpr std::uint64_t kThreadBytes = 64 << 10;
// Bytes a recorded statement, a result line's text and an echoed value's
// line take, at most.
constexpr std::uint64_t kStatementBytes = 64;
constexpr std::uint64_t kResultLineBytes = 64;
constexpr std::uint64_t kEchoLineBytes = 16;

bool whole_from_one(float n) { return n >= 1 && n < 0x1p53f && n == std::floor(n); }

// How a pass's loop runs on several threads.
struct Plan {
  std::int64_t samplings = 0;  // M
  float first_size = 0;        // N of sampling 1
  float later_size = 0;        // N of samplings 2..M: N1 + N2 after an F-ratio
  int source = 0;
  bool analysed = false;
  // Simulation whose draws are known in advance, or whose samplings draw
  // streams of their own: a job is a copy of the generator where it starts.
  bool from_generator_copy = false;
  // The samplings' own streams: the pass's generator steps over none.
  bool streams_per_sampling = false;
  int threads = 1;  // computing threads, the main one among them
  std::int64_t job_samplings = 1;
  std::int64_t window = 1;  // samplings made ready and not yet replayed, at most

  float size_of(std::int64_t sampling) const { return sampling == 1 ? first_size : later_size; }
  std::int64_t values_of(std::int64_t sampling) const { return loop_turns(size_of(sampling)); }
};

std::optional<Plan> plan_for(const State& state, bool analysed, int threads) {
  Plan plan;
  plan.analysed = analysed;
  plan.samplings = loop_turns(state.run.sampling_count);
  plan.source = menu_code(state.run.source_kind);
  if (threads < 2 || plan.samplings < 2) return std::nullopt;
  if (plan.source != kFileSource && plan.source != kSimulationSource &&
      plan.source != kMemorySource)
    return std::nullopt;
  if (plan.source == kSimulationSource &&
      (state.uniform == nullptr || !has_distribution(menu_code(state.distribution.distribution_code))))
    return std::nullopt;

  // Every sample size the pass meets reads only values acquired for its
  // sampling: what lies beyond them carries over from sampling to sampling.
  plan.first_size = plan.later_size = state.sample().sample_size();
  if (!whole_from_one(plan.first_size)) return std::nullopt;
  const std::int64_t positions = analysed ? loop_turns(state.run.choice_count) : 0;
  for (std::int64_t i = 1; i <= positions; ++i) {
    const int code = menu_code(state.choices.at(i));
    if (code == kHistogramCode) return std::nullopt;
    if (code == kFRatioCode) {
      const float n1 = state.inference.numerator_size;
      const float n2 = state.inference.denominator_size;
      plan.later_size = static_cast<float>(static_cast<long double>(n2) + n1);
      if (!whole_from_one(plan.later_size) || plan.later_size > plan.first_size)
        return std::nullopt;
      if (!(n2 <= plan.later_size || n2 < 1)) return std::nullopt;
    }
  }
  // A result's matrix store, and its line's statements and text on the
  // screen and the printer.
  int result_lines = 0;
  for (int option : {option::kOutputToMonitor, option::kOutputToPrinter})
    result_lines += state.options.on(option) ? 1 : 0;
  const std::uint64_t per_result =
      2 * kStatementBytes +
      static_cast<std::uint64_t>(result_lines) * (4 * kStatementBytes + kResultLineBytes);
  const std::uint64_t result_bytes =
      saturating_product(static_cast<std::uint64_t>(positions), per_result);

  // Out-of-memory checks meet what one thread meets only where no process
  // limit counts the threads.
  const MemoryLimits limits = read_memory_limits();
  if (limits.address_space != MemoryLimits::kNone || limits.data != MemoryLimits::kNone)
    return std::nullopt;

  plan.streams_per_sampling =
      plan.source == kSimulationSource && state.uniform->streams_per_sampling();
  plan.from_generator_copy = plan.source == kSimulationSource && state.uniform->clone() &&
                             (plan.streams_per_sampling ||
                              (uniforms_per_sample(state, plan.values_of(1)) &&
                               uniforms_per_sample(state, plan.values_of(2))));

  const auto values = static_cast<std::uint64_t>(plan.values_of(1));
  const std::uint64_t per_thread =
      saturating_add(kThreadBytes, saturating_product(values, kThreadBytesPerValue));
  const std::uint64_t threads_fitting = kMemoryBudget / 2 / per_thread;
  plan.threads = static_cast<int>(
      std::min<std::uint64_t>({static_cast<std::uint64_t>(threads), threads_fitting,
                               static_cast<std::uint64_t>(plan.samplings)}));
  if (plan.threads < 2) return std::nullopt;

  int echoes = 0;
  for (int option : {option::kInputToMonitor, option::kInputToPrinter, option::kInputToFile})
    echoes += state.options.on(option) ? 1 : 0;
  std::uint64_t per_sampling = result_bytes;
  per_sampling = saturating_add(
      per_sampling, saturating_product(values, kEchoLineBytes * static_cast<unsigned>(echoes)));
  if (!plan.from_generator_copy)
    per_sampling = saturating_add(per_sampling, saturating_product(values, sizeof(float)));
  per_sampling = std::max<std::uint64_t>(per_sampling, 1);
  plan.window = static_cast<std::int64_t>(std::min<std::uint64_t>(
      kMemoryBudget / 2 / per_sampling, static_cast<std::uint64_t>(plan.samplings)));
  if (plan.window < 2) return std::nullopt;
  plan.job_samplings =
      std::clamp<std::int64_t>(kValuesPerJob / std::max<std::int64_t>(1, plan.values_of(1)), 1,
                               std::max<std::int64_t>(1, plan.window / (4 * plan.threads)));
  // Inputs further ahead than a few jobs a thread keep nobody busier.
  plan.window = std::min(plan.window, kJobsAheadPerThread * plan.threads * plan.job_samplings);
  return plan;
}

// What the last sampling leaves in its records, for the pass's own.
struct LastSampling {
  explicit LastSampling(NumberKind precision) : results(precision) {}
  StatScratch scratch;
  ResultTable results;
  ScratchStamp mean, std_dev, median, hinge_width;
  std::size_t peak_pending = 0;
  std::vector<float> values;  // X(1..)
  float size = 0;
  std::uint64_t serial = 0;
};

// Consecutive samplings first..last, with their input, and once computed
// their records.
struct Job {
  enum class Stage { waiting, taken, done };
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::unique_ptr<UniformSource> generator;  // where sampling `first` starts drawing
  std::vector<float> values;                 // or each sampling's values in turn
  std::vector<OutputRecord> records;         // one a sampling
  Stage stage = Stage::waiting;
  // X(S+1..N) after sampling 1 when the F-ratio leaves N at S < N.
  std::vector<float> first_tail;
  std::unique_ptr<LastSampling> last_sampling;
};

// A job's values for the samplings it holds, in turn.
class JobValues final : public SampleSource {
 public:
  JobValues(const Job& job, const Plan& plan) : job_(job), plan_(plan) {}
  void acquire(State& state, SampleChange& sample, std::int64_t values,
               std::int64_t sampling) override {
    if (plan_.from_generator_copy) {
      generate_sample(state, sampling);
      return;
    }
    float* x = sample.positions_through(values);
    std::copy(job_.values.begin() + static_cast<std::ptrdiff_t>(used_),
              job_.values.begin() + static_cast<std::ptrdiff_t>(used_ + values), x + 1);
    used_ += values;
  }

 private:
  const Job& job_;
  const Plan& plan_;
  std::int64_t used_ = 0;
};

// A computing thread's own records and its recording console, set up from
// the pass's records at the loop's start.
class Worker {
 public:
  Worker(const State& pass, const Plan& plan)
      : console_(idle_), state_(pass.edition, console_), plan_(plan) {
    state_.run = pass.run;
    state_.options = pass.options;
    state_.choices = pass.choices;
    state_.inference = pass.inference;
    state_.distribution = pass.distribution;
    state_.rescale = pass.rescale;
    state_.sampling.scratch = pass.sampling.scratch;
    state_.sampling.results = pass.sampling.results;
  }

  // Computes the job's samplings; one that throws stops the job there, its
  // record ending with the exception.
  void compute(Job& job) {
    if (plan_.from_generator_copy) state_.uniform = std::move(job.generator);
    JobValues values(job, plan_);
    job.records.resize(static_cast<std::size_t>(job.last - job.first + 1));
    for (std::int64_t j = job.first; j <= job.last; ++j) {
      OutputRecord& record = job.records[static_cast<std::size_t>(j - job.first)];
      console_.record_into(record);
      state_.matrix.record_stores_into(&record);
      try {
        state_.change_sample().set_sample_size(plan_.size_of(j));
        compute_sampling(state_, j, values, plan_.analysed);
        if (j == 1 && plan_.later_size < plan_.first_size) keep_first_tail(job);
        if (j == plan_.samplings) keep_last_sampling(job);
      } catch (...) {
        record.stop(std::current_exception());
        break;
      }
    }
    console_.record_into(idle_);
    state_.matrix.record_stores_into(nullptr);
    if (plan_.from_generator_copy) job.generator = std::move(state_.uniform);
  }

 private:
  void keep_first_tail(Job& job) {
    const SampleBuffer& sample = state_.sample();
    for (std::int64_t p = plan_.values_of(2) + 1; p <= plan_.values_of(1); ++p)
      job.first_tail.push_back(sample.get(p));
  }
  void keep_last_sampling(Job& job) {
    const SamplingRecords& records = state_.sampling;
    auto last = std::make_unique<LastSampling>(records.results.kind());
    last->scratch = records.scratch;
    last->results = records.results;
    last->mean = records.workspace.mean;
    last->std_dev = records.workspace.std_dev;
    last->median = records.workspace.median;
    last->hinge_width = records.workspace.hinge_width;
    last->peak_pending = records.workspace.peak_pending;
    for (std::int64_t p = 1; p <= plan_.values_of(plan_.samplings); ++p)
      last->values.push_back(records.sample.get(p));
    last->size = records.sample.sample_size();
    last->serial = records.sample.serial();
    job.last_sampling = std::move(last);
  }

  OutputRecord idle_;
  Console console_;
  State state_;
  const Plan& plan_;
};

// The pass's records as the last sampling leaves them: X(1..) as it left
// them, and where the F-ratio made N smaller after sampling 1 the positions
// beyond as sampling 1 left them; its StatScratch and results; the stamps
// of what StatScratch describes, for the sample as it stands.
void adopt(State& pass, const Plan& plan, const LastSampling& last,
           const std::vector<float>& first_tail) {
  SamplingRecords& records = pass.sampling;
  {
    SampleChange change = pass.change_sample(SampleChange::Kind::new_sample);
    float* x = change.positions_through(plan.values_of(1));
    std::copy(first_tail.begin(), first_tail.end(), x + plan.values_of(2) + 1);
    std::copy(last.values.begin(), last.values.end(), x + 1);
    change.set_sample_size(last.size);
  }
  StatWorkspace& work = records.workspace;
  const auto rebased = [&](const ScratchStamp& stamp) {
    return stamp.sample_serial == last.serial && last.serial != 0
               ? ScratchStamp{records.sample.serial(), stamp.sample_size}
               : ScratchStamp{};
  };
  work.mean = rebased(last.mean);
  work.std_dev = rebased(last.std_dev);
  work.median = rebased(last.median);
  work.hinge_width = rebased(last.hinge_width);
  work.peak_pending = last.peak_pending;
  work.forget_kept_values();
  records.scratch = last.scratch;
  records.results = last.results;
}

class Engine {
 public:
  Engine(State& pass, const Plan& plan) : pass_(pass), plan_(plan) {}
  ~Engine() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    threads_.clear();  // joins
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void run() {
    // The memory source sets the flag in its first acquisition, before any
    // result of the pass is stored.
    if (plan_.source == kMemorySource) pass_.run.memory_flag = "n";
    for (int k = 0; k < plan_.threads; ++k)
      workers_.push_back(std::make_unique<Worker>(pass_, plan_));
    start_threads();

    Console& console = pass_.console;
    std::vector<float> first_tail;
    std::unique_ptr<LastSampling> last;
    std::int64_t next_replay = 1;
    // Replaying comes first, so the screen and the status line keep pace;
    // then inputs, up to the window; then computing, or waiting.
    while (next_replay <= plan_.samplings) {
      std::unique_lock lock(mutex_);
      const bool front_done = !jobs_.empty() && jobs_.front()->stage == Job::Stage::done;
      if (!front_done && !failed_at_ && next_input_ <= plan_.samplings &&
          next_input_ - next_replay < plan_.window) {
        lock.unlock();
        make_job();
        continue;
      }
      if (jobs_.empty()) {
        // Only a failure at sampling next_replay stops the inputs there.
        lock.unlock();
        console.sampling_progress(next_replay, plan_.samplings);
        if (fault_) console.fatal_error(fault_->message, fault_->site);
        if (failure_) std::rethrow_exception(failure_);
        throw std::logic_error("samplings without input");
      }
      Job& front = *jobs_.front();
      if (front.stage == Job::Stage::done) {
        std::unique_ptr<Job> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        for (std::int64_t j = job->first; j <= job->last; ++j) {
          console.sampling_progress(j, plan_.samplings);
          // The source file closes where its last values were read, before
          // they are echoed: its descriptor is in use until then.
          if (plan_.source == kFileSource) close_source_after(pass_, j);
          job->records[static_cast<std::size_t>(j - job->first)].replay(console, pass_.matrix);
        }
        if (plan_.streams_per_sampling) pass_.uniform->count_draws_of(*job->generator);
        if (!job->first_tail.empty()) first_tail = std::move(job->first_tail);
        if (job->last_sampling) last = std::move(job->last_sampling);
        next_replay = job->last + 1;
        recycle(std::move(job));
        continue;
      }
      if (Job* waiting = take_waiting()) {
        lock.unlock();
        workers_.front()->compute(*waiting);
        lock.lock();
        waiting->stage = Job::Stage::done;
        continue;
      }
      job_done_.wait(lock, [&] { return front.stage == Job::Stage::done; });
    }
    console.sampling_ended();
    if (last) adopt(pass_, plan_, *last, first_tail);
  }

 private:
  // The computing threads besides the main one, every signal blocked in
  // them (the mask is inherited), so the handlers run on the main thread.
  // Fewer threads, or none, when the system gives no more.
  void start_threads() {
    sigset_t all, previous;
    sigfillset(&all);
    // Faults of the thread itself still reach it.
    for (int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
      sigdelset(&all, own);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      for (std::size_t k = 1; k < workers_.size(); ++k) {
        Worker* worker = workers_[k].get();
        threads_.emplace_back([this, worker] { work(*worker); });
      }
    } catch (const std::system_error&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  void work(Worker& worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      Job* job = nullptr;
      work_ready_.wait(lock, [&] { return stopping_ || (job = take_waiting()) != nullptr; });
      if (stopping_) return;
      lock.unlock();
      worker.compute(*job);
      lock.lock();
      job->stage = Job::Stage::done;
      job_done_.notify_all();
    }
  }

  // With the lock held.
  Job* take_waiting() {
    for (std::unique_ptr<Job>& job : jobs_) {
      if (job->stage == Job::Stage::waiting) {
        job->stage = Job::Stage::taken;
        return job.get();
      }
    }
    return nullptr;
  }

  // The input of the next samplings, on the main thread, in order. A
  // failure meeting sampling j (a file fault, kept for its place) ends the
  // inputs before it.
  void make_job() {
    std::unique_ptr<Job> job = fresh_job();
    job->first = next_input_;
    const std::int64_t last = std::min(plan_.samplings, next_input_ + plan_.job_samplings - 1);
    job->last = job->first - 1;
    if (plan_.from_generator_copy) {
      job->generator = pass_.uniform->clone();
      // The pass's generator moves on over each sampling's draws as
      // drawing them would; over none when each has a stream of its own.
      for (std::int64_t j = job->first; j <= last && !plan_.streams_per_sampling; ++j) {
        pass_.uniform->sampling_starts(j);
        pass_.uniform->skip(*uniforms_per_sample(pass_, plan_.values_of(j)));
      }
      job->last = last;
    } else {
      for (std::int64_t j = job->first; j <= last; ++j) {
        try {
          add_values(*job, j);
        } catch (const DeferredFault& fault) {
          fault_ = fault;
          failed_at_ = j;
          break;
        } catch (...) {
          failure_ = std::current_exception();
          failed_at_ = j;
          break;
        }
        job->last = j;
      }
    }
    next_input_ = job->last + 1;
    if (job->last < job->first) return;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    work_ready_.notify_one();
  }

  // Jobs replayed are used again, with the room their records and values
  // took: giving it back and asking again would make the system unmap and
  // map it, stopping every thread a moment.
  std::unique_ptr<Job> fresh_job() {
    if (spare_.empty()) return std::make_unique<Job>();
    std::unique_ptr<Job> job = std::move(spare_.back());
    spare_.pop_back();
    return job;
  }
  void recycle(std::unique_ptr<Job> job) {
    job->generator.reset();
    job->values.clear();
    job->first_tail.clear();
    job->last_sampling.reset();
    for (OutputRecord& record : job->records) record.clear();
    job->stage = Job::Stage::waiting;
    spare_.push_back(std::move(job));
  }

  void add_values(Job& job, std::int64_t sampling) {
    const std::int64_t values = plan_.values_of(sampling);
    const std::size_t start = job.values.size();
    job.values.resize(start + static_cast<std::size_t>(values));
    float* into = job.values.data() + start;
    switch (plan_.source) {
      case kFileSource: {
        Console& console = pass_.console;
        console.defer_faults(true);
        try {
          read_file_values(pass_, into, values);
        } catch (...) {
          console.defer_faults(false);
          throw;
        }
        console.defer_faults(false);
        return;
      }
      case kMemorySource:
        copy_memory_values(pass_, into, values, sampling);
        return;
      default:
        pass_.uniform->sampling_starts(sampling);
        pass_.uniform->fill_sample(sample_request(pass_),
                                   std::span<float>(into, static_cast<std::size_t>(values)));
        return;
    }
  }

  State& pass_;
  const Plan& plan_;
  std::vector<std::unique_ptr<Worker>> workers_;  // the first is the main thread's
  std::vector<std::jthread> threads_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::deque<std::unique_ptr<Job>> jobs_;  // from the next to replay on
  bool stopping_ = false;

  // The main thread's alone.
  std::vector<std::unique_ptr<Job>> spare_;
  std::int64_t next_input_ = 1;
  std::int64_t failed_at_ = 0;
  std::optional<DeferredFault> fault_;
  std::exception_ptr failure_;
};

std::optional<int> chosen_threads() {
  const char* text = std::getenv("WORKBENCH_THREADS");
  if (text == nullptr) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end != text && *end == '\0' && value >= 1 && value <= kMostThreads)
    return static_cast<int>(value);
  return std::nullopt;
}

int machine_threads() {
  const unsigned machine = std::thread::hardware_concurrency();
  return machine == 0 ? 1 : static_cast<int>(std::min<unsigned>(machine, kMostThreads));
}

}  // namespace

int sampling_threads() { return chosen_threads().value_or(machine_threads()); }

int threads_worth_starting(const State& state, int threads) {
  const auto values = saturating_product(
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, loop_turns(state.run.sampling_count))),
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, loop_turns(state.sample().sample_size()))));
  const std::uint64_t worth = values / kValuesPerDefaultThread;
  return static_cast<int>(std::clamp<std::uint64_t>(worth, 1, static_cast<std::uint64_t>(threads)));
}

int parallel_threads(const State& state, bool analysed, int threads) {
  const std::optional<Plan> plan = plan_for(state, analysed, threads);
  return plan ? plan->threads : 0;
}

bool run_samplings_in_parallel(State& state, bool analysed) {
  const std::optional<int> chosen = chosen_threads();
  const int threads = chosen ? *chosen : threads_worth_starting(state, machine_threads());
  const std::optional<Plan> plan = plan_for(state, analysed, threads);
  if (!plan) return false;
  Engine engine(state, *plan);
  engine.run();
  return true;
}

}  // namespace wb
