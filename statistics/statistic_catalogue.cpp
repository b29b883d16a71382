// The catalogue of statistics. Adding a statistic is one row here and its
// handler.

#include "statistics/statistic_catalogue.h"

#include <algorithm>

#include "console/menu.h"
#include "records/catalogue_rows.h"
#include "statistics/inference_statistics.h"
#include "statistics/location_scale.h"

namespace wb {

namespace {

using Held = InputQuestion::Held;
using I = InferenceInputs;

// One prompt serves both t intervals, but kTMean and kTRobust store into different fields.
// Choosing 21 and 23 together therefore asks the same question twice, and neither answer
// overwrites the other.
constexpr std::string_view kTQuantile = "value of t(1-a/2,N-1)= ";
constexpr InputQuestion kTMean{kTQuantile, &I::t_mean_quantile};
constexpr InputQuestion kTRobust{kTQuantile, &I::t_robust_quantile};
// Both chi-squared quantiles hang on row 25, low before high. Row 26 carries no questions, so
// choosing 26 leaves both fields as they were; the same holds for 22 beside 21 and 24 beside 23.
constexpr InputQuestion kChi2Low{"value of chi^2(a/2,N-1)= ", &I::chi2_low_quantile};
constexpr InputQuestion kChi2High{"value of chi^2(1-a/2,N-1)= ", &I::chi2_high_quantile};
// The user answers with degrees of freedom and the field holds a group size, hence plus_one: an
// answer of 9 is kept as 10.
constexpr InputQuestion kNumerator{"degrees of freedom in numerator= ", &I::numerator_size,
                                   Held::plus_one};
constexpr InputQuestion kDenominator{"degrees of freedom in denominator= ", &I::denominator_size,
                                     Held::plus_one};

// clang-format off
constexpr StatisticRow kCatalogue[] = {
    {1, "1  mean ", "mean", compute_mean},
    {2, "2  median ", "median", compute_median},
    {3, "3  10% trimmed mean ", "10%TRIMMED MEAN", compute_trimmed_mean},
    {4, "4  midmean ", "MIDMEAN", compute_midmean},
    {5, "5  trimean ", "TRIMEAN", compute_trimean},
    {6, "6  biweight ", "biweight", compute_biweight},
    {7, "7  range ", "range", compute_range},
    {8, "8  hinge width ", "hinge-width", compute_hinge_width},
    {9, "9  mean absolute deviations ", "meanad", compute_mean_abs_dev},
    {10, "10 MAD ", "MAD", compute_mad},
    {11, "11 standard deviation ", "standard deviation", compute_std_dev},
    {12, "12 variance ", "variance", compute_variance},
    {13, "13 smallest ", "smallest ", compute_smallest},
    {14, "14 2nd smallest ", "2nd smallest ", compute_second_smallest},
    {15, "15 3rd smallest ", "3rd smallest ", compute_third_smallest},
    {16, "16 largest ", "largest ", compute_largest},
    {17, "17 2nd largest ", "2nd largest ", compute_second_largest},
    {18, "18 3rd largest ", "3rd largest ", compute_third_largest},
    {19, "19 t-stat (mean/st.dev./sqr(n))", "standard t-stat ", compute_t_statistic},
    {20, "20 t-stat (med/hingew/1.075/sqr(n))", "robust t-stat ", compute_robust_t_statistic},
    {21, "21 stand. conf. int. for mu (left end)", "stand. conf. int. for mu :left end point ",
     compute_mean_interval_left, {kTMean}},
    {22, "22 stand. conf. int. for mu (right end)", "stand. conf. int. for mu :right end point ",
     compute_mean_interval_right},
    {23, "23 robust conf. int. for mu (left end)", "robust conf. int. for mu :left end point ",
     compute_robust_interval_left, {kTRobust}},
    {24, "24 robust conf. int. for mu (right end)", "robust conf. int. for mu :right end point ",
     compute_robust_interval_right},
    {25, "25 stand. conf. int. for sigma^2 (left end)", "conf. int. for sigma^2 :left end point ",
     compute_variance_interval_left, {kChi2Low, kChi2High}},
    {26, "26 stand. conf. int. for sigma^2 (right end)",
     "conf. int. for sigma^2 :right end point ", compute_variance_interval_right},
    {.code = 27, .menu_text = "27 F-ratio ", .label = "F-ratio ", .handler = compute_f_ratio,
     .inputs = {kNumerator, kDenominator}, .sets_sample_size = f_ratio_sample_sizes},
    {.code = 28, .menu_text = "28 histogram", .label = "", .handler = nullptr,
     .asks_in_loop = true},
};
// clang-format on

static_assert(numbered_from_one(kCatalogue));
// A row that asks in the loop is the histogram, which the report draws.
static_assert(std::ranges::all_of(kCatalogue, [](const StatisticRow& row) {
  // The check runs one way: a row that asks in the loop must have no handler, while a null handler
  // on another row would still compile.
  return !row.asks_in_loop || row.handler == nullptr;
}));

constexpr std::string_view kMenuTitle =
    "statistics available -choose a maximum of 6 -(excluding the histogram)";
// Codes 21 and on stand beside 1, 2, ... from this column (counted from 1).
constexpr std::size_t kMenuLines = 20;
// With 28 rows, codes 21 to 28 stand beside 1 to 8, whose texts take at most 20 characters. The
// text of code 20 is 35 characters long and would reach this column, but it has no neighbour as
// long as there are fewer than 40 rows.
constexpr double kMenuSecondColumn = 35;

}  // namespace

// The span views a constant array of static storage, so it and pointers to its rows stay valid for
// the whole run.
std::span<const StatisticRow> statistic_catalogue() { return kCatalogue; }

const StatisticRow* statistic_row(int code) { return entry_of(kCatalogue, code); }

void print_statistics_menu(Console& console) {
  console.print_text(kScreen, kMenuTitle);
  console.end_line(kScreen);
  // A menu_text already begins with its code, as in "7  range ", so the text goes out as it
  // stands. Renumbering a row means changing both its code and its text.
  print_menu_columns(console, statistic_catalogue(), kMenuLines, kMenuSecondColumn,
                     [](const StatisticRow& row) { return row.menu_text; });
}

// Answers go straight into inputs, one field per question. A choice that asks nothing returns with
// the fields of earlier choices untouched.
void ask_statistic_inputs(Console& console, InferenceInputs& inputs, float entered_choice) {
  const StatisticRow* row = entry_entered(kCatalogue, entered_choice);
  if (row == nullptr) return;
  constexpr bool kNoQuestionMark = false;
  for (const InputQuestion& question : row->inputs) {
    // The inputs array has two slots in each row. Row 21 fills one, so its second is a default
    // InputQuestion with an empty prompt and a null field; skipping it keeps the store below from
    // going through a null member pointer.
    if (question.prompt.empty()) continue;
    // The plus-one sum is formed in long double and converted to float at the end, so it is
    // rounded to single precision once, at the store.
    const float answer = console.ask_single(question.prompt, kNoQuestionMark);
    // Group sizes are held as the answer plus one, as soon as it is read.
    inputs.*question.field = question.held == Held::plus_one
                                 ? static_cast<float>(static_cast<long double>(answer) + 1)
                                 : answer;
  }
}

}  // namespace wb
