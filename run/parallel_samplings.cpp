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
#include <system_error>
#include <thread>
#include <vector>

#include "console/console.h"
#include "data/sources.h"
#include "machine/memory_bound.h"
#include "records/rounding.h"
#include "records/sampling_context.h"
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

bool whole_from_one(float n) { return n >= 1 && n < 0x1p53f && n == std::floor(n); }

// How a pass's loop runs on several threads.
struct Plan {
  std::int64_t samplings = 0;  // M
  float first_size = 0;        // N of sampling 1
  float later_size = 0;        // N of samplings 2..M, as a statistic that changes N leaves it
  int source = 0;
  bool analysed = false;
  // Simulation whose draws are known in advance, or whose samplings draw
  // streams of their own: a job is a copy of the generator where it starts.
  bool from_generator_copy = false;
  // The samplings' own streams: the pass's generator steps over none.
  bool streams_per_sampling = false;
  int threads = 1;  // computing threads, the main one among them
  std::int64_t job_samplings = 1;
  std::int64_t window = 1;  // samplings made ready and not yet emitted, at most

  float size_of(std::int64_t sampling) const { return sampling == 1 ? first_size : later_size; }
  std::int64_t values_of(std::int64_t sampling) const { return loop_turns(size_of(sampling)); }
};

// Whether every sample size the pass meets reads only the values acquired
// for its sampling (what lies beyond them carries over from sampling to
// sampling), and with it the N the samplings after the first start from. A
// statistic that changes N says to what in its catalogue row.
bool sizes_read_acquired_values(const State& state, std::int64_t positions, Plan& plan) {
  plan.first_size = plan.later_size = state.sample().sample_size();
  if (!whole_from_one(plan.first_size)) return false;
  std::vector<float> sizes;
  for (std::int64_t i = 1; i <= positions; ++i) {
    const StatisticRow* row = statistic_row(menu_code(state.choices.at(i)));
    if (row == nullptr || row->sets_sample_size == nullptr) continue;
    const SampleSizes set = row->sets_sample_size(state.inference);
    sizes.insert(sizes.end(), set.begin(), set.end());
    plan.later_size = set.back();
  }
  if (!whole_from_one(plan.later_size) || plan.later_size > plan.first_size) return false;
  return std::ranges::all_of(sizes, [&](float n) { return n <= plan.later_size || n < 1; });
}

std::optional<Plan> plan_for(const State& state, bool analysed, int threads) {
  Plan plan;
  plan.analysed = analysed;
  plan.samplings = loop_turns(state.run.sampling_count);
  plan.source = menu_code(state.run.source_kind);
  if (threads < 2 || plan.samplings < 2) return std::nullopt;
  if (plan.source != kFileSource && plan.source != kSimulationSource &&
      plan.source != kMemorySource)
    return std::nullopt;
  const PassSettings settings(state);
  if (plan.source == kSimulationSource &&
      (state.uniform == nullptr || !has_distribution(sample_request(settings).code)))
    return std::nullopt;

  const std::int64_t positions = analysed ? loop_turns(state.run.choice_count) : 0;
  for (std::int64_t i = 1; i <= positions; ++i) {
    const StatisticRow* row = statistic_row(menu_code(state.choices.at(i)));
    if (row != nullptr && row->asks_in_loop) return std::nullopt;
  }
  if (!sizes_read_acquired_values(state, positions, plan)) return std::nullopt;

  // Out-of-memory checks meet what one thread meets only where no process
  // limit counts the threads.
  const MemoryLimits limits = read_memory_limits();
  if (limits.address_space != MemoryLimits::kNone || limits.data != MemoryLimits::kNone)
    return std::nullopt;

  plan.streams_per_sampling =
      plan.source == kSimulationSource && state.uniform->streams_per_sampling();
  plan.from_generator_copy = plan.source == kSimulationSource && state.uniform->clone() &&
                             (plan.streams_per_sampling ||
                              (uniforms_per_sample(settings, plan.values_of(1)) &&
                               uniforms_per_sample(settings, plan.values_of(2))));

  // The main thread computes on the pass's own records; every other thread
  // on records of its own.
  const std::int64_t values = plan.values_of(1);
  const std::uint64_t per_thread = SamplingRecords::most_bytes(values);
  const std::uint64_t threads_fitting = 1 + kMemoryBudget / 2 / per_thread;
  plan.threads = static_cast<int>(
      std::min<std::uint64_t>({static_cast<std::uint64_t>(threads), threads_fitting,
                               static_cast<std::uint64_t>(plan.samplings)}));
  if (plan.threads < 2) return std::nullopt;

  // A sampling in flight: its input, unless it is a generator copy, and its
  // outcome.
  std::uint64_t per_sampling =
      SamplingOutcome::most_bytes(values, positions, echoes_samples(state.options));
  if (!plan.from_generator_copy)
    per_sampling = saturating_add(
        per_sampling, saturating_product(static_cast<std::uint64_t>(values), sizeof(float)));
  plan.window = static_cast<std::int64_t>(std::min<std::uint64_t>(
      kMemoryBudget / 2 / per_sampling, static_cast<std::uint64_t>(plan.samplings)));
  if (plan.window < 2) return std::nullopt;
  plan.job_samplings =
      std::clamp<std::int64_t>(kValuesPerJob / std::max<std::int64_t>(1, values), 1,
                               std::max<std::int64_t>(1, plan.window / (4 * plan.threads)));
  // Inputs further ahead than a few jobs a thread keep nobody busier.
  plan.window = std::min(plan.window, kJobsAheadPerThread * plan.threads * plan.job_samplings);
  return plan;
}

