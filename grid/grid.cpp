/*
 * Plans a study in memory and then writes its folder. plan_grid checks that the templates agree,
 * makes the design, and turns each condition into a Draft whose answers are followed question by
 * question; from these walks come the stream needs, from the needs the planned streams, and from
 * the streams the last columns and the final answers. Drafts, conditions and answers share one
 * order, and so do needs and planned streams, so none may be sorted or thinned alone. write_grid
 * puts the plan on disk, and grid_study wraps both with the registry, entering the streams before
 * the files are written.
 */
#include "grid/grid.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "numbers/number_syntax.h"
#include "simulation/twenty_four_bit_generator.h"
#include "streams/registry.h"
#include "streams/stream_planner.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// What {seed} reads as while the answers are followed: any seed answer
// leads through the same questions.
constexpr std::string_view kSeedStandIn = "0";
// On the long stream a planned {seed} and {clock} say only the edition: the
// key keeps the conditions apart, and the seed answer and the clock are
// these in every condition.
constexpr std::string_view kLongStreamSeed = kSeedStandIn;
constexpr std::string_view kLongStreamClock = "12:00:00";

// A condition on its way from the design to its answers.
struct Draft {
  // Both pointers look into objects plan_grid keeps, the design and its templates argument;
  // neither vector may change while drafts exist.
  const DesignCondition* design = nullptr;
  const GridTemplate* grid_template = nullptr;
  Condition condition;              // id and the design's values; the planned ones come last
  std::string owner;                // "c003 (N=40, dist=8)"
  // Indexed by the template's line numbers, counted from 0, as seed_lines and a pass's seed_line
  // are.
  std::vector<std::string> filled;  // the template's lines, {seed} standing in
  DialogueWalk walk;
};

const StudyTemplate& parsed(const Draft& draft) { return draft.grid_template->parsed; }

// Every template of a study stores the same statistics in one results
// file, for one program.
StudyEdition check_templates_agree(const std::vector<GridTemplate>& templates) {
  const StudyTemplate& first = templates.front().parsed;
  StudyEdition edition = StudyEdition::unplanned;
  for (const GridTemplate& t : templates) {
    const StudyTemplate& other = t.parsed;
    if (other.labels != first.labels || other.results_file != first.results_file) {
      throw StudyError(other.source + " stores other statistics or another results file than " +
                       first.source +
                       ": the templates of one study agree on '# labels:' and "
                       "'# results:'");
    }
    if (other.long_stream != first.long_stream) {
      const StudyTemplate& on = other.long_stream ? other : first;
      const StudyTemplate& off = other.long_stream ? first : other;
      throw StudyError(on.source + " draws from the long stream and " + off.source +
                       " from the edition's own generator: the templates of one study agree on "
                       "'# generator:'");
    }
    const StudyEdition own = other.edition();
    // A template without an edition agrees with any other, so unplanned, rovin, unplanned gives
    // rovin, while rovin with rovak is refused.
    if (own == StudyEdition::unplanned) continue;
    if (edition != StudyEdition::unplanned && own != edition) {
      throw StudyError(other.source + " is for " + std::string(edition_text(own)) +
                       " and another template for " + std::string(edition_text(edition)) +
                       ": a study runs one edition");
    }
    edition = own;
  }
  return edition;
}

std::vector<Draft> drafts_of(const Design& design, const std::vector<GridTemplate>& templates,
                             StudyEdition edition) {
  Study named;  // for the descriptions: the design's columns only
  named.columns = design.columns;
  std::vector<Draft> drafts;
  for (std::size_t i = 0; i < design.conditions.size(); ++i) {
    const DesignCondition& c = design.conditions[i];
    Draft draft;
    draft.design = &c;
    draft.grid_template = &templates[c.template_index];
    draft.condition.id = condition_id(i + 1, design.conditions.size());
    // Each design column gets one value, empty where the template does not name the factor, so
    // that values line up with the columns.
    for (const std::string& column : design.columns) {
      const auto value = c.values.find(column);
      draft.condition.values.push_back(column == kTemplateColumn
                                           ? template_name(parsed(draft).source)
                                       : value != c.values.end() ? value->second
                                                                 : std::string());
    }
    draft.owner = named.describe(draft.condition);
    std::map<std::string, std::string> values = c.values;
    values[std::string(kSeedPlaceholder)] = kSeedStandIn;
    draft.filled = fill_placeholders(parsed(draft).lines, values);
    // The study's edition picks the dialogue, so a template with none of its own is followed as
    // the others are. With no edition at all the walk stays empty and later loops over its passes
    // do nothing.
    if (edition != StudyEdition::unplanned) {
      draft.walk =
          walk_dialogue(program_edition(edition), answer_lines(parsed(draft), draft.filled));
    }
    drafts.push_back(std::move(draft));
  }
  return drafts;
}

