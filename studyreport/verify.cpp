/*
 * Runs chosen conditions of a study a second time in a temporary copy and checks, by SHA-256, that
 * the study's files and the rerun's both match the checksums recorded earlier. verify_study drives
 * it: chosen_conditions picks, conditions without a record are set aside, scratch_copy builds a
 * study of the rest, study::run_study runs that, and compare_condition judges the folders pair by
 * pair. Checksums alone decide the verdict; first_difference only words the message. The scratch
 * folder is removed when everything matches and kept when something differs.
 */
#include "studyreport/verify.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <sstream>

#include "dispatch/runner.h"
#include "study/run_record.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::studyreport {

namespace {

constexpr std::size_t kShownLine = 60;  // characters of a differing line shown

// The carriage return goes first, so it neither shows nor counts towards the limit: a line of 61
// characters before its CR shows 60 and the dots, one of 60 shows whole.
std::string shown(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string text = study::one_line(std::string(line.substr(0, kShownLine)));
  return "'" + text + (line.size() > kShownLine ? "...'" : "'");
}

// The folder made for the rerun, only the user's (mkdtemp makes it 0700).
std::filesystem::path scratch_folder() {
  // The error_code overload does not throw, so a missing temporary directory falls back to /tmp.
  std::error_code error;
  auto base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  // mkdtemp overwrites the six X's in this buffer, so the string must be writable and holds the
  // real path afterwards.
  std::string name = (base / "wbstudy-verify-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) {
    throw study::StudyError("cannot make a scratch folder in " + base.string() + ": " +
                            std::strerror(errno));
  }
  return name;
}

// The study's own files, its conditions cut to those chosen, and their
// answers: what a run needs and nothing it made.
study::Study scratch_copy(const study::Study& study,
                          const std::vector<const study::Condition*>& chosen,
                          const std::filesystem::path& scratch) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(study.dir)) {
    // Only plain files directly in the study's folder are taken; subfolders are passed over.
    // is_regular_file follows links, so a link to a file has to be turned away by the second test.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    std::filesystem::copy_file(entry.path(), scratch / entry.path().filename(), error);
    if (error) {
      throw study::StudyError("cannot copy " + entry.path().string() + " to " + scratch.string() +
                              ": " + error.message());
    }
  }
  // Loaded from the scratch folder instead of copied from `study`, so that copy.folder() leads to
  // the rerun's folders and the run does not write into the study itself.
  study::Study copy = study::load_study(scratch);
  copy.conditions.clear();
  for (const study::Condition* condition : chosen) {
    copy.conditions.push_back(*condition);
    const auto folder = copy.folder(*condition);
    // One error code serves both steps: the answers are copied only if the folder was made, and
    // the check below reports whichever failed.
    std::filesystem::create_directory(folder, error);
    if (!error) {
      std::filesystem::copy_file(study.folder(*condition) / study::kAnswersFile,
                                 folder / study::kAnswersFile, error);
    }
    if (error) {
      throw study::StudyError("cannot copy the answers of " + study.describe(*condition) + " to " +
                              folder.string() + ": " + error.message());
    }
  }
  // The conditions were cut in memory only; the files copied above still describe the whole study,
  // so they are written again from `copy`.
  study::write_study_files(copy);
  return copy;
}

}  // namespace

// Collects the named conditions and the sampled ones in one set, so a condition picked twice
// counts once, then walks the study to return them in its own order. The pointers lead into
// study.conditions, so the study must outlive them and that vector must not change.
std::vector<const study::Condition*> chosen_conditions(const study::Study& study,
                                                       const VerifyRequest& request) {
  std::set<const study::Condition*> picked;
  for (const std::string& task : request.conditions) picked.insert(&study.find(task));
  if (request.sample) {
    const std::size_t k = *request.sample;
    // A sample of 0 has to be refused: it could leave `picked` empty, which below means every
    // condition.
    if (k == 0 || k > study.conditions.size()) {
      throw study::StudyError("--sample " + std::to_string(k) + ": the study has " +
                              std::to_string(study.conditions.size()) + " conditions");
    }
    // Shuffling the positions and taking the first k gives k different conditions, with no need to
    // redraw repeats. The seed comes from random_device, so another call may choose others.
    std::vector<std::size_t> order(study.conditions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::random_device entropy;
    std::mt19937_64 shuffle(entropy());
    std::shuffle(order.begin(), order.end(), shuffle);
    for (std::size_t i = 0; i < k; ++i) picked.insert(&study.conditions[order[i]]);
  }
  std::vector<const study::Condition*> chosen;
  for (const study::Condition& condition : study.conditions) {
    if (picked.empty() || picked.count(&condition)) chosen.push_back(&condition);
  }
  return chosen;
}

std::string first_difference(const std::string& a, const std::string& b, const std::string& first,
                             const std::string& second) {
  const auto la = study::lines_of(a);
  const auto lb = study::lines_of(b);
  for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    // All earlier lines were equal here, so the shorter text is a beginning of the longer. The
    // loop's bound rules out both having ended.
    if (i >= la.size()) return where + first + " has ended, " + second + " has " + shown(lb[i]);
    if (i >= lb.size())
      return where + first + " has " + shown(la[i]) + ", " + second + " has ended";
    if (la[i] != lb[i])
      return where + first + " has " + shown(la[i]) + ", " + second + " " + shown(lb[i]);
  }
  // Both texts split into equal lines, so what differs is something lines_of does not keep. Two
  // identical texts would get this answer too.
  return "the same lines, ended differently";
}

