/*
 * Replays a list of answer lines against the questions the workbench would ask, to learn which
 * question each line answers and how many uniforms each simulation pass draws. walk_dialogue runs
 * walk_pass until an answer declines to continue; every question goes through Answers, which uses
 * up lines in order, and Held carries settings from one pass to the next. The questions must
 * therefore come in the program's own order, or every later line is matched to the wrong one.
 * RanOut and Lost end the walk from any depth and are caught in walk_dialogue.
 */
#include "study/dialogue_walk.h"

#include <array>
#include <string_view>

#include "console/screen.h"
#include "data/reexpression.h"
#include "machine/memory_bound.h"
#include "numbers/number_syntax.h"
#include "records/catalogue_rows.h"
#include "records/distribution_parameters.h"
#include "records/rounding.h"
#include "records/run_state.h"
#include "simulation/distribution_catalogue.h"
#include "statistics/statistic_catalogue.h"

namespace wb::study {

namespace {

// The answers run out at a question: the run ends there.
struct RanOut {
  // walk_dialogue compares this text with the continue question, so the wording there and in
  // walk_pass must stay identical.
  std::string question;
};

// A loop asks questions the walk cannot follow.
struct Lost {
  std::string why;
};

// The answers, read as the console reads them: a refused answer is asked
// again and takes the next line.
class Answers {
  // Parse returns a pair of accepted and value. A refused line is used up and still recorded under
  // the question, so several lines in a row may carry the same question.
  template <class Parse>
  auto ask(std::string_view question, Parse parse) {
    for (;;) {
      if (next_ >= lines_.size()) throw RanOut{std::string(question)};
      const AnswerLine& line = lines_[next_++];
      walk_.questions[line.line] = std::string(question);
      std::string_view text = line.text;
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      // The CR of a CR LF line end is gone by now; what lies beyond kLongestAnswer is dropped, so
      // parse never sees more characters than that.
      if (text.size() > kLongestAnswer) text = text.substr(0, kLongestAnswer);
      auto [accepted, value] = parse(text);
      if (accepted) return value;
    }
  }

 public:
  // Both arguments are kept as references, so the lines and the walk must outlive this object.
  Answers(const std::vector<AnswerLine>& lines, DialogueWalk& walk) : lines_(lines), walk_(walk) {}

  float single(std::string_view question) {
    return static_cast<float>(number(question, NumberKind::single));
  }
  double number(std::string_view question, NumberKind kind) {
    return ask(question, [kind](std::string_view text) {
      const NumberAnswer answer = parse_number_answer(text, kind);
      return std::pair{answer.status == AnswerStatus::accepted, answer.value};
    });
  }
  std::int16_t whole(std::string_view question) {
    return ask(question, [](std::string_view text) {
      const WholeAnswer answer = parse_whole_answer(text);
      return std::pair{answer.status == AnswerStatus::accepted, answer.value};
    });
  }
  std::string text(std::string_view question) {
    return ask(question, [](std::string_view text) {
      TextAnswer answer = parse_text_answer(text);
      return std::pair{answer.accepted, std::move(answer.text)};
    });
  }
  // The line of the answer read last.
  std::size_t last_line() const { return lines_[next_ - 1].line; }
  // The line the walk stands at, if any answer is left.
  std::optional<std::size_t> current_line() const {
    if (next_ >= lines_.size()) return std::nullopt;
    return lines_[next_].line;
  }