// Each {seed} must be the answer to a seed question in every condition.
void check_seed_lines(const Draft& draft) {
  const StudyTemplate& t = parsed(draft);
  for (const std::size_t line : t.seed_lines) {
    const auto& passes = draft.walk.passes;
    if (std::any_of(passes.begin(), passes.end(),
                    [&](const WalkedPass& p) { return p.seed_line == line; })) {
      continue;
    }
    const std::string where = t.source + " line " + std::to_string(line + 1) +
                              ": {seed} stands for an answer to ROVIN's seed question, but in " +
                              draft.owner;
    const auto question = draft.walk.questions.find(line);
    if (question != draft.walk.questions.end()) {
      throw StudyError(where + " it answers '" + question->second +
                       "' (the seed question "
                       "follows the source answer 2)");
    }
    if (draft.walk.lost_at && line >= *draft.walk.lost_at) {
      throw StudyError(where + " wbstudy cannot follow the answers from line " +
                       std::to_string(*draft.walk.lost_at + 1) + " on (" + draft.walk.lost_why +
                       ")");
    }
    throw StudyError(where + " the run ends before it");
  }
}

bool is_seed_line(const StudyTemplate& t, std::size_t line) {
  return std::find(t.seed_lines.begin(), t.seed_lines.end(), line) != t.seed_lines.end();
}

std::string pass_of(const Draft& draft, int pass) {
  return draft.owner + " pass " + std::to_string(pass);
}

// The uniforms a stream is planned for: --draws when given, else what the
// answers fix.
std::uint64_t planned_draws(const Draft& draft, const WalkedPass& pass,
                            const GridRequest& request) {
  // --draws wins even over a count the answers fix; check_stated_draws must run first to refuse
  // one that is too small.
  if (request.draws) return *request.draws;
  if (pass.draws) return *pass.draws;
  throw StudyError(pass_of(draft, pass.number) +
                   " draws a number of uniforms its answers do not "
                   "fix (" +
                   pass.draws_unknown +
                   "): give --draws D, the most uniforms a pass "
                   "of a condition draws");
}

// --draws is the most any one stream draws: one pass's in ROVIN, each
// pass's in ROVAK.
void check_stated_draws(const Draft& draft, const GridRequest& request) {
  if (!request.draws) return;
  for (const WalkedPass& pass : draft.walk.passes) {
    if (!pass.draws || *pass.draws <= *request.draws) continue;
    throw StudyError("--draws " + std::to_string(*request.draws) + " is less than the " +
                     std::to_string(*pass.draws) + " uniforms " + pass_of(draft, pass.number) +
                     " draws: give --draws " + std::to_string(*pass.draws) +
                     " or more, or leave "
                     "it out and wbstudy counts them");
  }
}

