#include "run/parallel_samplings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "console/console.h"
#include "data/sources.h"
#include "machine/memory_bound.h"
#include "machine/worker_pool.h"
#include "records/rounding.h"
#include "records/sampling_context.h"
#include "records/state.h"
#include "run/sampling_loop.h"
#include "simulation/distribution_catalogue.h"
#include "simulation/handed_uniforms.h"
#include "simulation/simulation.h"
#include "statistics/statistic_catalogue.h"

namespace wb {

namespace {

// What the threads' records and the samplings in flight may take beside
// the pass's own records: half for each.
constexpr std::uint64_t kMemoryBudget = std::uint64_t{8} << 20;
// A job is about this many values of work, so that handing it over costs
// little beside computing it; at small N that is many samplings.
constexpr std::int64_t kValuesPerJob = 8192;
// Jobs made ready ahead of the one emitted next, per computing thread: a
// thread finishing one finds the next waiting.
constexpr std::int64_t kJobsAheadPerThread = 3;
// The machine's threads, when WORKBENCH_THREADS does not choose, are started
// only as many as have this many values of the pass each: fewer cost more in
// handing their output over than they save, so a small pass runs on one
// thread as it always did.
constexpr std::uint64_t kValuesPerDefaultThread = 1 << 16;
// The threads a stepper one draw at a time (13.6 ns a draw on the main
// thread) keeps busy, when WORKBENCH_THREADS does not choose: W at
// 1000 x 1000 and 1000 x 10000 gains nothing beyond 4 to 7, and more
// threads only cost CPU time.
constexpr int kThreadsOneStepperFeeds = 6;

bool whole_from_one(float n) { return n >= 1 && n < 0x1p53f && n == std::floor(n); }

// What a job brings the samplings it holds; the one seam where a way of
// drawing a pass's samples in parallel comes in.
enum class JobInput {
  // A copy of the generator where the job's first sampling starts; the
  // pass's generator skips ahead over the job's draws (a generator that
  // skips in a few steps, for distributions whose draws are known).
  generator_copy,
  // The uniforms the pass's generator drew for the job, in order (a
  // generator stepped one draw at a time: it is stepped once, on the main
  // thread, and the job does not step a copy again).
  stepped_uniforms,
  // A copy of the generator that puts itself at each sampling's own stream
  // (the long stream): nothing is stepped in order, for every
  // distribution; the pass's generator goes on from each copy handed back.
  independent_stream,
  // Each sampling's values: read from the source file, copied from the
  // previous pass's results, or drawn on the main thread (distributions
  // whose draws are not known before they are drawn).
  values,
};

// How a pass's loop runs on several threads.
struct Plan {
  std::int64_t samplings = 0;  // M
  float first_size = 0;        // N of sampling 1
  float later_size = 0;        // N of samplings 2..M, as a statistic that changes N leaves it
  int source = 0;
  bool analysed = false;
  JobInput input = JobInput::values;
  int threads = 1;  // computing threads, the main one among them
  std::int64_t job_samplings = 1;
  std::int64_t window = 1;  // samplings made ready and not yet emitted, at most
  std::int64_t slots = 1;   // jobs made ready and not yet emitted, at most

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

JobInput input_for(const State& state, const PassSettings& settings, const Plan& plan) {
  if (plan.source == kSimulationSource && state.uniform->streams_per_sampling() &&
      state.uniform->clone())
    return JobInput::independent_stream;
  if (plan.source != kSimulationSource || !uniforms_per_sample(settings, plan.values_of(1)) ||
      !uniforms_per_sample(settings, plan.values_of(2)))
    return JobInput::values;
  if (state.uniform->skips_ahead() && state.uniform->clone()) return JobInput::generator_copy;
  return JobInput::stepped_uniforms;
}

// The most a sampling in flight holds of its input.
std::uint64_t input_bytes(const PassSettings& settings, const Plan& plan) {
  const auto values = static_cast<std::uint64_t>(plan.values_of(1));
  switch (plan.input) {
    case JobInput::generator_copy:
    case JobInput::independent_stream:
      return 0;  // one copy a job, small
    case JobInput::stepped_uniforms:
      return saturating_product(*uniforms_per_sample(settings, plan.values_of(1)), sizeof(double));
    case JobInput::values:
      break;
  }
  return saturating_product(values, sizeof(float));
}

// `by_default`: the count is the machine's, not WORKBENCH_THREADS's.
std::optional<Plan> plan_for(const State& state, bool analysed, int threads,
                             bool by_default = false) {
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

  plan.input = input_for(state, settings, plan);

  // The main thread computes on the pass's own records; every other thread
  // on records of its own.
  const std::int64_t values = plan.values_of(1);
  const std::uint64_t per_thread = SamplingRecords::most_bytes(values);
  const std::uint64_t threads_fitting = 1 + kMemoryBudget / 2 / per_thread;
  plan.threads = static_cast<int>(
      std::min<std::uint64_t>({static_cast<std::uint64_t>(threads), threads_fitting,
                               static_cast<std::uint64_t>(plan.samplings)}));
  if (plan.threads < 2) return std::nullopt;

  // A sampling in flight: its input and its outcome.
  const std::uint64_t outcome =
      SamplingOutcome::most_bytes(values, positions, echoes_samples(state.options));
  const auto window_for = [&](const Plan& p) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(
        kMemoryBudget / 2 / saturating_add(outcome, input_bytes(settings, p)),
        static_cast<std::uint64_t>(p.samplings)));
  };
  plan.window = window_for(plan);
  // Where a job's uniforms would hold too few samplings in flight to keep
  // the threads busy (large samples), a copy of the generator steps them
  // again instead.
  if (plan.input == JobInput::stepped_uniforms && plan.window < 2 * plan.threads &&
      state.uniform->clone()) {
    plan.input = JobInput::generator_copy;
    plan.window = window_for(plan);
  }
  if (plan.input == JobInput::stepped_uniforms && by_default)
    plan.threads = std::min(plan.threads, kThreadsOneStepperFeeds);
  if (plan.window < 2) return std::nullopt;
  const std::int64_t jobs_ahead = kJobsAheadPerThread * plan.threads;
  plan.job_samplings =
      std::clamp<std::int64_t>(kValuesPerJob / std::max<std::int64_t>(1, values), 1,
                               std::max<std::int64_t>(1, plan.window / jobs_ahead));
  // Inputs further ahead than a few jobs a thread keep nobody busier.
  plan.window = std::min(plan.window, jobs_ahead * plan.job_samplings);
  plan.slots = std::max<std::int64_t>(2, plan.window / plan.job_samplings + 1);
  return plan;
}

// Consecutive samplings first..last, with their input, and once computed
// their outcomes. A slot of the ring of jobs in flight, used again and
// again with the room it took; of its own cache lines, as the threads
// computing its neighbours write theirs.
struct alignas(64) Job {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::unique_ptr<UniformSource> generator;  // JobInput::generator_copy, independent_stream
  std::vector<double> uniforms;              // JobInput::stepped_uniforms
  std::vector<float> values;                 // JobInput::values: each sampling's in turn
  std::vector<SamplingOutcome> outcomes;     // one a sampling
  const SamplingRecords* computed_on = nullptr;
  DoneFlag done;
};

// A job's samples for the samplings it holds, in turn.
class JobSamples final : public SampleSource {
 public:
  JobSamples(const Job& job, const Plan& plan) : job_(job), plan_(plan) {}
  void acquire(const SamplingContext& context, SampleChange& sample, std::int64_t values,
               std::int64_t sampling) override {
    if (plan_.input != JobInput::values) {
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

// A computing thread's records: the pass's own for the main thread, its
// own for every other.
class Worker {
 public:
  Worker(const PassSettings& settings, const PassStatistics* statistics, const Plan& plan,
         SamplingRecords& records)
      : settings_(settings), statistics_(statistics), plan_(plan), records_(records) {}
  Worker(const PassSettings& settings, const PassStatistics* statistics, const Plan& plan)
      : settings_(settings),
        statistics_(statistics),
        plan_(plan),
        own_(std::make_unique<SamplingRecords>(settings.edition.precision)),
        records_(*own_) {}

  // Computes the job's samplings, each from the sample size the samplings
  // before it leave; one that fails stops the job there.
  void compute(Job& job) {
    UniformSource* uniform = job.generator.get();
    if (plan_.input == JobInput::stepped_uniforms) {
      handed_.hand_over(job.uniforms);
      uniform = &handed_;
    }
    const SamplingContext context(settings_, records_, uniform);
    JobSamples samples(job, plan_);
    job.outcomes.resize(static_cast<std::size_t>(job.last - job.first + 1));
    job.computed_on = &records_;
    for (std::int64_t j = job.first; j <= job.last; ++j) {
      SamplingOutcome& outcome = job.outcomes[static_cast<std::size_t>(j - job.first)];
      context.change_sample().set_sample_size(plan_.size_of(j));
      compute_sampling(context, j, samples, statistics_, outcome);
      if (outcome.failure) break;
    }
  }

 private:
  const PassSettings& settings_;
  const PassStatistics* statistics_;  // null when the pass does not analyse
  const Plan& plan_;
  std::unique_ptr<SamplingRecords> own_;
  SamplingRecords& records_;
  HandedUniforms handed_;
};

// The loop of a pass on the run's pool. The main thread makes the jobs'
// inputs in sampling order into a ring of slots and publishes them; the
// pool's threads, and the main one when it has nothing else to do, take
// and compute them; the main thread emits them in sampling order.
class Engine final : public WorkerPool::Work {
 public:
  Engine(State& pass, const Plan& plan)
      : pass_(pass),
        plan_(plan),
        settings_(pass),
        statistics_(settings_),
        main_worker_(settings_, plan.analysed ? &statistics_ : nullptr, plan, pass.sampling),
        ring_(static_cast<std::size_t>(plan.slots)) {}

  void run() {
    // The memory source sets the flag in its first acquisition, before any
    // result of the pass is stored.
    if (plan_.source == kMemorySource) pass_.run.memory_flag = "n";
    PoolBatch batch(pass_.workers, *this, plan_.threads - 1);
    for (int k = 0; k < batch.helpers(); ++k)
      helper_workers_.push_back(
          std::make_unique<Worker>(settings_, plan_.analysed ? &statistics_ : nullptr, plan_));

    // Emitting comes first, so the screen and the status line keep pace;
    // then inputs, up to the window; then computing, or waiting.
    while (emitted_ < made_ || !inputs_ended()) {
      Job& front = slot(emitted_);
      if (emitted_ < made_ && front.done.is_set()) {
        emit(front);
        recycle(front);
        ++emitted_;
        continue;
      }
      if (!inputs_ended() && made_ - emitted_ < plan_.slots &&
          next_input_ - front_sampling() < plan_.window) {
        make_job(batch);
        continue;
      }
      if (emitted_ == made_) break;  // only a failure at next_input_ stops the inputs there
      // A job for the main thread, when the helpers have one each beside it:
      // one left without, while this thread computes, would idle until it
      // can make the next.
      if (const std::int64_t job = batch.untaken() > batch.helpers() ? batch.take() : -1;
          job >= 0) {
        compute(job, 0);
        continue;
      }
      // The job holding the last sampling is computed on the pass's own
      // records once every other job is taken, so the pass's records are
      // those the last sampling leaves.
      if (last_job_ >= 0 && !last_taken_) {
        last_taken_ = true;
        compute(last_job_, 0);
        continue;
      }
      front.done.wait();
    }
    if (next_input_ <= plan_.samplings) {
      pass_.console.sampling_progress(next_input_, plan_.samplings);
      if (fault_) pass_.console.fatal_error(fault_->message, fault_->site);
      if (failure_) std::rethrow_exception(failure_);
      throw std::logic_error("samplings without input");
    }
    pass_.console.sampling_ended();
    keep_first_tail();
  }

  void compute(std::int64_t job, int thread) override {
    Job& computing = slot(job);
    Worker& worker =
        thread == 0 ? main_worker_ : *helper_workers_[static_cast<std::size_t>(thread - 1)];
    worker.compute(computing);
    computing.done.set();
  }

 private:
  Job& slot(std::int64_t job) { return ring_[static_cast<std::size_t>(job % plan_.slots)]; }
  bool inputs_ended() const { return failed_ || next_input_ > plan_.samplings; }
  // The first sampling not yet emitted.
  std::int64_t front_sampling() { return emitted_ < made_ ? slot(emitted_).first : next_input_; }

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
    if (plan_.input == JobInput::independent_stream) pass_.uniform->continue_from(*job.generator);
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

  // The input of the next samplings, on the main thread, in order, into the
  // next slot; published unless it holds the last sampling. A failure
  // meeting sampling j (a file fault, kept for its place) ends the inputs
  // before it.
  void make_job(PoolBatch& batch) {
    Job& job = slot(made_);
    job.first = next_input_;
    const std::int64_t last = std::min(plan_.samplings, next_input_ + plan_.job_samplings - 1);
    job.last = job.first - 1;
    switch (plan_.input) {
      case JobInput::generator_copy: {
        job.generator = pass_.uniform->clone();
        // The pass's generator moves on over each sampling's draws as
        // drawing them would.
        for (std::int64_t j = job.first; j <= last; ++j) {
          pass_.uniform->sampling_starts(j);
          pass_.uniform->skip(*uniforms_per_sample(settings_, plan_.values_of(j)));
        }
        job.last = last;
        break;
      }
      case JobInput::independent_stream:
        job.generator = pass_.uniform->clone();
        job.last = last;
        break;
      case JobInput::stepped_uniforms: {
        std::uint64_t draws = 0;
        for (std::int64_t j = job.first; j <= last; ++j)
          draws = saturating_add(draws, *uniforms_per_sample(settings_, plan_.values_of(j)));
        job.uniforms.resize(static_cast<std::size_t>(draws));
        // Drawn by the pass's generator, each sampling's part as drawing
        // it would.
        std::span<double> rest(job.uniforms);
        for (std::int64_t j = job.first; j <= last; ++j) {
          const auto part =
              static_cast<std::size_t>(*uniforms_per_sample(settings_, plan_.values_of(j)));
          pass_.uniform->sampling_starts(j);
          pass_.uniform->draw_uniforms(rest.first(part));
          rest = rest.subspan(part);
        }
        job.last = last;
        break;
      }
      case JobInput::values:
        for (std::int64_t j = job.first; j <= last; ++j) {
          try {
            add_values(job, j);
          } catch (const DeferredFault& fault) {
            fault_ = fault;
            failed_ = true;
            break;
          } catch (...) {
            failure_ = std::current_exception();
            failed_ = true;
            break;
          }
          job.last = j;
        }
        break;
    }
    next_input_ = job.last + 1;
    if (job.last < job.first) return;
    if (job.last == plan_.samplings) {
      last_job_ = made_;
    } else {
      batch.publish(made_ + 1);
    }
    ++made_;
  }

  // An emitted job's slot keeps the room its outcomes and input took:
  // giving it back and asking again would make the system unmap and map
  // it, stopping every thread a moment.
  void recycle(Job& job) {
    job.generator.reset();
    job.uniforms.clear();
    job.values.clear();
    job.computed_on = nullptr;
    job.done.reset();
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
  const PassStatistics statistics_;
  Worker main_worker_;
  std::vector<std::unique_ptr<Worker>> helper_workers_;  // one for each helper taking part
  std::vector<Job> ring_;

  // The main thread's alone.
  std::int64_t made_ = 0;     // jobs made (their inputs)
  std::int64_t emitted_ = 0;  // jobs emitted
  std::int64_t next_input_ = 1;
  std::int64_t last_job_ = -1;  // the job holding the last sampling, once made
  bool last_taken_ = false;
  bool failed_ = false;
  std::optional<DeferredFault> fault_;
  std::exception_ptr failure_;
  const SamplingRecords* first_sampling_records_ = nullptr;
};

}  // namespace

int parallel_threads(const State& state, bool analysed, int threads) {
  const std::optional<Plan> plan = plan_for(state, analysed, threads);
  return plan ? plan->threads : 0;
}

bool run_samplings_in_parallel(State& state, bool analysed) {
  const auto values = saturating_product(
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, loop_turns(state.run.sampling_count))),
      static_cast<std::uint64_t>(
          std::max<std::int64_t>(0, loop_turns(state.sample().sample_size()))));
  const int threads = state.workers.threads_for(values, kValuesPerDefaultThread);
  const std::optional<Plan> plan = plan_for(state, analysed, threads, chosen_threads() == 0);
  if (!plan) return false;
  Engine engine(state, *plan);
  engine.run();
  return true;
}

}  // namespace wb
