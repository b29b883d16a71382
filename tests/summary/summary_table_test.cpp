// The summary's table and CSVs: conditions by name, the width, the wide
// table's first columns as they always were, warnings, and undefined
// figures shown as such.

#include "summary/summary_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "study/condition_names.h"
#include "summary/summary.h"
#include "summary/summary_csv.h"
#include "tests/study/temporary_folder.h"

namespace wb::summary {
namespace {

// Two conditions of a ROVIN study, the Gaussian (3) and the slash (8), in a
// folder of their own so their answers can be read.
class SummaryTableTest : public TemporaryFolderTest {
 protected:
  // The base SetUp runs first because dir_ comes from that fixture and is copied into the study.
  // Each condition's values line up by position with the columns, so c002 reads N 10, dist 8, seed
  // 256.
  void SetUp() override {
    TemporaryFolderTest::SetUp();
    study_.dir = dir_;
    study_.edition = study::StudyEdition::rovin;
    study_.labels = {"mean", "median", "lo", "hi"};
    study_.columns = {"N", "dist", "seed"};
    study_.conditions = {{"c001", {"10", "3", "0"}}, {"c002", {"10", "8", "256"}}};
    for (const auto& [condition, dist] : {std::pair{"c001", "3"}, std::pair{"c002", "8"}}) {
      std::filesystem::create_directories(study_.dir / condition);
      // The fifth line of the answers repeats the condition's dist value. That agreement is what
      // lets the number be shown as a name.
      study::write_text_file(study_.dir / condition / study::kAnswersFile,
                             std::string("2\n0\n10\n8\n") + dist + "\ny\n");
    }
  }

  // The results of the two conditions, 40 samplings each: the second's
  // mean has one value far out.
  std::vector<std::optional<study::ResultsData>> results() const {
    // One entry per condition, in the study's order, with the inner values in the order of its
    // labels: mean, median, lo, hi. The lo and hi series keep 0 inside every interval, since wave
    // stays within 0.3 of 0, and make each interval 2.1 wide.
    std::vector<std::optional<study::ResultsData>> all;
    // With 1e6 at j = 7 the other 39 values are practically equal, so the kurtosis comes to 1 /
    // (0.025 * 0.975) - 3, about 38, whatever the outlier's size. The 0.5 in c001 is too mild to
    // raise a warning.
    for (const double outlier : {0.5, 1e6}) {
      study::ResultsData data;
      data.samplings = 40;
      data.values.assign(4, {});
      for (int j = 0; j < 40; ++j) {
        const double wave = 0.3 * std::sin(j);
        data.values[0].push_back(j == 7 ? outlier : wave);
        data.values[1].push_back(0.5 * wave);
        data.values[2].push_back(wave - 1);
        data.values[3].push_back(wave + 1.1);
      }
      all.push_back(data);
    }
    return all;
  }

  Summary summary(const SummaryOptions& options) const {
    return summarise(study_, plan_summary(study_, options), results());
  }