// ROVIN: a stream for each simulation pass, from its seed answer.
void rovin_needs(const Draft& draft, const GridRequest& request, std::vector<StreamNeed>& needs,
                 std::vector<std::string>& warnings) {
  // Sums the draws of the earlier passes: after passes of 1000 and 500 uniforms the third has
  // before = 1500. The exact counts are added, not --draws, which is an upper bound and would put
  // the start in the wrong place.
  std::uint64_t before = 0;
  std::optional<int> unknown_pass;  // a pass before whose draws are not fixed
  for (const WalkedPass& pass : draft.walk.passes) {
    // A {seed} answer is planned even where the pass goes on to draw nothing.
    const bool planned_seed = pass.seed_line && is_seed_line(parsed(draft), *pass.seed_line);
    if (pass.simulation || planned_seed) {
      StreamNeed need{draft.condition.id,
                      pass_of(draft, pass.number),
                      pass.number,
                      StreamKind::rovin_seed,
                      std::nullopt,
                      before,
                      pass.simulation ? planned_draws(draft, pass, request) : 0};
      // A pass that takes no seed answer starts from the generator's fixed word, given like a
      // typed seed. Through int16_t a word above 32767 becomes the negative number of the same
      // bits, as 65535 becomes -1.
      if (!pass.seed_line) {
        need.given =
            std::to_string(static_cast<std::int16_t>(TwentyFourBitGenerator::kFixedSeedWord));
      } else if (!is_seed_line(parsed(draft), *pass.seed_line)) {
        const std::string& text = draft.filled[*pass.seed_line];
        need.given = std::to_string(parse_whole_answer(text).value);
      }
      if (unknown_pass && !need.given) {
        throw StudyError(
            need.owner + ": where its stream starts depends on the uniforms pass " +
            std::to_string(*unknown_pass) + " draws, which its answers do not fix (" +
            draft.walk.passes[static_cast<std::size_t>(*unknown_pass - 1)].draws_unknown +
            "), so its seed cannot be planned");
      }
      // A given seed can still run, so it costs a warning and not the plan. The continue also
      // skips the sum below, which no longer matters: once unknown_pass is set, no further need is
      // kept.
      if (unknown_pass) {
        warnings.push_back(need.owner + ": its seed answer " + *need.given +
                           " is not checked, "
                           "since where its stream starts depends on the draws of pass " +
                           std::to_string(*unknown_pass));
        continue;
      }
      needs.push_back(std::move(need));
    }
    if (pass.draws) {
      before += *pass.draws;
    } else if (!unknown_pass) {
      // The first such pass is remembered, as from there on before is no longer exact.
      unknown_pass = pass.number;
    }
  }
}

// ROVAK: one stream for every pass, from the condition's clock.
void rovak_needs(const Draft& draft, const GridRequest& request, std::vector<StreamNeed>& needs,
                 std::vector<std::string>& warnings) {
  const std::optional<std::string> given = clock_of(parsed(draft), draft.filled);
  if (!given) return;  // this template reads no clock
  // The passes start from the same clock reading and overlap, so the longest covers the rest:
  // passes of 300 and 900 uniforms need 900, not 1200.
  std::uint64_t most = 0;
  std::vector<int> simulations;
  for (const WalkedPass& pass : draft.walk.passes) {
    if (!pass.simulation) continue;
    most = std::max(most, planned_draws(draft, pass, request));
    simulations.push_back(pass.number);
  }
  // Past the lost line there may be a pass longer than those seen, so without --draws no maximum
  // can be given.
  if (draft.walk.lost_at && !request.draws) {
    throw StudyError(draft.owner + ": wbstudy cannot follow its answers from line " +
                     std::to_string(*draft.walk.lost_at + 1) + " on (" + draft.walk.lost_why +
                     "): give --draws D, the most uniforms a pass of a condition draws");
  }
  // Matters when no simulation pass was found: most is then still 0, although --draws was stated.
  if (request.draws) most = *request.draws;
  // An empty list here means this has not been said yet, so one condition speaks for the study.
  if (simulations.size() > 1 && warnings.empty()) {
    warnings.push_back("every pass of a ROVAK run starts its stream from the one clock reading, "
                       "so passes " +
                       std::to_string(simulations[0]) + " and " + std::to_string(simulations[1]) +
                       " of " + draft.owner + " draw the same uniforms");
  }
  StreamNeed need{draft.condition.id, draft.owner, kEveryPass, StreamKind::rovak_clock,
                  std::nullopt,       0,           most};
  if (!parsed(draft).plans_clock()) need.given = given;
  needs.push_back(std::move(need));
}

