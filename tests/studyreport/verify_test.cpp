// verify's verdicts: the first differing line, and a condition's files
// against their record and against a rerun.

#include "studyreport/verify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "study/run_record.h"
#include "study/study_folder.h"
#include "tests/study/temporary_folder.h"

namespace wb::studyreport {
namespace {

// Lines are compared without their ends, so a carriage return is not shown and a missing last
// newline has a message of its own. Blanks stay visible inside the quotes, a control character
// shows as a question mark, and a line of 70 characters is cut to 60 with dots after it.
TEST(FirstDifference, NamesTheLineAndBothTexts) {
  const struct {
    std::string a, b;
    std::string said;
  } cases[] = {
      {" 2 \r\n .5 \r\n", " 2 \r\n .6 \r\n", "line 2: A has ' .5 ', B ' .6 '"},
      {"x\n", "x\ny\n", "line 2: A has ended, B has 'y'"},
      {"x\ny\n", "x\n", "line 2: A has 'y', B has ended"},
      {"same\n", "same", "the same lines, ended differently"},
      {std::string(70, 'a') + "\n", std::string(70, 'b') + "\n",
       "line 1: A has '" + std::string(60, 'a') + "...', B '" + std::string(60, 'b') + "...'"},
      {"tab\there\n", "tab here\n", "line 1: A has 'tab?here', B 'tab here'"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_difference(c.a, c.b, "A", "B"), c.said);
}

// Gives each test two empty sibling folders, study and rerun. A test fills them with run_into, may
// then tamper with a file, and reads the verdicts through problems.
class CompareTest : public TemporaryFolderTest {
 protected:
  void SetUp() override {
    // Must come first: the base sets dir_ and empties it, and the folders below are made inside
    // it.
    TemporaryFolderTest::SetUp();
    std::filesystem::create_directories(dir_ / "study");
    std::filesystem::create_directories(dir_ / "rerun");
  }

  // Writes the files into the folder and records them as a run would.
  void run_into(const std::string& folder, const std::map<std::string, std::string>& files) {
    // The files are written before the record is made, so the record describes them as they are at
    // this point. A test that wants a mismatch changes a file after this call.
    for (const auto& [name, text] : files) study::write_text_file(dir_ / folder / name, text);
    study::record_condition_run(dir_ / folder, {{}, {"/bin/true"}},
                                std::chrono::system_clock::now());
  }
  // Keeps just the checks that found something, keyed by file name. A problem of the whole
  // condition, such as a missing record, has the empty name as its key.
  std::map<std::string, std::string> problems() {
    std::map<std::string, std::string> found;
    for (const FileCheck& check : compare_condition(dir_ / "study", dir_ / "rerun")) {
      if (!check.problem.empty()) found[check.name] = check.problem;
    }
    return found;
  }
};

const std::map<std::string, std::string> kRun{
    {"answers.txt", "2\n"}, {"results.txt", " 2 \r\n 1 \r\n .5 \r\n .7 \r\n"}, {"status", "0\n"}};

TEST_F(CompareTest, TheSameRunHasNothingToSay) {
  run_into("study", kRun);
  run_into("rerun", kRun);
  const auto checks = compare_condition(dir_ / "study", dir_ / "rerun");
  // A file that agrees still yields a check, one for each of the three in kRun, so the empty
  // result below can't come from comparing nothing.
  EXPECT_EQ(checks.size(), 3u);
  EXPECT_TRUE(problems().empty());
}

TEST_F(CompareTest, ARerunThatDiffersIsNamedWithItsLine) {
  run_into("study", kRun);
  auto other = kRun;
  // Changed before run_into, so the rerun's record matches its own file and the two runs alone
  // disagree.
  other["results.txt"] = " 2 \r\n 1 \r\n .5 \r\n .8 \r\n";
  run_into("rerun", other);
  EXPECT_EQ(problems(), (std::map<std::string, std::string>{
                            {"results.txt",
                             "the rerun's differs from the record (SHA-256), first at line 4: the "
                             "study's has ' .7 ', the rerun's ' .8 '"}}));
}

TEST_F(CompareTest, AStudyFileChangedSinceItsRunIsNamed) {
  run_into("study", kRun);
  run_into("rerun", kRun);
  // Rewritten after the record was made: the file no longer matches its own record, while the
  // rerun still does. The verdict must blame the study's file and still name the line.
  study::write_text_file(dir_ / "study" / "results.txt", " 2 \r\n 1 \r\n .5 \r\n .9 \r\n");
  const auto found = problems();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found.at("results.txt").find("the study's is not the file recorded"),
            std::string::npos);
  EXPECT_NE(found.at("results.txt").find("line 4: the study's has ' .9 ', the rerun's ' .7 '"),
            std::string::npos);
}

TEST_F(CompareTest, FilesMissingOrExtraOnEitherSide) {
  run_into("study", kRun);
  auto other = kRun;
  // Four fates in one comparison: status is in the study's record alone, printer.txt in the rerun
  // alone, answers.txt is recorded but deleted from the study, and results.txt agrees and so is
  // not listed.
  other.erase("status");
  other["printer.txt"] = "page\n";
  run_into("rerun", other);
  std::filesystem::remove(dir_ / "study" / "answers.txt");
  EXPECT_EQ(problems(), (std::map<std::string, std::string>{
                            {"answers.txt", "it is missing from the study (or unreadable)"},
                            {"printer.txt", "the rerun wrote it, but the record has no such file"},
                            {"status", "the rerun did not write it"}}));
}

TEST_F(CompareTest, NoRecordOnEitherSide) {
  // Both folders exist but are empty. The study's missing record is reported alone, and the
  // rerun's is mentioned only once the study has one.
  EXPECT_EQ(problems(),
            (std::map<std::string, std::string>{{"", "it has no record of its files"}}));
  run_into("study", kRun);
  EXPECT_EQ(problems(), (std::map<std::string, std::string>{
                            {"", "its rerun left no record: the program did not start"}}));
}

}  // namespace
}  // namespace wb::studyreport
