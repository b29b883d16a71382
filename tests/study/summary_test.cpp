// The performance measures and their Monte Carlo standard errors, and the
// box plot figures, on small samples worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "study/plot.h"
#include "study/study_error.h"
#include "study/summary.h"

namespace wb::study {
namespace {

// Both kinds of non-finite value are used, since an infinity must be left out of the measures just
// as a NaN is.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Summary, MeasuresFollowTheStandardFormulas) {
  // x = 1, 2, 3, 6 (and two non-finite values, left out); true value 2.
  // mean 3, sum of squares about it 14, s^2 = 14/3; squared errors 1, 0, 1,
  // 16: MSE 4.5, their deviations from it -3.5, -4.5, -3.5, 11.5.
  const std::vector<double> x{1, kNaN, 2, 3, kInf, 6};
  // The missing reference is why the relative efficiency is NaN at the end.
  const Performance p = assess(x, 2.0L, std::nullopt);
  const long double s = std::sqrt(14.0L / 3);
  // This counts all values, the two left out included; the measures below divide by the four
  // finite ones.
  EXPECT_EQ(p.samplings, 6u);
  EXPECT_EQ(p.non_finite, 2u);
  EXPECT_DOUBLE_EQ(p.mean.value, 3);
  // The standard error of a mean is s / sqrt(n), here with n = 4.
  EXPECT_DOUBLE_EQ(p.mean.mcse, s / 2);
  EXPECT_DOUBLE_EQ(p.bias.value, 1);
  // The true value is a constant, so subtracting it leaves the error of the mean unchanged.
  EXPECT_DOUBLE_EQ(p.bias.mcse, s / 2);
  EXPECT_DOUBLE_EQ(p.emp_se.value, s);
  // The divisor is sqrt(2(n - 1)), which is sqrt(6) for n = 4.
  EXPECT_DOUBLE_EQ(p.emp_se.mcse, s / std::sqrt(6.0L));
  EXPECT_DOUBLE_EQ(p.mse.value, 4.5);
  // The squared deviations add up to 177 and are divided by n(n - 1) = 12, which gives about 3.84.
  EXPECT_DOUBLE_EQ(p.mse.mcse, std::sqrt((3.5L * 3.5L * 2 + 4.5L * 4.5L + 11.5L * 11.5L) / 12));
  EXPECT_TRUE(std::isnan(p.rel_eff.value));
}

TEST(Summary, RelativeEfficiencyIsTheReferencesVarianceOverTheStatistics) {
  // y = 2x + noise: var(x)/var(y) over the pairs where both are finite.
  const std::vector<double> reference{1, 2, 3, 4, kNaN};
  const std::vector<double> x{2, 4, 7, 8, 5};
  const Performance p = assess(x, std::nullopt, std::span<const double>(reference));
  // Pairs (1,2) (2,4) (3,7) (4,8): sums of squares 5 and 22.75, of
  // cross products 10.5.
  const long double re = 5.0L / 22.75L;
  const long double r = 10.5L / std::sqrt(5.0L * 22.75L);
  EXPECT_DOUBLE_EQ(p.rel_eff.value, re);
  // The 3 is n - 1 for four pairs. With re about 0.22 and r squared about 0.969, the error is
  // about 0.045.
  EXPECT_DOUBLE_EQ(p.rel_eff.mcse, 2 * re * std::sqrt((1 - r * r) / 3));
  // Against itself a statistic has r = 1, so the root must come out as zero; the comparison allows
  // practically no rounding error around it.
  const Performance self = assess(reference, std::nullopt, std::span<const double>(reference));
  EXPECT_DOUBLE_EQ(self.rel_eff.value, 1);
  EXPECT_DOUBLE_EQ(self.rel_eff.mcse, 0);
  EXPECT_TRUE(std::isnan(p.bias.value)) << "no true value, no bias";
}

TEST(Summary, TooFewValuesHaveNoSpread) {
  // One value has a mean, but the spread would divide by n - 1 = 0, so it is NaN. With no finite
  // value the mean is NaN too.
  const Performance one = assess(std::vector<double>{4}, 0.0L, std::nullopt);
  EXPECT_DOUBLE_EQ(one.mean.value, 4);
  EXPECT_TRUE(std::isnan(one.emp_se.value));
  const Performance none = assess(std::vector<double>{kNaN}, 0.0L, std::nullopt);
  EXPECT_EQ(none.non_finite, 1u);
  EXPECT_TRUE(std::isnan(none.mean.value));
}

TEST(Summary, TableAndCsvShowEachConditionAndStatistic) {
  Study study;
  study.labels = {"mean", "median"};
  study.columns = {"N", "seed"};
  study.conditions = {{"c001", {"10", "0"}}};
  const std::vector<double> x{1, 2, 3, 6};
  // The 0 is the row's index into study.conditions.
  const std::vector<SummaryRow> rows{
      {0, "mean", assess(x, 2.0L, std::span<const double>(x))},
      {0, "median", assess(x, 2.0L, std::span<const double>(x))}};
  const std::string table = summary_table(study, rows, true, "mean");
  EXPECT_NE(table.find("condition  N   statistic"), std::string::npos) << table;
  EXPECT_EQ(table.find("seed"), std::string::npos) << "the planned seed stays in the files";
  // The cell is the mean with its Monte Carlo standard error in brackets: 2.1602 / 2 = 1.0801,
  // shortened to 1.08.
  EXPECT_NE(table.find("3 (1.08)"), std::string::npos) << table;
  const std::string csv = summary_csv(study, rows);
  // Lines end in CR LF, so the header is the text before the first such pair. Unlike the table, it
  // keeps the seed column.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "condition,N,seed,statistic,M,non_finite,mean,mean_mcse,bias,bias_mcse,emp_se,"
            "emp_se_mcse,mse,mse_mcse,rel_eff,rel_eff_mcse");
  // After the statistic come 4 values, 0 non-finite, mean 3, its error to nine significant digits,
  // and bias 1.
  EXPECT_NE(csv.find("\r\nc001,10,0,median,4,0,3,1.08012345,1,"), std::string::npos) << csv;
}