// The long stream: one key for every pass.
void key_needs(const Draft& draft, std::vector<StreamNeed>& needs) {
  StreamNeed need{draft.condition.id, draft.owner, kEveryPass, StreamKind::philox_key,
                  std::nullopt,       0,           0};
  if (!parsed(draft).plans_key()) need.given = key_of(parsed(draft), draft.filled);
  needs.push_back(std::move(need));
}

StreamRequest stream_request(const std::vector<Draft>& drafts, StudyEdition edition,
                             const GridRequest& request, std::vector<std::string>& warnings) {
  StreamRequest streams{{}, request.same_seed, request.held, request.clock_progress};
  // Kept apart from the shared warnings because rovak_needs speaks up only while its list is
  // empty; an earlier warning in a shared list would silence it.
  std::vector<std::string> rovak_warnings;
  bool lost_said = false;
  for (const Draft& draft : drafts) {
    check_seed_lines(draft);
    if (parsed(draft).long_stream) {
      key_needs(draft, streams.needs);
      continue;
    }
    check_stated_draws(draft, request);
    if (edition == StudyEdition::rovin) {
      rovin_needs(draft, request, streams.needs, warnings);
      // Said for the first such condition alone; the plan goes on, since the passes before the
      // lost line are planned as usual.
      if (draft.walk.lost_at && !lost_said) {
        lost_said = true;
        warnings.push_back("the answers of " + draft.owner + " are not followed from line " +
                           std::to_string(*draft.walk.lost_at + 1) + " on (" + draft.walk.lost_why +
                           "), so no stream is planned for a later pass: run fails a condition "
                           "whose later pass draws");
      }
    } else if (edition == StudyEdition::rovak) {
      rovak_needs(draft, request, streams.needs, rovak_warnings);
    }
  }
  warnings.insert(warnings.end(), rovak_warnings.begin(), rovak_warnings.end());
  return streams;
}

// Where the planned streams go: a seed column for each pass with a planned
// seed answer, the clock column for a clock directive.
void add_planned_columns(Study& study, std::vector<Draft>& drafts,
                         const std::vector<StreamNeed>& needs,
                         const std::vector<PlannedStream>& planned) {
  // Collects the passes with a planned seed over all conditions; as a set it gives the columns in
  // ascending pass order, without repeats.
  std::set<int> seed_passes;
  for (const StreamNeed& need : needs) {
    if (need.kind == StreamKind::rovin_seed && !need.given) seed_passes.insert(need.pass);
  }
  for (const int pass : seed_passes) study.columns.push_back(seed_column(pass));
  const bool clocks = std::any_of(drafts.begin(), drafts.end(),
                                  [](const Draft& d) { return parsed(d).clock.has_value(); });
  if (clocks) study.columns.emplace_back(kClockPlaceholder);
  const bool keys = std::any_of(drafts.begin(), drafts.end(),
                                [](const Draft& d) { return parsed(d).long_stream; });
  if (keys) study.columns.emplace_back(kKeyPlaceholder);
  for (Draft& draft : drafts) {
    std::map<int, std::string> seeds;
    std::optional<std::string> clock, key;
    for (std::size_t i = 0; i < needs.size(); ++i) {
      // needs[i] and planned[i] belong together by index. Given seeds are passed over and get no
      // column value, while a clock or key is recorded whether planned or given.
      if (needs[i].condition != draft.condition.id) continue;
      if (needs[i].kind == StreamKind::rovin_seed && !needs[i].given)
        seeds[needs[i].pass] = planned[i].start;
      if (needs[i].kind == StreamKind::rovak_clock) clock = planned[i].start;
      if (needs[i].kind == StreamKind::philox_key) key = planned[i].start;
    }
    // The long stream plans no clock: it takes the one it reads.
    if (parsed(draft).long_stream && parsed(draft).clock) {
      clock = parsed(draft).plans_clock() ? std::string(kLongStreamClock)
                                          : clock_of(parsed(draft), draft.filled);
    }
    // The values follow the order in which the columns were added, and a condition without such a
    // stream gets an empty one; leaving it out would shift the values after it into the wrong
    // columns. With seeds planned for passes 1 and 3 and this condition using pass 3 alone, it
    // gets an empty text and then its seed.
    for (const int pass : seed_passes)
      draft.condition.values.push_back(seeds.count(pass) ? seeds[pass] : "");
    if (clocks) draft.condition.values.push_back(clock.value_or(""));
    if (keys) draft.condition.values.push_back(key.value_or(""));
  }
}