  study::Study study_;
};

// Counts bytes per line and gives 0 for empty text, so an upper limit on it passes for an empty
// table too; the tests check the content as well.
std::size_t widest(const std::string& text) {
  std::istringstream lines(text);
  std::size_t width = 0;
  for (std::string line; std::getline(lines, line);) width = std::max(width, line.size());
  return width;
}

TEST_F(SummaryTableTest, ConditionsShowTheirDistributionsByName) {
  const study::ShownFactors shown = study::shown_factors(study_);
  EXPECT_EQ(shown.columns, (std::vector<std::size_t>{0, 1})) << "the seed stays in the files";
  EXPECT_EQ(shown.values[0][1], "Gaussian(0,1)");
  EXPECT_EQ(shown.values[1][1], "slash");
  EXPECT_EQ(shown.values[0][0], "10") << "N is no distribution answer";
  EXPECT_EQ(study::distribution_name(11), "Gaussian(mu,sigma^2)");
  EXPECT_EQ(study::distribution_name(18), "");
  // An answer that is not the column's value names nothing.
  study::write_text_file(study_.dir / "c002" / study::kAnswersFile, "2\n0\n10\n8\n9\n");
  // The file changed is that of c002, yet the value read is that of c001, whose own answer still
  // matches. One mismatch takes the names from the whole column.
  EXPECT_EQ(study::shown_factors(study_).values[0][1], "3");
}

TEST_F(SummaryTableTest, BlocksFitTheWidthAndTheWideTableKeepsTheEarlierColumns) {
  SummaryOptions options;
  options.truths = {"0"};
  options.reference = "mean";
  options.intervals = {"ci=lo:hi"};
  const Summary figures = summary(options);
  const std::string table = summary_table(study_, figures, Layout::blocks);
  EXPECT_LE(widest(table), 80u) << table;
  // The second find starts just past the first newline, so the text compared is the title and the
  // header row without its line end.
  EXPECT_EQ(table.substr(0, table.find('\n', table.find('\n') + 1)),
            "location and bias (M = 40)\n"
            "condition  N   dist           statistic               bias  median bias [bs]");
  EXPECT_NE(table.find("precision, continued (M = 40)"), std::string::npos) << table;
  EXPECT_NE(table.find("c002       10  slash          mean"), std::string::npos) << table;
  EXPECT_NE(table.find("emp. SE [jk]"), std::string::npos);
  EXPECT_NE(table.find("median bias [bs]"), std::string::npos);
  EXPECT_NE(table.find("\n  c002 10 slash mean: kurtosis 38"), std::string::npos) << table;
  EXPECT_EQ(table.find("c001 10 Gaussian(0,1) mean: kurtosis"), std::string::npos) << table;
  // Relative bias divides by the true value, and "0" holds for all the statistics here, so the
  // column has no figure to show and is dropped.
  EXPECT_EQ(table.find("rel. bias"), std::string::npos) << "nowhere defined with a true value of 0";

  // The wide table: the earlier columns first, in their order.
  const std::string wide = summary_table(study_, figures, Layout::wide);
  const std::string header = wide.substr(0, wide.find('\n'));
  std::size_t at = 0;
  for (const char* column : {"condition  N   dist           statistic", "  M  non-finite", "  mean",
                             "  bias", "  emp. SE", "  MSE", "  rel. eff. vs mean",
                             "  emp. SE MCSE [jk]", "  rel. eff. MCSE [jk]", "  RMSE [jk]"}) {
    // Each search starts where the last column was found, which checks the order but lets other
    // columns stand between. After a miss, at is npos and the remaining columns fail too.
    const auto found = header.find(column, at);
    EXPECT_NE(found, std::string::npos) << column << " in " << header;
    at = found;
  }
  EXPECT_GT(widest(wide), 80u);
}

TEST_F(SummaryTableTest, WideFactorValuesAreListedAboveTheBlocks) {
  // The name and both values go in at index 2, between dist and seed, because columns and values
  // are matched by position.
  study_.columns.insert(study_.columns.begin() + 2, "a_rather_long_factor_name");
  study_.conditions[0].values.insert(study_.conditions[0].values.begin() + 2, "the first value");
  study_.conditions[1].values.insert(study_.conditions[1].values.begin() + 2,
                                     "the second and much longer value");
  SummaryOptions options;
  options.truths = {"0"};
  const std::string table = summary_table(study_, summary(options), Layout::blocks);
  EXPECT_LE(widest(table), 80u) << table;
  // The text before the first blank line is the list of factors. The c002 line is 76 characters
  // long up to "longer"; " value" would make it 82, so it wraps, indented by the six characters of
  // "c002: ".
  EXPECT_EQ(table.substr(0, table.find("\n\n")),
            "c001: N=10, dist=Gaussian(0,1), a_rather_long_factor_name=the first value\n"
            "c002: N=10, dist=slash, a_rather_long_factor_name=the second and much longer\n"
            "      value")
      << table;
  EXPECT_NE(table.find("\ncondition  statistic"), std::string::npos) << table;
  EXPECT_NE(table.find("\n  c002 mean: kurtosis"), std::string::npos) << table;
}

TEST_F(SummaryTableTest, UndefinedFiguresAreShownSo) {
  SummaryOptions options;
  options.truths = {"mean=0"};
  options.tests = {"median=0.15"};
  // A single sampling has a mean of 0.5 and so a bias of 0.5 against 0, but no spread from which
  // to estimate an error. The second condition has no results at all.
  study::ResultsData one;
  one.samplings = 1;
  one.values = {{0.5}, {0.25}, {0}, {1}};
  const Summary figures = summarise(study_, plan_summary(study_, options), {one, std::nullopt});
  const std::string table = summary_table(study_, figures, Layout::blocks);
  EXPECT_NE(table.find("0.5 (undefined)"), std::string::npos) << table;
  EXPECT_NE(table.find("  undefined"), std::string::npos) << "emp. SE of one value: " << table;
  // An error that can't be estimated must not appear as zero, which would read as perfect
  // precision.
  EXPECT_EQ(table.find("(0)"), std::string::npos) << table;
  // The one median, 0.25, lies beyond 0.15, so the rejection rate is 1 of 1.
  EXPECT_NE(table.find("median         0.15  1 (undefined)"), std::string::npos) << table;
  const std::string csv = summary_long_csv(study_, figures);
  // Estimate and error are left empty while the method is still named. The dist stays 3 here, as
  // the CSVs keep the study's own values and not the names.
  EXPECT_NE(csv.find("c001,10,3,0,mean,emp_se,,,jackknife,\r\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("median,bias"), std::string::npos) << "no true value, no bias";
}

TEST_F(SummaryTableTest, CsvsHoldEveryMeasure) {
  SummaryOptions options;
  options.truths = {"0"};
  options.reference = "mean";
  options.intervals = {"ci=lo:hi"};
  options.tests = {"mean=0.25"};
  const Summary figures = summary(options);
  const std::string wide = summary_csv(study_, figures);
  EXPECT_EQ(wide.substr(0, wide.find("rel_eff_mcse,")),
            "condition,N,dist,seed,statistic,M,non_finite,mean,mean_mcse,"
            "bias,bias_mcse,emp_se,emp_se_mcse,mse,mse_mcse,rel_eff,");
  // The interval has its own row under the name ci, and its mean is empty because that measure
  // belongs to single statistics.
  EXPECT_NE(wide.find("\r\nc001,10,3,0,ci,40,0,,"), std::string::npos) << wide;
  const std::string longer = summary_long_csv(study_, figures);
  EXPECT_EQ(longer.substr(0, longer.find("\r\n")),
            "condition,N,dist,seed,statistic,measure,estimate,mcse,mcse_method,warning");
  // The rel_bias entry ends in two commas because the long CSV keeps a row for an undefined
  // measure, with an empty estimate, where the blocks table drops the column.
  for (const char* measure :
       {",mean,bias,", ",mean,rel_bias,,", ",mean,emp_se,", ",mean,mse,", ",mean,rmse,",
        ",median,rel_eff,", ",ci,coverage,", ",ci,be_coverage,", ",ci,width,", ",mean,rejection,",
        ",mean,median_bias,", ",mean,robust_spread,"}) {
    EXPECT_NE(longer.find(measure), std::string::npos) << measure;
  }
  EXPECT_NE(longer.find(",jackknife,heavy tails: kurtosis "), std::string::npos);
}

}  // namespace
}  // namespace wb::summary
