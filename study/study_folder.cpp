/*
 * Writes a study's settings, condition table and planned streams into its folder, and reads them
 * back into a Study. The writer and the loader share no description of the format, so the key
 * names and the leading "condition" column must be changed in both together. Once loaded, a
 * condition's values are matched to the study's columns by position, and its streams by its id.
 * Failures to read, write or make sense of a file are thrown as StudyError with the path in the
 * message.
 */
#include "study/study_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "records/editions.h"
#include "study/csv.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// The id becomes a folder name under the study's own, so only "c" and digits pass, which keeps
// separators and dots out of the path. The number of digits is not checked: "c1" passes, "c" alone
// does not.
bool is_condition_id(std::string_view id) {
  if (id.size() < 2 || id[0] != 'c') return false;
  for (std::size_t i = 1; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9') return false;
  }
  return true;
}

std::optional<bool> yes_or_no(std::string_view text) {
  if (text == "yes") return true;
  if (text == "no" || text.empty()) return false;
  return std::nullopt;
}

}  // namespace

std::string_view edition_text(StudyEdition edition) {
  switch (edition) {
    case StudyEdition::unplanned:
      return "";
    case StudyEdition::rovin:
      return kRovin.program;
    case StudyEdition::rovak:
      return kRovak.program;
  }
  return "";
}

// Compares with what edition_text gives, so reading and writing cannot drift apart; a new edition
// must be added to the list here.
std::optional<StudyEdition> edition_named(std::string_view text) {
  for (const StudyEdition edition :
       {StudyEdition::unplanned, StudyEdition::rovin, StudyEdition::rovak}) {
    if (text == edition_text(edition)) return edition;
  }
  return std::nullopt;
}

// An unplanned study gets ROVAK here, so a caller with another choice made at run time must pass
// that edition instead.
const Edition& program_edition(StudyEdition edition) {
  return edition == StudyEdition::rovin ? kRovin : kRovak;
}

