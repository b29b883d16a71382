#pragma once

// A study on disk, as `wbstudy grid` writes it and the other commands read it:
//   DIR/study.txt       labels, results file name, edition, --draws, --same-seed,
//                       the registry's id of the study
//   DIR/template.txt    the template the grid was made from (with several,
//                       template-NAME for each)
//   DIR/conditions.csv  condition id and values (RFC 4180), planned seeds or clock
//   DIR/streams.csv     the streams planned for the conditions (streams.h)
//   DIR/c001/answers.txt, ...  one folder per condition; a run adds the
//                       program's files, screen.txt, stderr.txt, status and
//                       draws.txt (the uniforms each pass drew)

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/text_file.h"
#include "records/edition.h"
#include "study/streams.h"

namespace wb::study {

inline constexpr const char* kStudyFile = "study.txt";
inline constexpr const char* kTemplateCopy = "template.txt";
inline constexpr const char* kConditionsFile = "conditions.csv";
inline constexpr const char* kAnswersFile = "answers.txt";
inline constexpr const char* kScreenFile = "screen.txt";
inline constexpr const char* kStderrFile = "stderr.txt";
inline constexpr const char* kStatusFile = "status";
inline constexpr const char* kPrinterFile = "printer.txt";
inline constexpr const char* kStreamsFile = "streams.csv";
inline constexpr const char* kDrawsRecordFile = "draws.txt";

// The program a study runs: the one its planned streams are for, or, when
// it plans none, the one asked for at run time (ROVAK by default).
enum class StudyEdition { unplanned, rovin, rovak };
std::string_view edition_text(StudyEdition edition);  // "", "rovin", "rovak"
std::optional<StudyEdition> edition_named(std::string_view text);
const Edition& program_edition(StudyEdition edition);

// The columns of conditions.csv the planner fills: seed (the first pass's
// seed answer), seed2, seed3, ... (later passes'), clock, key (the long
// stream's).
bool is_planned_column(std::string_view column);
std::string seed_column(int pass);

struct Study;
// What the study's planned streams are, for messages: "ROVIN seed answers",
// "ROVAK clocks" or "long stream keys".
std::string_view planned_streams_text(const Study& study);

struct Condition {
  std::string id;                   // c001, ...: also its folder's name
  std::vector<std::string> values;  // one per column of Study::columns
};

struct Study {
  std::filesystem::path dir;
  std::vector<std::string> labels;
  std::string results_file;
  StudyEdition edition = StudyEdition::unplanned;
  std::uint64_t draws = 0;           // --draws: uniforms per condition, 0 when not given
  bool same_seed = false;            // conditions share their streams (common random numbers)
  std::string registry_id;           // the study's entry in the registry, empty when none
  std::vector<std::string> columns;  // value columns of conditions.csv, after "condition"
  std::vector<Condition> conditions;
  std::vector<PlannedStream> streams;  // from streams.csv

  std::filesystem::path folder(const Condition& condition) const { return dir / condition.id; }
  std::filesystem::path results_path(const Condition& condition) const {
    return folder(condition) / results_file;
  }
  // The condition's value of a column, if the study has that column.
  std::optional<std::string> value(const Condition& condition, const std::string& column) const;
  // "c003 (N=40, dist=8)", for messages; values a condition does not have
  // (another template's factors) are left out.
  std::string describe(const Condition& condition) const;
  // The streams planned for a condition.
  std::vector<PlannedStream> streams_of(const Condition& condition) const;
  // The condition of a Slurm task number (1, 2, ...) or of an id.
  const Condition& find(const std::string& task_or_id) const;
};

// The id of condition `number` (from 1) of `count`: "c" and the number with
// at least three digits.
std::string condition_id(std::size_t number, std::size_t count);

// Reads DIR's study. Throws StudyError naming the file and what is wrong.
Study load_study(const std::filesystem::path& dir);

// Writes study.txt, conditions.csv and streams.csv of `study` (its folders
// are the caller's).
void write_study_files(const Study& study);

// Writes `text` to `path` (created or emptied). Throws StudyError.
void write_text_file(const std::filesystem::path& path, const std::string& text);
// Writes all of `text` to the open file `fd`; throws StudyError naming
// `path` when it cannot.
void write_all(int fd, const std::string& text, const std::filesystem::path& path);
// The study's files are read with the one reader of whole files.
using wb::read_text_file;

}  // namespace wb::study
