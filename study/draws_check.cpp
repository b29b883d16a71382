/*
 * Holds the draws a condition's run recorded against the streams planned for it.
 * draws_variable_entry and recorded_draws both take the path from record_of, so the record is read
 * back from the place the program was told to write it. check_draws turns what recorded_draws
 * gives, a missing or malformed record included, into a verdict; overdrawn_conditions keeps the
 * failing verdicts of a study, and refuse_overdrawn prints them and then decides whether to throw.
 */
#include "study/draws_check.h"

#include <charconv>
#include <ostream>
#include <sstream>

#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// Made absolute so that the entry names the same file whatever directory the program runs in.
std::filesystem::path record_of(const Study& study, const Condition& condition) {
  return std::filesystem::absolute(study.folder(condition) / kDrawsRecordFile).lexically_normal();
}

// "pass P uniforms D".
std::optional<std::pair<int, std::uint64_t>> record_line(const std::string& line) {
  std::istringstream words(line);
  std::string pass_word, pass, uniforms_word, draws, more;
  words >> pass_word >> pass >> uniforms_word >> draws;
  // The read of a fifth word must fail: a line with anything after the count is refused, not cut
  // short.
  if (pass_word != "pass" || uniforms_word != "uniforms" || (words >> more)) return std::nullopt;
  const auto number = whole_number(pass);
  const auto drawn = whole_number(draws);
  // The bound on the pass keeps the cast to int below in range. A count of 0 draws is accepted; a
  // pass 0 is not.
  if (!number || *number == 0 || *number > 1000000 || !drawn) return std::nullopt;
  return std::pair{static_cast<int>(*number), *drawn};
}

// A fragment that follows "beyond the ", as in "beyond the 5000 its stream (seed 12) was planned
// for".
std::string planned_for(const PlannedStream& stream) {
  return std::to_string(stream.draws) + " its stream (" +
         (stream.kind == StreamKind::rovak_clock ? "clock " : "seed ") + stream.start +
         ") was planned for";
}

}  // namespace

std::string draws_variable_entry(const Study& study, const Condition& condition) {
  return std::string(kDrawsVariable) + "=" + record_of(study, condition).string();
}

std::optional<std::map<int, std::uint64_t>> recorded_draws(const Study& study,
                                                           const Condition& condition) {
  const auto path = record_of(study, condition);
  const auto text = read_text_file(path);
  // No file gives nothing, while an empty file gives an empty map; check_draws adds its note only
  // for the first.
  if (!text) return std::nullopt;
  std::map<int, std::uint64_t> drawn;
  std::istringstream lines(*text);
  std::size_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    // Blank lines are counted before they are skipped, so the number in the error is the line's
    // place in the file.
    ++number;
    if (trim(line).empty()) continue;
    const auto record = record_line(line);
    if (!record) {
      throw StudyError("line " + std::to_string(number) + " of " + path.string() +
                       " is not 'pass P uniforms D'");
    }
    // A later line for the same pass replaces the earlier one: 10 and then 30 for pass 1 leaves
    // 30.
    drawn[record->first] = record->second;
  }
  return drawn;
}

DrawsVerdict check_draws(const Study& study, const Condition& condition) {
  if (study.streams.empty()) return {};
  std::optional<std::map<int, std::uint64_t>> drawn;
  try {
    drawn = recorded_draws(study, condition);
  } catch (const StudyError& error) {
    // A malformed record fails this condition instead of throwing on, so overdrawn_conditions
    // still reaches the conditions after it.
    return {true, std::string(error.what()) + ", so its draws cannot be checked against its plan"};
  }
  if (!drawn) {
    return {false, "its run recorded no draws (" + std::string(kDrawsVariable) +
                       "), so they are not checked against its plan"};
  }
  const std::vector<PlannedStream> planned = study.streams_of(condition);
  for (const auto& [pass, draws] : *drawn) {
    // A pass that drew nothing has used no stream, so it needs none planned.
    if (draws == 0) continue;
    const PlannedStream* stream = nullptr;
    for (const PlannedStream& s : planned) {
      if (s.pass == pass || s.pass == kEveryPass) stream = &s;
    }
    const std::string drew =
        "pass " + std::to_string(pass) + " drew " + std::to_string(draws) + " uniforms";
    if (stream == nullptr) {
      return {true, drew + ", but no stream was planned for it, so they may be "
                           "another stream's"};
    }
    // A key's stream is the condition's alone, however much it draws.
    if (stream->kind == StreamKind::philox_key) continue;
    // Drawing exactly the planned number is within the plan. The map runs in pass order, so the
    // message is about the lowest pass that fails.
    if (draws > stream->draws) {
      return {true, drew + ", beyond the " + planned_for(*stream) +
                        ", so its later uniforms may be another stream's: make the grid again "
                        "with --draws " +
                        std::to_string(draws) + " or more"};
    }
  }
  return {};
}

std::vector<std::string> overdrawn_conditions(const Study& study) {
  std::vector<std::string> found;
  for (const Condition& condition : study.conditions) {
    const DrawsVerdict verdict = check_draws(study, condition);
    // The note about a missing record has overdrew false, so it is dropped here.
    if (verdict.overdrew) found.push_back(study.describe(condition) + ": " + verdict.message);
  }
  return found;
}

void refuse_overdrawn(const Study& study, bool allowed, std::ostream& err) {
  const std::vector<std::string> overdrawn = overdrawn_conditions(study);
  // The messages are printed before the throw, so a refused study still lists each condition
  // concerned.
  for (const std::string& message : overdrawn) {
    err << "wbstudy: " << (allowed ? "warning: " : "") << message << "\n";
  }
  if (overdrawn.empty() || allowed) return;
  throw StudyError(std::to_string(overdrawn.size()) + " condition" +
                   (overdrawn.size() == 1 ? "" : "s") + " drew beyond the planned stream" +
                   (overdrawn.size() == 1 ? "" : "s") +
                   ", so the samples may not be independent: give --allow-overdrawn to summarise "
                   "all the same");
}

}  // namespace wb::study
