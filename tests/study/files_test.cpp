// The files of a study: CSV, results files, the study folder, the numbers
// in them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "study/csv.h"
#include "study/draws_check.h"
#include "study/results_file.h"
#include "study/study_error.h"
#include "study/study_folder.h"
#include "study/text.h"
#include "tests/study/temporary_folder.h"

namespace wb::study {
namespace {

// The last field is empty, so the record ends in a bare comma before its CRLF, and reading it back
// must still give five fields.
TEST(Csv, QuotesWhatNeedsItAndReadsItBack) {
  const std::vector<std::string> fields{"plain", "a,b", "say \"hi\"", "two\r\nlines", ""};
  const std::string record = csv_record(fields);
  EXPECT_EQ(record, "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\",\r\n");
  // The appended record ends in LF alone, so both line ends are accepted. The CRLF inside the
  // quoted field must not split the first record, or three records would come back.
  const auto records = parse_csv(record + "x,y\n", "f.csv");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], fields);
  EXPECT_EQ(records[1], (std::vector<std::string>{"x", "y"}));
  // A quote that is never closed is refused, and so is text that follows a closing quote.
  EXPECT_THROW(parse_csv("a,\"open\n", "f.csv"), StudyError);
  EXPECT_THROW(parse_csv("\"a\"b\n", "f.csv"), StudyError);
}

class ResultsFileTest : public TemporaryFolderTest {
 protected:
  // Each call writes to the same name, so a later text replaces the earlier one and a path
  // returned before then leads to the new text.
  std::filesystem::path file(const std::string& text) {
    const auto path = dir_ / "results.txt";
    write_text_file(path, text);
    return path;
  }
};

// The first line gives the samplings and the second the statistics. The values follow one
// statistic after another: with 3 and 2, the first three numbers go to values[0] and the next
// three to values[1].
TEST_F(ResultsFileTest, ReadsTheProgramsLayoutWithNonFiniteValues) {
  const auto data = read_results_file(file(" 3 \r\n 2 \r\n 1.5 \r\n-.25 \r\n 1E+07 \r\n"
                                           " Inf \r\n-Inf \r\n NaN \r\n"),
                                      2);
  EXPECT_EQ(data.samplings, 3u);
  ASSERT_EQ(data.values.size(), 2u);
  EXPECT_EQ(data.values[0], (std::vector<double>{1.5, -0.25, 1e7}));
  // isinf accepts both signs, so the sign is tested separately. NaN equals nothing, itself
  // included, so this row cannot be compared as a whole vector.
  EXPECT_TRUE(std::isinf(data.values[1][0]) && data.values[1][0] > 0);
  EXPECT_TRUE(std::isinf(data.values[1][1]) && data.values[1][1] < 0);
  EXPECT_TRUE(std::isnan(data.values[1][2]));
}