// The condition's answers, each planned seed in its place.
std::string final_answers(const Draft& draft, const Study& study) {
  std::map<std::string, std::string> values = draft.design->values;
  if (const auto clock = study.value(draft.condition, std::string(kClockPlaceholder))) {
    // Empty means this condition has no clock, though another in the study has, and then nothing
    // is filled in for it.
    if (!clock->empty()) values[std::string(kClockPlaceholder)] = *clock;
  }
  if (parsed(draft).long_stream) values[std::string(kSeedPlaceholder)] = kLongStreamSeed;
  std::vector<std::string> filled = fill_placeholders(parsed(draft).lines, values);
  // Puts each planned seed over its whole line, which works because check_seed_lines has found a
  // pass for each {seed} line and rovin_needs has kept a need, and so a column, for that pass. The
  // long stream leaves at once: its {seed} was filled with the others above.
  for (const WalkedPass& pass : draft.walk.passes) {
    if (parsed(draft).long_stream) break;
    if (!pass.seed_line || !is_seed_line(parsed(draft), *pass.seed_line)) continue;
    filled[*pass.seed_line] = *study.value(draft.condition, seed_column(pass.number));
  }
  return answers_text(answer_lines(parsed(draft), filled));
}

// The first condition `when` is true of, and it named with how many more.
struct FirstOf {
  const Draft* first;
  std::string named;
};

// when takes an index, not a draft, so that it can also look into lists parallel to drafts, such
// as plan.answers. True of three conditions, it gives 'c001 (N=10) and 2 more'.
template <class When>
std::optional<FirstOf> first_of(const std::vector<Draft>& drafts, When when) {
  std::size_t count = 0;
  const Draft* first = nullptr;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    if (!when(i)) continue;
    if (count++ == 0) first = &drafts[i];
  }
  if (count == 0) return std::nullopt;
  return FirstOf{first,
                 first->owner + (count > 1 ? " and " + std::to_string(count - 1) + " more" : "")};
}

void warn_of_answers(const std::vector<Draft>& drafts, const GridPlan& plan,
                     std::vector<std::string>& warnings) {
  const std::string& results = plan.study.results_file;
  const auto silent = first_of(drafts, [&](std::size_t i) {
    const auto lines = lines_of(plan.answers[i]);
    return std::none_of(lines.begin(), lines.end(),
                        [&](std::string_view line) { return trim(line) == results; });
  });
  if (silent) {
    warnings.push_back("no answer of " + silent->named + " is the results file name " + results +
                       " (set it with '# results: NAME')");
  }
  const auto ran_out =
      first_of(drafts, [&](std::size_t i) { return drafts[i].walk.ran_out_at.has_value(); });
  if (ran_out) {
    warnings.push_back("the answers of " + ran_out->named + " end at the question '" +
                       *ran_out->first->walk.ran_out_at +
                       "', where the run ends with 'end of input'");
  }
}

}  // namespace