// Joins the two records by file name and gives one verdict per name. A check with an empty name
// speaks for the whole condition, when one of the records is absent and no file can be compared.
std::vector<FileCheck> compare_condition(const std::filesystem::path& study_folder,
                                         const std::filesystem::path& rerun_folder) {
  const auto recorded = study::read_checksums(study_folder);
  if (!recorded) return {{"", "it has no record of its files"}};
  const auto rerun = study::read_checksums(rerun_folder);
  if (!rerun) return {{"", "its rerun left no record: the program did not start"}};
  // A name found in only one record leaves the other half of its pair empty, which the first two
  // tests in the loop look for. The map also puts the verdicts in order of name.
  std::map<std::string, std::pair<std::string, std::string>> files;  // recorded, rerun
  for (const study::FileChecksum& file : *recorded) files[file.name].first = file.sha256;
  for (const study::FileChecksum& file : *rerun) files[file.name].second = file.sha256;
  std::vector<FileCheck> checks;
  for (const auto& [name, sums] : files) {
    const auto& [recorded_sha, rerun_sha] = sums;
    if (rerun_sha.empty()) {
      checks.push_back({name, "the rerun did not write it"});
      continue;
    }
    if (recorded_sha.empty()) {
      checks.push_back({name, "the rerun wrote it, but the record has no such file"});
      continue;
    }
    std::string study_sha;
    try {
      // The study's file is hashed now, not taken from its record, so a change made since the run
      // shows. The rerun's checksum comes from the record it has just written.
      study_sha = study::file_sha256(study_folder / name);
    } catch (const study::StudyError&) {
      checks.push_back({name, "it is missing from the study (or unreadable)"});
      continue;
    }
    const bool study_ok = study_sha == recorded_sha;
    const bool rerun_ok = rerun_sha == recorded_sha;
    if (study_ok && rerun_ok) {
      checks.push_back({name, ""});
      continue;
    }
    // The verdict is already settled here; a file that cannot be read as text counts as empty and
    // affects only the wording.
    const std::string a = study::read_text_file(study_folder / name).value_or("");
    const std::string b = study::read_text_file(rerun_folder / name).value_or("");
    const std::string where = first_difference(a, b, "the study's", "the rerun's");
    if (study_ok) {
      checks.push_back({name, "the rerun's differs from the record (SHA-256), first at " + where});
    } else if (rerun_ok) {
      checks.push_back({name, "the study's is not the file recorded when the condition ran "
                              "(SHA-256); the rerun makes the recorded one again, which differs "
                              "from it first at " +
                                  where});
    } else {
      checks.push_back({name, "neither the study's nor the rerun's is the file recorded "
                              "(SHA-256); they differ first at " +
                                  where});
    }
  }
  return checks;
}

// Returns 1 when any file differs, and also when a chosen condition has no record, even if all the
// others match.
int verify_study(const study::Study& study, const VerifyRequest& request, std::ostream& out,
                 std::ostream& err) {
  const auto chosen = chosen_conditions(study, request);
  std::vector<const study::Condition*> recorded;
  std::size_t unrecorded = 0;
  for (const study::Condition* condition : chosen) {
    if (study::read_checksums(study.folder(*condition))) {
      recorded.push_back(condition);
      continue;
    }
    ++unrecorded;
    err << "wbstudy: " << study.describe(*condition)
        << ": no record of its files (it has not run since wbstudy began recording runs): run "
           "it again with wbstudy run, then verify\n";
  }
  // Leaves before a scratch folder is made, as there is nothing to run again.
  if (recorded.empty()) return 1;

  const auto scratch = scratch_folder();
  const study::Study copy = scratch_copy(study, recorded, scratch);
  out << "running " << recorded.size() << " condition" << (recorded.size() == 1 ? "" : "s")
      << " again in " << scratch.string() << " with " << request.program.string() << "\n";
  // Flushed so that the line is visible before the run, which may take long.
  out.flush();
  study::RunRequest run;
  run.program = request.program;
  run.jobs = request.jobs;
  // The run's progress is collected and dropped; its errors still reach `err`. How the rerun went
  // is judged below by the files it left.
  std::ostringstream progress;
  study::run_study(copy, run, progress, err);

  std::size_t differing = 0;
  for (const study::Condition* condition : recorded) {
    const auto checks = compare_condition(study.folder(*condition), copy.folder(*condition));
    std::size_t bad = 0;
    for (const FileCheck& check : checks) {
      if (check.problem.empty()) continue;
      ++bad;
      err << "wbstudy: " << study.describe(*condition) << ": "
          << (check.name.empty() ? "" : check.name + ": ") << check.problem << "\n";
    }
    if (bad == 0) {
      out << study.describe(*condition) << ": " << checks.size() << " files as recorded\n";
    } else {
      ++differing;
    }
  }
  // Returning here skips the removal below, so the differing files can be looked at.
  if (differing > 0) {
    err << "wbstudy: " << differing << " of " << recorded.size()
        << " conditions verified differ from their record; the rerun's files are kept in "
        << scratch.string() << "\n";
    return 1;
  }
  std::error_code error;
  // With an error_code, a folder that cannot be removed does not turn a good verdict into an
  // exception.
  std::filesystem::remove_all(scratch, error);
  out << "every file of the " << recorded.size() << " condition"
      << (recorded.size() == 1 ? "" : "s")
      << " verified is as recorded (SHA-256): they repeat byte for byte\n";
  return unrecorded > 0 ? 1 : 0;
}

}  // namespace wb::studyreport