TEST_F(ResultsFileTest, SaysWhatIsWrongWithAFile) {
  struct Case {
    const char* text;
    std::size_t labels;
    const char* message;
  };
  // A file for M samplings of K statistics holds M x K + 2 numbers, so 2 and 1 call for 4. A last
  // number without a line end is refused even when the count is right, since its digits may be cut
  // off. In the first large header 2^49 x 2^15 is 2^64, one more than 64 bits can count, so the
  // message spells out the product; 2^49 x 2 + 2 still fits and is given as one number.
  const Case cases[] = {
      {" 2 \r\n 1 \r\n 1 \r\n", 1, "cut short: it has 3 of its 4 numbers"},
      {" 2 \r\n 1 \r\n 1 \r\n 2", 1, "has no line end"},
      {" 2 \r\n", 1, "it has no statistics"},
      {"", 1, "it has no samplings"},
      {" 2 \r\n 2 \r\n 1 \r\n 2 \r\n", 1,
       "holds 2 statistics (its second line) but the labels name 1"},
      {" 2 \r\n 1 \r\n 1 \r\n 2 \r\n 3 \r\n", 1, "has 5 numbers, more than the 4"},
      {" 2 \r\n 1 \r\n 1 \r\n 2\r", 1, "its last line (line 4) has no line end"},
      // A header whose M x K does not fit: a promise, not a size to make room for.
      {" 562949953421312 \r\n 32768 \r\n 1 \r\n", 32768,
       "has 3 of its 562949953421312 x 32768 + 2 numbers"},
      {" 562949953421312 \r\n 2 \r\n 1 \r\n", 2, "has 3 of its 1125899906842626 numbers"},
      {" 4611686018427387904 \r\n 1 \r\n", 1, "not a whole number of samplings"},
      {" 999999999999999 \r\n 1 \r\n 1 \r\n", 1, "it has 3 of its 1000000000000001 numbers"},
      {" 2 \r\n 1 \r\n 1 \r\nabc\r\n", 1, "line 4: 'abc' is not a number"},
      {" 2.5 \r\n 1 \r\n", 1, "not a whole number of samplings"},
  };
  for (const Case& c : cases) {
    try {
      read_results_file(file(c.text), c.labels);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const StudyError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_NE(message.find((dir_ / "results.txt").string()), std::string::npos) << message;
    }
  }
  // A missing file is reported with the same exception type as a malformed one.
  std::filesystem::remove(dir_ / "results.txt");
  EXPECT_THROW(read_results_file(dir_ / "results.txt", 1), StudyError);
}

TEST_F(ResultsFileTest, AStudyFolderReadsBackAsWritten) {
  Study study;
  study.dir = dir_;
  study.labels = {"mean", "median"};
  study.results_file = "results.txt";
  study.edition = StudyEdition::rovin;
  study.draws = 24000;
  study.same_seed = true;
  study.registry_id = "0123456789abcdef";
  // c002 has one stream for pass 2 and one for every pass, and streams_of must return both.
  study.streams = {{"c001", 1, StreamKind::rovin_seed, "0", 0, 24000},
                   {"c002", 2, StreamKind::rovin_seed, "-5", 24000, 100},
                   {"c002", kEveryPass, StreamKind::rovak_clock, "12:00:00", 0, 7}};
  study.columns = {"N", "note", "seed"};
  // Values match the columns by position. The comma and quotes in the first note must survive the
  // CSV files, and the empty note of c002 is what describe leaves out below.
  study.conditions = {{"c001", {"10", "a, \"quoted\" value", "0"}}, {"c002", {"40", "", "-5"}}};
  write_study_files(study);
  const Study back = load_study(dir_);
  EXPECT_EQ(back.labels, study.labels);
  EXPECT_EQ(back.results_file, "results.txt");
  EXPECT_EQ(back.edition, StudyEdition::rovin);
  EXPECT_EQ(back.draws, 24000u);
  EXPECT_TRUE(back.same_seed);
  EXPECT_EQ(back.registry_id, "0123456789abcdef");
  EXPECT_EQ(back.streams, study.streams);
  EXPECT_EQ(back.streams_of(back.conditions[1]).size(), 2u);
  EXPECT_EQ(back.columns, study.columns);
  ASSERT_EQ(back.conditions.size(), 2u);
  EXPECT_EQ(back.conditions[0].values, study.conditions[0].values);
  // A condition is found by its number, counted from 1, or by its id. With two conditions, "3" is
  // past the end and throws.
  EXPECT_EQ(back.find("2").id, "c002");
  EXPECT_EQ(back.find("c001").id, "c001");
  EXPECT_THROW(back.find("3"), StudyError);
  // A value the condition does not have (another template's factor) is left out.
  EXPECT_EQ(back.describe(back.conditions[1]), "c002 (N=40, seed=-5)");
  // An id that is not a folder name of the study is refused.
  write_text_file(dir_ / kConditionsFile, "condition,N\r\n../x,10\r\n");
  EXPECT_THROW(load_study(dir_), StudyError);
}

