#pragma once

// A study on disk, as `wbstudy grid` writes it and the other commands read it:
//   DIR/study.txt       labels, results file name, edition, draws per condition
//   DIR/template.txt    the template the grid was made from
//   DIR/conditions.csv  condition id and values (RFC 4180), planned seed or clock
//   DIR/c001/answers.txt, ...  one folder per condition; a run adds the
//                       program's files, screen.txt, stderr.txt and status

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wb::study {

inline constexpr const char* kStudyFile = "study.txt";
inline constexpr const char* kTemplateCopy = "template.txt";
inline constexpr const char* kConditionsFile = "conditions.csv";
inline constexpr const char* kAnswersFile = "answers.txt";
inline constexpr const char* kScreenFile = "screen.txt";
inline constexpr const char* kStderrFile = "stderr.txt";
inline constexpr const char* kStatusFile = "status";
inline constexpr const char* kPrinterFile = "printer.txt";

struct Condition {
  std::string id;                   // c001, ...: also its folder's name
  std::vector<std::string> values;  // one per column of Study::columns
};

struct Study {
  std::filesystem::path dir;
  std::vector<std::string> labels;
  std::string results_file;
  std::string edition;             // "rovin", "rovak", or empty when the grid implies none
  std::uint64_t draws = 0;         // uniforms per condition, 0 when not given
  std::vector<std::string> columns;  // value columns of conditions.csv, after "condition"
  std::vector<Condition> conditions;

  std::filesystem::path folder(const Condition& condition) const { return dir / condition.id; }
  std::filesystem::path results_path(const Condition& condition) const {
    return folder(condition) / results_file;
  }
  // The condition's value of a column, if the study has that column.
  std::optional<std::string> value(const Condition& condition, const std::string& column) const;
  // "c003 (N=40, dist=8)", for messages.
  std::string describe(const Condition& condition) const;
  // The condition of a Slurm task number (1, 2, ...) or of an id.
  const Condition& find(const std::string& task_or_id) const;
};

// The id of condition `number` (from 1) of `count`: "c" and the number with
// at least three digits.
std::string condition_id(std::size_t number, std::size_t count);

// Reads DIR's study. Throws StudyError naming the file and what is wrong.
Study load_study(const std::filesystem::path& dir);

// Writes study.txt and conditions.csv of `study` (its folders are the caller's).
void write_study_files(const Study& study);

// Writes `text` to `path` (created or emptied). Throws StudyError.
void write_text_file(const std::filesystem::path& path, const std::string& text);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace wb::study