GridPlan plan_grid(const std::vector<GridTemplate>& templates, const GridRequest& request,
                   const std::filesystem::path& dir) {
  if (templates.empty()) throw StudyError("grid needs a template");
  if (request.draws && *request.draws == 0) throw StudyError("--draws must be at least 1");
  const StudyEdition edition = check_templates_agree(templates);
  std::vector<DesignTemplate> named;
  for (const GridTemplate& t : templates)
    named.push_back({template_name(t.parsed.source), &t.parsed});
  const Design design = make_design(named, request.factors, request.exclusions);

  GridPlan plan;
  plan.warnings = design.warnings;
  Study& study = plan.study;
  study.dir = dir;
  study.labels = templates.front().parsed.labels;
  study.results_file = templates.front().parsed.results_file;
  study.edition = edition;
  // 0 stands for no stated number, which is clear because a stated 0 has been refused; on the long
  // stream a stated number is dropped.
  study.draws = templates.front().parsed.long_stream ? 0 : request.draws.value_or(0);
  study.same_seed = request.same_seed;
  study.columns = design.columns;

  std::vector<Draft> drafts = drafts_of(design, templates, edition);
  if (request.draws && templates.front().parsed.long_stream) {
    plan.warnings.push_back("--draws plans nothing on the long stream, where a condition may "
                            "draw as much as it likes");
  }
  const StreamRequest streams = stream_request(drafts, edition, request, plan.warnings);
  study.streams = plan_streams(streams);
  // Must come before the next two steps: the conditions are copied from the drafts with the
  // planned values in them, and final_answers looks those values up by column.
  add_planned_columns(study, drafts, streams.needs, study.streams);
  for (const Draft& draft : drafts) study.conditions.push_back(draft.condition);
  for (const Draft& draft : drafts) plan.answers.push_back(final_answers(draft, study));
  warn_of_answers(drafts, plan, plan.warnings);

  for (const GridTemplate& t : templates) {
    // One template gets the fixed name; several keep their file names, as in template-a.txt. These
    // cannot clash, since make_design has refused two templates whose names without extension are
    // equal.
    const std::string copy =
        templates.size() == 1
            ? std::string(kTemplateCopy)
            : "template-" + std::filesystem::path(t.parsed.source).filename().string();
    plan.template_copies.emplace_back(copy, t.text);
  }
  return plan;
}

void write_grid(const GridPlan& plan) {
  const Study& study = plan.study;
  std::error_code error;
  if (std::filesystem::exists(study.dir, error)) {
    // An empty folder is accepted. When the folder cannot be read, is_empty reports false through
    // this overload, so it is refused like a full one.
    if (!std::filesystem::is_directory(study.dir, error) ||
        !std::filesystem::is_empty(study.dir, error)) {
      throw StudyError(study.dir.string() +
                       " already exists and is not an empty folder: a study is never written "
                       "over another; choose a new folder");
    }
  }
  std::filesystem::create_directories(study.dir, error);
  if (error) throw StudyError("cannot make " + study.dir.string() + ": " + error.message());
  for (std::size_t i = 0; i < study.conditions.size(); ++i) {
    const auto folder = study.folder(study.conditions[i]);
    std::filesystem::create_directory(folder, error);
    if (error) throw StudyError("cannot make " + folder.string() + ": " + error.message());
    write_text_file(folder / kAnswersFile, plan.answers[i]);
  }
  for (const auto& [name, text] : plan.template_copies) write_text_file(study.dir / name, text);
  // Comes last, so a failure among the conditions or template copies leaves a folder without the
  // study files.
  write_study_files(study);
}

GridPlan grid_study(const std::vector<GridTemplate>& templates, GridRequest request,
                    const std::filesystem::path& dir,
                    const std::optional<std::filesystem::path>& registry) {
  std::optional<Registry> held;
  if (registry) {
    held.emplace(*registry, Registry::Access::change);
    request.held = held_streams(held->studies());
  }
  GridPlan plan = plan_grid(templates, request, dir);
  if (!held || plan.study.streams.empty()) {
    write_grid(plan);
    return plan;
  }
  Study& study = plan.study;
  // Set before write_grid so that the study files are written from a study that has its id.
  study.registry_id = new_registry_id();
  // The absolute path makes the entry independent of the folder the command ran in: ../s from /a/b
  // is entered as /a/s.
  held->add({study.registry_id, std::filesystem::absolute(dir).lexically_normal().string(),
             study.same_seed, study.streams});
  try {
    write_grid(plan);
  } catch (...) {
    // The entry was made before the files, so when writing fails it is taken out again and does
    // not go on holding streams for a study that was not written; the first error then goes on to
    // the caller.
    held->remove(study.registry_id);
    throw;
  }
  return plan;
}

}  // namespace wb::study