TEST(BoxFigures, HingesFollowTheWorkbenchRule) {
  // N = 10: median (X5 + X6)/2, hinges X3 and X8 of the sorted values.
  const BoxFigures box = box_figures({10, 1, 9, 2, 8, 3, 7, 4, 6, 5});
  EXPECT_EQ(box.median, 5.5f);
  EXPECT_EQ(box.lower_hinge, 3);
  EXPECT_EQ(box.upper_hinge, 8);
  // The hinge width is 5, so values from 3 - 7.5 to 8 + 7.5 are within reach and the whiskers run
  // to the extremes.
  EXPECT_EQ(box.low_whisker, 1);
  EXPECT_EQ(box.high_whisker, 10);
  EXPECT_TRUE(box.outliers.empty());
  // N = 7 (and a NaN left out): hinges (X2 + X3)/2 and (X5 + X6)/2; 100 is
  // beyond 1.5 hinge widths of the upper hinge.
  const BoxFigures wide = box_figures({1, 2, 3, 4, 5, 6, 100, kNaN});
  EXPECT_EQ(wide.non_finite, 1u);
  EXPECT_EQ(wide.lower_hinge, 2.5f);
  EXPECT_EQ(wide.upper_hinge, 5.5f);
  // The width is 3, so the upper limit is 5.5 + 4.5 = 10. The whisker stops at 6, the largest
  // value inside it, and not at the limit.
  EXPECT_EQ(wide.high_whisker, 6);
  EXPECT_EQ(wide.outliers, std::vector<float>{100});
}

TEST(PlotScript, StudyTextsCannotReachGnuplotsCommandLine) {
  // In gnuplot's single quotes only the quote itself needs care, and it is doubled. Backquotes and
  // @ are plain text there, and the newline becomes a blank so that the text cannot end the line.
  EXPECT_EQ(gnuplot_quoted("it's `rm -rf x` @macro\n"), "it''s `rm -rf x` @macro ");
  const PanelData panel{"c001: N=10", {{1, 2, 3}, {2, 3, 4}}};
  PlotRequest request;
  request.output = "a'b.svg";
  const std::string script = gnuplot_script({"mean", "o'brien"}, {panel}, request);
  EXPECT_NE(script.find("set output 'a''b.svg'"), std::string::npos) << script;
  EXPECT_NE(script.find("'o''brien' 2"), std::string::npos) << script;
  // Double quotes would make gnuplot act on backquotes and backslashes, so the script must contain
  // none.
  EXPECT_EQ(script.find('"'), std::string::npos) << "no double-quoted text: " << script;
  request.output = "a\nb.svg";
  // A newline turned into a blank does no harm in a label, but in a file name it would name
  // another file, so the request is refused.
  EXPECT_THROW(gnuplot_script({"mean"}, {panel}, request), StudyError);
}

TEST(PlotScript, ManyPanelsTakePagesOfAtMostThirty) {
  EXPECT_EQ(picture_files("a.svg", 30), std::vector<std::string>{"a.svg"});
  // 61 panels need two full pages and a third for the last one; numbers are added only when there
  // is more than one page.
  EXPECT_EQ(picture_files("a.svg", 61),
            (std::vector<std::string>{"a-1.svg", "a-2.svg", "a-3.svg"}));
  // The dot belongs to the folder's name, so the page number goes at the end and not before ".x".
  EXPECT_EQ(picture_files("d.x/pic", 31), (std::vector<std::string>{"d.x/pic-1", "d.x/pic-2"}));
  const std::vector<PanelData> panels(3000, PanelData{"c", {{1, 2, 3}}});
  PlotRequest request;
  request.output = "p.png";
  const std::string script = gnuplot_script({"mean"}, panels, request);
  std::size_t pages = 0;
  // Each search starts one character past the last match, so that the loop moves on to the next
  // page's terminal line.
  for (auto at = script.find("set terminal pngcairo size "); at != std::string::npos;
       at = script.find("set terminal pngcairo size ", at + 1)) {
    ++pages;
    int width = 0;
    int height = 0;
    std::sscanf(script.c_str() + at, "set terminal pngcairo size %d,%d", &width, &height);
    EXPECT_LE(width, 2520);
    EXPECT_LE(height, 1700);
  }
  // 3000 panels at 30 to a page make 100 pages.
  EXPECT_EQ(pages, 100u);
  EXPECT_NE(script.find("set output 'p-100.png'"), std::string::npos);
}

}  // namespace
}  // namespace wb::study