 private:
  const std::vector<AnswerLine>& lines_;
  DialogueWalk& walk_;
  std::size_t next_ = 0;
};

// What the walk keeps from pass to pass, as the program does.
struct Held {
  // Indexed by option number, 1 to 8; option_table never touches slot 0.
  std::array<bool, 9> options = OptionSet::kDefaults;
  DistributionParameters distribution;
  float sample_size = 0;
  std::optional<float> samplings = 0;  // unknown when a file or the memory set it
};

void set_up_simulation(Answers& answers, Held& held, const Edition& edition) {
  held.sample_size = answers.single("sample size");
  held.samplings = answers.single("number of samplings");
  held.distribution.distribution_code = answers.single("the distribution (choice)");
  const DistributionEntry* entry =
      entry_entered(kDistributionEntries, held.distribution.distribution_code);
  // The entry is looked up by the answer exactly as entered, while count_draws rounds it with
  // menu_code. An answer such as 3.4 asks for no parameters here, and the pass is counted with
  // those held from before.
  if (entry == nullptr) return;
  for (const ParameterStep& step : entry->parameters) {
    // A step without a prompt takes its fixed value and uses no answer line. Parameter p is read
    // at the edition's precision, the others in single precision.
    double value = step.fixed;
    if (!step.prompt.empty()) {
      const std::string question = "the distribution's " + std::string(step.prompt);
      value = step.parameter == Parameter::p ? answers.number(question, edition.precision)
                                             : static_cast<double>(answers.single(question));
    }
    set_parameter(held.distribution, step.parameter, value);
  }
}

void option_table(Answers& answers, Held& held) {
  while (answers.text("do you wish to make changes (y/n)") == "y") {
    // Each "y" takes one more line and flips one option, so naming an option twice restores it.
    // Halves round to even, 2.5 to option 2; a number outside 1 to 8 uses its line but changes
    // nothing.
    const std::int64_t k = round_half_even(answers.single("change which value"), 0);
    if (k >= 1 && k <= 8)
      held.options[static_cast<std::size_t>(k)] = !held.options[static_cast<std::size_t>(k)];
  }
}

void reexpression(Answers& answers) {
  switch (menu_code(answers.single("the re-expression (kind)"))) {
    case kLogarithmicRescale:
      return;
    case kPowerRescale:
      answers.single("const3");
      return;
    default:
      answers.single("const1");
      answers.single("const2");
  }
}

// What the chosen statistics mean for the rest of the pass: the first field makes walk_pass give
// up at the sampling loop, the second can leave the draws unknown in count_draws.
struct Analysis {
  std::optional<int> asks_in_loop;  // the code of a statistic that asks in the loop
  std::optional<int> changes_n;     // the code of a statistic that changes N
};

Analysis analysis_set_up(Answers& answers, const Held& held) {
  Analysis analysis;
  if (held.options[option::kOutputToFile]) answers.text("file name for output data");
  const std::int64_t positions = loop_turns(answers.single("number of different choices"));
  for (std::int64_t i = 1; i <= positions; ++i) {
    const float code = answers.single("choice # " + std::to_string(i));
    // Two lookups on purpose: the rounded code decides which statistic runs, the code as entered
    // decides what is asked. A choice of 27.2 marks N as changing, yet takes no lines for the
    // degrees of freedom.
    if (const StatisticRow* row = statistic_row(menu_code(code))) {
      if (row->asks_in_loop) analysis.asks_in_loop = row->code;
      if (row->sets_sample_size != nullptr) analysis.changes_n = row->code;
    }
    const StatisticRow* row = entry_entered(statistic_catalogue(), code);
    if (row == nullptr) continue;
    for (const InputQuestion& input : row->inputs) {
      if (!input.prompt.empty()) answers.single("the statistic's " + std::string(input.prompt));
    }
  }
  return analysis;
}

// The uniforms of a simulation pass, or why the answers do not fix them.
void count_draws(WalkedPass& pass, const Held& held, const Edition& edition,
                 const Analysis& analysis, bool analysed) {
  const SampleRequest request{menu_code(held.distribution.distribution_code), edition.formulas,
                              held.distribution, 0};
  const DistributionEntry* entry = entry_of(kDistributionEntries, request.code);
  pass.simulation = entry != nullptr;
  // Needs held.samplings to have a value; walk_pass calls this for the simulation source alone,
  // where set_up_simulation has just set it.
  const std::int64_t samplings = loop_turns(*held.samplings);
  if (!pass.simulation || samplings == 0) {
    pass.draws = 0;
    return;
  }
  // With a single sampling the sample is drawn before the statistic changes N, so the count still
  // holds.
  if (analysed && analysis.changes_n && samplings > 1) {
    pass.draws_unknown =
        "statistic " + std::to_string(*analysis.changes_n) + " changes N after the first sampling";
    return;
  }
  const auto per_sample =
      sim::uniforms_per_sample(*entry, sim::sampling_for(request), loop_turns(held.sample_size));
  if (!per_sample) {
    pass.draws_unknown = "distribution " + std::to_string(request.code) +
                         " draws as many uniforms as its values ask";
    return;
  }
  // For example, 10 uniforms a sample over 1000 samplings gives 10000. The product stops at
  // UINT64_MAX instead of wrapping, so that value is read as too large to count.
  const std::uint64_t total =
      saturating_product(*per_sample, static_cast<std::uint64_t>(samplings));
  if (total == UINT64_MAX) {
    pass.draws_unknown = "its draws do not fit in 64 bits";
    return;
  }
  pass.draws = total;
}

// One pass, from the source menu to the continue question; true when the
// answer to that is "y".
bool walk_pass(Answers& answers, Held& held, const Edition& edition, WalkedPass& pass) {
  const float source = answers.single("input choice (the source)");
  // The seed question depends on the source as entered, the branches below on its rounded code. A
  // source of 2.3 runs the simulation without a seed question and leaves seed_line unset.
  if (edition.asks_seed && source == static_cast<float>(kSimulationSource)) {
    answers.whole("Random-number seed");
    pass.seed_line = answers.last_line();
  }
  const int code = menu_code(source);
  if (code == kFileSource) answers.text("file name (the source file)");
  // The number of samplings stays unknown in later passes too, until a simulation or keyboard
  // source sets it again.
  if (code == kFileSource || code == kMemorySource) held.samplings = std::nullopt;
  if (code == kSimulationSource) set_up_simulation(answers, held, edition);
  if (code == kKeyboardSource) {
    held.sample_size = answers.single("sample size");
    held.samplings = answers.single("number of samplings");
  }
  option_table(answers, held);
  if (held.options[option::kInputToFile]) answers.text("file name for input data");
  if (held.options[option::kInputReexpressed]) reexpression(answers);
  const bool analysed = held.options[option::kInputAnalysed];
  const Analysis analysis = analysed ? analysis_set_up(answers, held) : Analysis{};

  // Counting comes before the throws below, so a pass whose loop cannot be followed still keeps
  // its draws.
  if (code == kSimulationSource) count_draws(pass, held, edition, analysis, analysed);
  // A source that leaves M unknown may run the loop.
  if (!held.samplings || loop_turns(*held.samplings) > 0) {
    if (code == kKeyboardSource)
      throw Lost{"the keyboard source asks the values in the sampling loop"};
    if (analysis.asks_in_loop) {
      throw Lost{"statistic " + std::to_string(*analysis.asks_in_loop) +
                 " asks its questions in the sampling loop"};
    }
  }
  return answers.text("do you wish to continue (y/n)") == "y";
}

}  // namespace

DialogueWalk walk_dialogue(const Edition& edition, const std::vector<AnswerLine>& lines) {
  DialogueWalk walk;
  Answers answers(lines, walk);
  Held held;
  try {
    for (int number = 1;; ++number) {
      // The pass is added before it is walked, so one cut short by an exception remains in the
      // result with whatever was learnt of it.
      walk.passes.push_back({number, false, std::nullopt, std::nullopt, {}});
      if (!walk_pass(answers, held, edition, walk.passes.back())) break;
    }
  } catch (const RanOut& ran_out) {
    // At the continue question the end of the answers ends the run as a "no" does.
    if (ran_out.question != "do you wish to continue (y/n)") walk.ran_out_at = ran_out.question;
  } catch (const Lost& lost) {
    // The first line not yet read, which is where the loop's own questions would begin.
    walk.lost_at = answers.current_line();
    walk.lost_why = lost.why;
    if (!walk.lost_at) walk.lost_at = lines.empty() ? 0 : lines.back().line + 1;
  }
  return walk;
}

}  // namespace wb::study