bool is_planned_column(std::string_view column) {
  if (column == "clock" || column == "seed" || column == "key") return true;
  // The length test is needed because all_of is true for an empty range. "seed12" passes, "seeds"
  // does not, and plain "seed" was accepted above.
  if (column.size() <= 4 || column.substr(0, 4) != "seed") return false;
  return std::all_of(column.begin() + 4, column.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keys are looked for first because the edition does not tell them apart: one key among the
// streams decides the text. Without keys, any edition but ROVIN is described as clocks.
std::string_view planned_streams_text(const Study& study) {
  const bool keys = std::any_of(study.streams.begin(), study.streams.end(),
                                [](const auto& s) { return s.kind == StreamKind::philox_key; });
  if (keys) return "long stream keys";
  return study.edition == StudyEdition::rovin ? "ROVIN seed answers" : "ROVAK clocks";
}

std::string seed_column(int pass) { return pass == 1 ? "seed" : "seed" + std::to_string(pass); }

// Nothing means the study has no such column, while an empty string means the condition has no
// value in it. Both lengths bound the loop, so a condition with fewer values than columns is not
// read past its end.
std::optional<std::string> Study::value(const Condition& condition,
                                        const std::string& column) const {
  for (std::size_t i = 0; i < columns.size() && i < condition.values.size(); ++i) {
    if (columns[i] == column) return condition.values[i];
  }
  return std::nullopt;
}

// With columns N and dist and the values "40" and "", c003 becomes "c003 (N=40)"; with no values
// left, the id stands alone.
std::string Study::describe(const Condition& condition) const {
  const std::string& text = condition.id;
  std::string values;
  for (std::size_t i = 0; i < columns.size() && i < condition.values.size(); ++i) {
    if (condition.values[i].empty()) continue;
    values += (values.empty() ? "" : ", ") + columns[i] + "=" + condition.values[i];
  }
  return values.empty() ? text : text + " (" + values + ")";
}

std::vector<PlannedStream> Study::streams_of(const Condition& condition) const {
  std::vector<PlannedStream> found;
  for (const PlannedStream& stream : streams) {
    if (stream.condition == condition.id) found.push_back(stream);
  }
  return found;
}

// A number is a place in `conditions`, counted from 1, and is tried before the ids. The reference
// points into that vector and lasts only as long as it is left unchanged.
const Condition& Study::find(const std::string& task_or_id) const {
  const auto number = whole_number(task_or_id);
  if (number && *number >= 1 && *number <= conditions.size()) return conditions[*number - 1];
  for (const Condition& condition : conditions) {
    if (condition.id == task_or_id) return condition;
  }
  throw StudyError("the study in " + dir.string() + " has no condition '" + task_or_id +
                   "' (its conditions are 1.." + std::to_string(conditions.size()) + ")");
}

std::string condition_id(std::size_t number, std::size_t count) {
  std::string digits = std::to_string(number);
  // Condition 7 of 12 is c007, and 7 of 1500 is c0007: the width follows the count, so the ids of
  // one study sort as text in the order of their numbers.
  const std::size_t width = std::max<std::size_t>(3, std::to_string(count).size());
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return "c" + digits;
}

void write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what is still buffered, so a full disk may show only here. The test below
  // therefore comes after it and covers opening, writing and closing alike.
  if (out) out.close();
  if (!out) {
    throw StudyError("cannot write " + path.string() + ": " + std::strerror(errno));
  }
}

// A single write may take only part of the text, so the loop goes on from what is done. An
// interrupted call is tried again; a result of zero counts as failure, since repeating it might
// never end. The descriptor stays open for the caller.
void write_all(int fd, const std::string& text, const std::filesystem::path& path) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw StudyError("cannot write " + path.string() + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

void write_study_files(const Study& study) {
  std::string about = "# written by wbstudy grid; read by wbstudy run, summary and plot\n";
  about += "labels: ";
  for (std::size_t i = 0; i < study.labels.size(); ++i) {
    about += (i > 0 ? ", " : "") + study.labels[i];
  }
  about += "\nresults: " + study.results_file + "\n";
  about += "edition: " + std::string(edition_text(study.edition)) + "\n";
  // Zero means not given and is left blank, which load_study skips, so it comes back as zero.
  about += "draws: " + (study.draws > 0 ? std::to_string(study.draws) : std::string()) + "\n";
  about += std::string("same seed: ") + (study.same_seed ? "yes" : "no") + "\n";
  about += "registry: " + study.registry_id + "\n";
  write_text_file(study.dir / kStudyFile, about);
  // The loader takes a missing file to mean no planned streams, so none is written for an empty
  // list.
  if (!study.streams.empty()) write_text_file(study.dir / kStreamsFile, streams_csv(study.streams));

  std::vector<std::string> header{"condition"};
  header.insert(header.end(), study.columns.begin(), study.columns.end());
  std::string csv = csv_record(header);
  for (const Condition& condition : study.conditions) {
    std::vector<std::string> fields{condition.id};
    fields.insert(fields.end(), condition.values.begin(), condition.values.end());
    csv += csv_record(fields);
  }
  write_text_file(study.dir / kConditionsFile, csv);
}

// Reads study.txt first, then the conditions, then the streams, and throws at the first thing
// wrong, so a caller never gets a partly filled study. In study.txt the order of the lines is
// free, unknown keys are ignored and a repeated key replaces the earlier value.
Study load_study(const std::filesystem::path& dir) {
  Study study;
  study.dir = dir;
  const std::filesystem::path about_path = dir / kStudyFile;
  const auto about = read_text_file(about_path);
  if (!about) {
    throw StudyError(dir.string() + " is not a study folder (no readable " + kStudyFile +
                     "): make one with wbstudy grid");
  }
  std::istringstream lines(*about);
  std::string line;
  bool have_labels = false;
  bool have_results = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first colon ends the key, so a value may hold colons of its own.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key(trim(std::string_view(line).substr(0, colon)));
    const std::string value(trim(std::string_view(line).substr(colon + 1)));
    if (key == "labels") {
      study.labels = split_commas(value);
      have_labels = !value.empty();
    } else if (key == "results") {
      study.results_file = value;
      // results_path joins this name to a condition's folder, so a name with a slash, or one that
      // is itself a folder, is not accepted; the test after the loop then reports it as lacking.
      have_results =
          !value.empty() && value.find('/') == std::string::npos && value != "." && value != "..";
    } else if (key == "edition") {
      const auto edition = edition_named(value);
      if (!edition) throw StudyError(about_path.string() + ": unknown edition '" + value + "'");
      study.edition = *edition;
    } else if (key == "same seed") {
      const auto same = yes_or_no(value);
      if (!same) {
        throw StudyError(about_path.string() + ": same seed '" + value + "' is not yes or no");
      }
      study.same_seed = *same;
    } else if (key == "registry") {
      study.registry_id = value;
    } else if (key == "draws" && !value.empty()) {
      const auto draws = whole_number(value);
      if (!draws) {
        throw StudyError(about_path.string() + ": draws '" + value + "' is not a whole number");
      }
      study.draws = *draws;
    }
  }
  // Can only be judged once all lines are read, since either key may come last.
  if (!have_labels || !have_results) {
    throw StudyError(about_path.string() + " lacks its labels or its results file name");
  }

  const std::filesystem::path csv_path = dir / kConditionsFile;
  const auto csv = read_text_file(csv_path);
  if (!csv) throw StudyError("cannot read " + csv_path.string());
  const auto records = parse_csv(*csv, csv_path.string());
  // The emptiness tests must come first, as they guard records[0][0].
  if (records.empty() || records[0].empty() || records[0][0] != "condition") {
    throw StudyError(csv_path.string() + ": the first line must be the header 'condition,...'");
  }
  study.columns.assign(records[0].begin() + 1, records[0].end());
  for (std::size_t r = 1; r < records.size(); ++r) {
    const auto& record = records[r];
    // Equal lengths are what let values be matched to columns by position. The header has at least
    // one field, so a record of the same size has a record[0] to test.
    if (record.size() != records[0].size() || !is_condition_id(record[0])) {
      throw StudyError(csv_path.string() + " line " + std::to_string(r + 1) +
                       ": not a condition id and " + std::to_string(study.columns.size()) +
                       " values");
    }
    // An id names the condition's folder and selects its streams, so two conditions with one id
    // would share both.
    for (const Condition& earlier : study.conditions) {
      if (earlier.id == record[0]) {
        throw StudyError(csv_path.string() + ": condition " + record[0] + " appears twice");
      }
    }
    study.conditions.push_back({record[0], {record.begin() + 1, record.end()}});
  }

  const std::filesystem::path streams_path = dir / kStreamsFile;
  // A missing file leaves the list empty, but one that is there and malformed throws.
  if (const auto streams = read_text_file(streams_path)) {
    study.streams = parse_streams_csv(*streams, streams_path.string());
  }
  return study;
}

}  // namespace wb::study