TEST_F(ResultsFileTest, ARunsRecordOfDrawsIsCheckedAgainstItsPlan) {
  Study study;
  study.dir = dir_;
  study.conditions = {{"c001", {}}};
  std::filesystem::create_directories(dir_ / "c001");
  const auto record = dir_ / "c001" / kDrawsRecordFile;
  EXPECT_EQ(check_draws(study, study.conditions[0]).message, "") << "no plan, no check";
  struct Case {
    std::vector<PlannedStream> streams;
    const char* record;  // nullptr: none
    bool overdrew;
    const char* message;
  };
  const std::vector<PlannedStream> rovin{{"c001", 1, StreamKind::rovin_seed, "7", 0, 4000}};
  const std::vector<PlannedStream> rovak{
      {"c001", kEveryPass, StreamKind::rovak_clock, "12:00:00", 0, 10}};
  // The limit is inclusive: 4000 of 4000 passes, 4001 does not. A pass without a planned stream
  // may appear only with 0 uniforms. A stream for every pass grants its limit to each pass anew,
  // so 10 and 10 are fine against a limit of 10. A missing record gives a message but does not
  // count as overdrawn, while an unreadable line does.
  const Case cases[] = {
      {rovin, nullptr, false, "its run recorded no draws"},
      {rovin, "pass 1 uniforms 4000\n", false, ""},
      {rovin, "pass 1 uniforms 4001\n", true,
       "pass 1 drew 4001 uniforms, beyond the 4000 its stream (seed 7)"},
      {rovin, "pass 1 uniforms 10\npass 2 uniforms 0\n", false, ""},
      {rovin, "pass 1 uniforms 10\npass 2 uniforms 5\n", true,
       "pass 2 drew 5 uniforms, but no stream was planned for it"},
      {rovin, "pass one uniforms 4\n", true, "line 1 of"},
      {rovak, "pass 1 uniforms 10\npass 2 uniforms 10\n", false, ""},
      {rovak, "pass 1 uniforms 10\npass 2 uniforms 11\n", true,
       "beyond the 10 its stream (clock 12:00:00)"},
  };
  for (const Case& c : cases) {
    study.streams = c.streams;
    // Keeps a case without a record from seeing the one left by the case before. Removing a file
    // that does not exist is no error.
    std::filesystem::remove(record);
    if (c.record != nullptr) write_text_file(record, c.record);
    const DrawsVerdict verdict = check_draws(study, study.conditions[0]);
    EXPECT_EQ(verdict.overdrew, c.overdrew) << (c.record ? c.record : "none");
    EXPECT_NE(verdict.message.find(c.message), std::string::npos) << verdict.message;
    EXPECT_EQ(overdrawn_conditions(study).size(), c.overdrew ? 1u : 0u);
  }
  EXPECT_EQ(draws_variable_entry(study, study.conditions[0]),
            "WORKBENCH_DRAWS=" + record.lexically_normal().string());
}

// A line feed ends a line and does not begin another, so "a\n" is one line and "\n" one empty
// line. A carriage return stays in the line; one_line replaces each control character with a
// question mark.
TEST(StudyText, LinesWithoutTheirEnds) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(lines_of(""), Lines{});
  EXPECT_EQ(lines_of("a"), Lines{"a"});
  EXPECT_EQ(lines_of("a\n"), Lines{"a"});
  EXPECT_EQ(lines_of("a\n\nb\r\n"), (Lines{"a", "", "b\r"}));
  EXPECT_EQ(lines_of("\n"), Lines{""});
  EXPECT_EQ(one_line("a\tb\x7f\n"), "a?b??");
}

TEST(StudyText, NumbersAreReadWhole) {
  EXPECT_EQ(parse_number(" 2.5 "), 2.5L);
  EXPECT_EQ(parse_number("+1e3"), 1000);
  EXPECT_EQ(parse_number("-0.25"), -0.25L);
  // Several of these begin with a valid number, such as 2 in "2,5" or 3 in "3 4", and are refused
  // because the rest is left over. "nan" is refused here although a results file may hold NaN.
  for (const char* bad : {"", "2,5", "1e", "nan", "0x", "3 4"}) {
    EXPECT_FALSE(parse_number(bad)) << bad;
  }
}

}  // namespace
}  // namespace wb::study