// Consecutive samplings first..last, with their input, and once computed
// their outcomes.
struct Job {
  enum class Stage { waiting, taken, done };
  std::int64_t first = 0;
  std::int64_t last = 0;
  // Holds the pass's last sampling, so it is computed on the pass's own
  // records, by the main thread, after every other job has been taken.
  bool holds_last = false;
  std::unique_ptr<UniformSource> generator;  // where sampling `first` starts drawing
  std::vector<float> values;                 // or each sampling's values in turn
  std::vector<SamplingOutcome> outcomes;     // one a sampling
  const SamplingRecords* computed_on = nullptr;
  Stage stage = Stage::waiting;
};

// A job's values for the samplings it holds, in turn.
class JobValues final : public SampleSource {
 public:
  JobValues(const Job& job, const Plan& plan) : job_(job), plan_(plan) {}
  void acquire(const SamplingContext& context, SampleChange& sample, std::int64_t values,
               std::int64_t sampling) override {
    if (plan_.from_generator_copy) {
      generate_sample(context, sampling);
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

// The hand-over of jobs between the main thread, which makes them in
// sampling order and emits them in that order, and the threads that
// compute them.
class JobQueue {
 public:
  // The main thread's.
  void push(std::unique_ptr<Job> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    work_ready_.notify_one();
  }
  bool empty() {
    std::lock_guard lock(mutex_);
    return jobs_.empty();
  }
  // The next job in sampling order once it is computed, else null.
  std::unique_ptr<Job> pop_done_front() {
    std::lock_guard lock(mutex_);
    if (jobs_.empty() || jobs_.front()->stage != Job::Stage::done) return nullptr;
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }
  void wait_front_done() {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock,
                   [&] { return !jobs_.empty() && jobs_.front()->stage == Job::Stage::done; });
  }
  // A waiting job for the main thread to compute, null when there is none:
  // the one holding the last sampling once no other waits.
  Job* take_for_main() {
    std::lock_guard lock(mutex_);
    if (Job* job = take_waiting()) return job;
    for (std::unique_ptr<Job>& job : jobs_) {
      if (job->holds_last && job->stage == Job::Stage::waiting) {
        job->stage = Job::Stage::taken;
        return job.get();
      }
    }
    return nullptr;
  }

  // A computing thread's: the next job to compute, once one waits; null
  // once the queue closes.
  Job* wait_and_take() {
    std::unique_lock lock(mutex_);
    Job* job = nullptr;
    work_ready_.wait(lock, [&] { return closed_ || (job = take_waiting()) != nullptr; });
    return closed_ ? nullptr : job;
  }
  void finish(Job& job) {
    {
      std::lock_guard lock(mutex_);
      job.stage = Job::Stage::done;
    }
    job_done_.notify_all();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    work_ready_.notify_all();
  }

 private:
  // With the lock held: the first waiting job but the one holding the last
  // sampling.
  Job* take_waiting() {
    for (std::unique_ptr<Job>& job : jobs_) {
      if (job->stage == Job::Stage::waiting && !job->holds_last) {
        job->stage = Job::Stage::taken;
        return job.get();
      }
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::deque<std::unique_ptr<Job>> jobs_;  // from the next to emit on
  bool closed_ = false;
};

// A computing thread's records: the pass's own for the main thread, its
// own for every other.
class Worker {
 public:
  Worker(const PassSettings& settings, const Plan& plan, SamplingRecords& records)
      : settings_(settings), plan_(plan), records_(records) {}
  Worker(const PassSettings& settings, const Plan& plan)
      : settings_(settings),
        plan_(plan),
        own_(std::make_unique<SamplingRecords>(settings.edition.precision)),
        records_(*own_) {}

  // Computes the job's samplings, each from the sample size the samplings
  // before it leave; one that fails stops the job there.
  void compute(Job& job) {
    const SamplingContext context(settings_, records_, job.generator.get());
    JobValues values(job, plan_);
    job.outcomes.resize(static_cast<std::size_t>(job.last - job.first + 1));
    job.computed_on = &records_;
    for (std::int64_t j = job.first; j <= job.last; ++j) {
      SamplingOutcome& outcome = job.outcomes[static_cast<std::size_t>(j - job.first)];
      context.change_sample().set_sample_size(plan_.size_of(j));
      compute_sampling(context, j, values, plan_.analysed, outcome);
      if (outcome.failure) break;
    }
  }

  const SamplingRecords& records() const { return records_; }

 private:
  const PassSettings& settings_;
  const Plan& plan_;
  std::unique_ptr<SamplingRecords> own_;
  SamplingRecords& records_;
};

class Engine {
 public:
  Engine(State& pass, const Plan& plan)
      : pass_(pass), plan_(plan), settings_(pass), main_worker_(settings_, plan, pass.sampling) {}
  ~Engine() {
    queue_.close();
    threads_.clear();  // joins
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void run() {
    // The memory source sets the flag in its first acquisition, before any
    // result of the pass is stored.
    if (plan_.source == kMemorySource) pass_.run.memory_flag = "n";
    start_threads();

    std::int64_t next_emit = 1;
    // Emitting comes first, so the screen and the status line keep pace;
    // then inputs, up to the window; then computing, or waiting.
    while (next_emit <= plan_.samplings) {
      if (std::unique_ptr<Job> job = queue_.pop_done_front()) {
        emit(*job);
        next_emit = job->last + 1;
        recycle(std::move(job));
        continue;
      }
      if (!failed_at_ && next_input_ <= plan_.samplings && next_input_ - next_emit < plan_.window) {
        make_job();
        continue;
      }
      if (queue_.empty()) {
        // Only a failure at sampling next_emit stops the inputs there.
        pass_.console.sampling_progress(next_emit, plan_.samplings);
        if (fault_) pass_.console.fatal_error(fault_->message, fault_->site);
        if (failure_) std::rethrow_exception(failure_);
        throw std::logic_error("samplings without input");
      }
      if (Job* job = queue_.take_for_main()) {
        main_worker_.compute(*job);
        queue_.finish(*job);
        continue;
      }
      queue_.wait_front_done();
    }
    pass_.console.sampling_ended();
    keep_first_tail();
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
      for (int k = 1; k < plan_.threads; ++k) {
        workers_.push_back(std::make_unique<Worker>(settings_, plan_));
        threads_.emplace_back([this, worker = workers_.back().get()] {
          while (Job* job = queue_.wait_and_take()) {
            worker->compute(*job);
            queue_.finish(*job);
          }
        });
      }
    } catch (const std::system_error&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  // The job's samplings on the pass's console and result matrix, in order.
  void emit(const Job& job) {
    if (job.first == 1) first_sampling_records_ = job.computed_on;
    for (std::int64_t j = job.first; j <= job.last; ++j) {
      pass_.console.sampling_progress(j, plan_.samplings);
      // The source file closes where its last values were read, before
      // they are echoed: its descriptor is in use until then.
      if (plan_.source == kFileSource) close_source_after(pass_, j);
      emit_sampling(pass_, job.outcomes[static_cast<std::size_t>(j - job.first)]);
    }
    if (plan_.streams_per_sampling) pass_.uniform->continue_from(*job.generator);
  }

  // When the samplings after the first start from a smaller N, positions
  // beyond it keep what sampling 1 left there, as on one thread. Every
  // thread is idle now.
  void keep_first_tail() {
    if (plan_.later_size >= plan_.first_size || first_sampling_records_ == &pass_.sampling ||
        first_sampling_records_ == nullptr)
      return;
    const SampleBuffer& first = first_sampling_records_->sample;
    SampleChange change = pass_.change_sample();
    float* x = change.positions_through(plan_.values_of(1));
    for (std::int64_t p = plan_.values_of(2) + 1; p <= plan_.values_of(1); ++p) x[p] = first.get(p);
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
      // drawing them would, unless each has a stream of its own.
      for (std::int64_t j = job->first; j <= last && !plan_.streams_per_sampling; ++j) {
        pass_.uniform->sampling_starts(j);
        pass_.uniform->skip(*uniforms_per_sample(settings_, plan_.values_of(j)));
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
    job->holds_last = job->last == plan_.samplings;
    queue_.push(std::move(job));
  }

  // Jobs emitted are used again, with the room their outcomes and values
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
    job->holds_last = false;
    job->computed_on = nullptr;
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
        pass_.uniform->fill_sample(sample_request(settings_),
                                   std::span<float>(into, static_cast<std::size_t>(values)));
        return;
    }
  }

  State& pass_;
  const Plan& plan_;
  const PassSettings settings_;
  Worker main_worker_;
  JobQueue queue_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::jthread> threads_;  // joined before the workers go

  // The main thread's alone.
  std::vector<std::unique_ptr<Job>> spare_;
  std::int64_t next_input_ = 1;
  std::int64_t failed_at_ = 0;
  std::optional<DeferredFault> fault_;
  std::exception_ptr failure_;
  const SamplingRecords* first_sampling_records_ = nullptr;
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
