// The figures drawn from each sampling's values: the zip plot of an
// interval (Morris, White and Crowther (2019), Statistics in Medicine
// 38:2074, Figure 4) and the box plots of the statistics.

#include <algorithm>
#include <cmath>
#include <limits>

#include "study/plot.h"
#include "studyreport/figures.h"
#include "studyreport/svg.h"

namespace wb::studyreport {

namespace {

using summary::Summary;

// Pixel layout of one zip panel. The plot is a square of 180 with margins for titles and axes, so
// a panel takes 58 + 180 + 12 = 250 across and 34 + 180 + 40 = 254 down, and a full row of four is
// 1000 wide.
constexpr double kZipLeft = 58;
constexpr double kZipPlot = 180;
constexpr double kZipRight = 12;
constexpr double kZipTitle = 34;
constexpr double kZipBottom = 40;
constexpr std::size_t kZipAcross = 4;
// The x axis covers this share of the intervals' reach from the true value.
constexpr double kZipReach = 0.95;

// Pixel layout of a box figure. Only the width grows with the number of statistics: three of them
// need 60 + 3 * 56 + 14 = 242.
constexpr double kBoxLeft = 60;
constexpr double kBoxSpacing = 56;  // one statistic's room
constexpr double kBoxWidth = 26;
constexpr double kBoxRight = 14;
constexpr double kBoxTitle = 46;
constexpr double kBoxPlot = 200;

// One finite interval, ready to be ranked. For ordered ends, covering the truth is the same as a
// distance of at most 1, up to rounding, so the covering intervals gather at the bottom of the
// plot.
struct Ranked {
  double lower, upper, distance;  // distance: |centre - truth| over the half-width
  bool covers;
};

// Pairs the two columns by index up to the shorter one. A pair with a non-finite end is dropped,
// so the centiles later count only the intervals kept. For 1 to 3 with truth 2.5 the centre is 2
// and the half-width 1, which gives a distance of 0.5 and covers.
std::vector<Ranked> ranked_intervals(const std::vector<double>& lower,
                                     const std::vector<double>& upper, double truth) {
  std::vector<Ranked> ranked;
  for (std::size_t j = 0; j < lower.size() && j < upper.size(); ++j) {
    const double lo = lower[j];
    const double hi = upper[j];
    if (!std::isfinite(lo) || !std::isfinite(hi)) continue;
    const double centre = (lo + hi) / 2;
    const double half = std::fabs(hi - lo) / 2;
    const double off = std::fabs(centre - truth);
    // An interval of zero width can't be divided by. On the truth it ranks first with 0, and off
    // the truth it ranks last with infinity; a plain 0 / 0 would give a NaN, which the sort below
    // can't order.
    const double distance =
        half > 0 ? off / half : (off == 0 ? 0 : std::numeric_limits<double>::infinity());
    ranked.push_back({lo, hi, distance, lo <= truth && truth <= hi});
  }
  // Stable, so intervals at equal distance keep the order of their samplings and the figure comes
  // out the same each time.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.distance < b.distance; });
  return ranked;
}

// The reach from the true value that kZipReach of the intervals stay within.
double zip_reach(const std::vector<Ranked>& ranked, double truth) {
  std::vector<double> reach;
  for (const Ranked& r : ranked) {
    // The farther end counts, so an interval is within the reach only when both its ends are.
    reach.push_back(std::max(std::fabs(r.lower - truth), std::fabs(r.upper - truth)));
  }
  if (reach.empty()) return 1;
  // The index is cut down to a whole number: of 100 intervals, 0.95 * 99 = 94.05 picks index 94,
  // the 95th smallest reach.
  const auto at = static_cast<std::size_t>(kZipReach * static_cast<double>(reach.size() - 1));
  // Only the element at this index has to be in its sorted place, so a full sort isn't needed. The
  // reordering touches this local copy and leaves the ranking alone.
  std::nth_element(reach.begin(), reach.begin() + static_cast<std::ptrdiff_t>(at), reach.end());
  const double r = reach[at];
  // A twentieth more keeps the chosen interval's end off the frame. A reach of zero, as when the
  // intervals are all points on the truth, falls back to 1 so that the axis has a width.
  return r > 0 && std::isfinite(r) ? 1.05 * r : 1;
}

// Draws one condition's panel. Here left and top are the corner of the plot square, not of the
// panel: titles go above it, tick labels to its left and below. Later shapes paint over earlier
// ones, so the grid comes first and the frame last.
void zip_panel(Svg& svg, double left, double top, const std::string& id, const std::string& values,
               const std::vector<Ranked>& ranked, double truth, const summary::Estimate& coverage) {
  const double bottom = top + kZipPlot;
  const double right = left + kZipPlot;
  svg.text(left + kZipPlot / 2, top - 20, id, "middle", "title");
  svg.text(left + kZipPlot / 2, top - 7, values, "middle", "note");
  const double reach = zip_reach(ranked, truth);
  Range xr;
  xr.add(truth - reach);
  xr.add(truth + reach);
  // scale_for adds room of its own, so both ends are set again to make the axis exactly the truth
  // plus and minus the reach, with the truth in the middle.
  Scale x = scale_for(xr, left, right, false);
  x.low = truth - reach;
  x.high = truth + reach;
  Scale y;
  y.low = 0;
  y.high = 100;
  // SVG's y grows downwards, so 0 maps to the bottom edge and 100 to the top.
  y.from = bottom;
  y.to = top;
  svg.y_axis(y, left, right, "centile of |z|");
  svg.x_axis(x, bottom, top, "");
  std::string covering;
  std::string missing;
  const double n = static_cast<double>(ranked.size());
  for (std::size_t r = 0; r < ranked.size(); ++r) {
    // The rank as a percentage: of 200 intervals the first lies at 0.5 and the last at 100. This
    // is the same axis as the coverage below, so the two can be compared by eye.
    const double at = y(100 * (static_cast<double>(r) + 1) / n);
    std::string& d = ranked[r].covers ? covering : missing;
    // The scale clamps its input, so an end beyond the axis stops at the frame. The segments are
    // gathered into one path for each colour instead of one element for each interval.
    d += move_to(x(ranked[r].lower), at) + line_to(x(ranked[r].upper), at);
  }
  svg.path(covering, "cov");
  svg.path(missing, "miss");
  const double c = static_cast<double>(coverage.value);
  const double band = kErrorBarZ * static_cast<double>(coverage.mcse);
  // A coverage that isn't finite draws neither band nor level; a finite one without a finite error
  // draws the level alone.
  if (std::isfinite(c)) {
    if (std::isfinite(band)) {
      // The band is cut to 0 to 100. With the caption's 1.96, a coverage of 0.99 and an MCSE of
      // 0.01 would reach 100.96 and stop at 100. The high end has the smaller pixel y, hence low -
      // high for the height.
      const double high = y(std::min(100.0, 100 * (c + band)));
      const double low = y(std::max(0.0, 100 * (c - band)));
      svg.rect(left, high, kZipPlot, low - high, "band");
    }
    svg.line(left, y(100 * c), right, y(100 * c), "level");
  }
  svg.line(x(truth), bottom, x(truth), top, "truth");
  svg.rect(left, top, kZipPlot, kZipPlot, "frame");
}

// The y range of box plots: the whiskers of all their statistics, a little wider.
Range box_range(const std::vector<study::BoxFigures>& boxes) {
  Range range;
  for (const study::BoxFigures& box : boxes) {
    // A box without finite values must not stretch the axis. If no box has any, the range stays
    // empty and scale_for falls back to 0 to 1. Outliers are left out on purpose of the range, so
    // a far one can't flatten the boxes.
    if (box.finite == 0) continue;
    range.add(static_cast<double>(box.low_whisker));
    range.add(static_cast<double>(box.high_whisker));
  }
  return range;
}

std::string box_tooltip(const std::string& label, const study::BoxFigures& b) {
  const auto f = [](float v) { return tick_text(static_cast<double>(v)); };
  return label + ": median " + f(b.median) + ", hinges " + f(b.lower_hinge) + " to " +
         f(b.upper_hinge) + ", whiskers " + f(b.low_whisker) + " to " + f(b.high_whisker) + ", " +
         std::to_string(b.outliers.size()) + " beyond them, " + std::to_string(b.non_finite) +
         " not finite";
}

}  // namespace

// Makes one figure for each interval that has a true value and at least one condition with
// results, so the figures can be fewer than the planned intervals. Results are looked up by
// condition index.
std::vector<Figure> zip_figures(const study::Study& study, const Summary& summary,
                                const std::vector<std::optional<study::ResultsData>>& results) {
  std::vector<Figure> figures;
  for (std::size_t i = 0; i < summary.plan.intervals.size(); ++i) {
    const summary::IntervalPlan& interval = summary.plan.intervals[i];
    if (!interval.truth) continue;
    std::vector<const summary::IntervalRow*> rows;
    for (const summary::IntervalRow& row : summary.intervals) {
      // Keeping only rows whose condition has results is what allows the dereference in the panel
      // loop.
      if (row.interval == i && results[row.condition]) rows.push_back(&row);
    }
    // An empty list would also make across zero and the next division invalid.
    if (rows.empty()) continue;
    const std::size_t across = std::min(kZipAcross, rows.size());
    // Rounds up: six panels at four across need (6 + 3) / 4 = 2 rows.
    const std::size_t down = (rows.size() + across - 1) / across;
    const double panel_width = kZipLeft + kZipPlot + kZipRight;
    const double panel_height = kZipTitle + kZipPlot + kZipBottom;
    Svg svg(panel_width * static_cast<double>(across), panel_height * static_cast<double>(down),
            "zip plot of the interval " + interval.name);
    for (std::size_t p = 0; p < rows.size(); ++p) {
      const summary::IntervalRow& row = *rows[p];
      const study::Condition& condition = study.conditions[row.condition];
      // Asked for anew in each condition, as the true value may depend on it.
      const double truth = static_cast<double>(
          interval.truth->value_in(study, condition, "--true " + interval.name + "="));
      const auto& values = results[row.condition]->values;
      const std::string title = study::condition_title(study, summary.shown, row.condition);
      // The text after the first ": " becomes the note under the condition's id; a title without
      // one leaves the note empty.
      const auto colon = title.find(": ");
      // Panels fill row by row. Panel 5 of a grid four across is in column 1, row 1, so its plot
      // starts at 250 + 58 = 308 and 254 + 34 = 288.
      zip_panel(svg, panel_width * static_cast<double>(p % across) + kZipLeft,
                panel_height * static_cast<double>(p / across) + kZipTitle, condition.id,
                colon == std::string::npos ? "" : title.substr(colon + 2),
                ranked_intervals(values[interval.lower], values[interval.upper], truth), truth,
                row.performance.coverage);
    }
    // The caption spells out 95 % and 1.96 as plain text, so it has to be changed together with
    // kZipReach and kErrorBarZ.
    figures.push_back(
        {"zip", interval.name,
         "Zip plot of " + interval.name + " (" + study.labels[interval.lower] + " to " +
             study.labels[interval.upper] +
             "): each sampling's interval, ranked from the bottom by |z|, the distance of its "
             "centre from the true value (the black line) in half-widths; blue intervals cover "
             "the true value, orange ones miss it. The dashed line is the coverage, the grey band "
             "its 95 % Monte Carlo interval (\u00b1 1.96 MCSE). The axis reaches 95 % of the "
             "way to the farthest end; longer intervals are cut at the frame.",
         svg.finish()});
  }
  return figures;
}

// Makes one figure for each condition with results, its statistics side by side on a shared y
// axis. The statistics index both the labels and the value columns and aren't checked here.
std::vector<Figure> box_figures(const study::Study& study, const Summary& summary,
                                const std::vector<std::optional<study::ResultsData>>& results,
                                const std::vector<std::size_t>& statistics) {
  std::vector<Figure> figures;
  std::vector<std::string> labels;
  for (const std::size_t k : statistics) labels.push_back(study.labels[k]);
  const double plot_width = kBoxSpacing * static_cast<double>(statistics.size());
  const double labels_height = x_labels_height(labels, kBoxSpacing);
  for (std::size_t c = 0; c < study.conditions.size(); ++c) {
    if (!results[c]) continue;
    const std::string title = study::condition_title(study, summary.shown, c);
    const auto colon = title.find(": ");
    const std::string id = study.conditions[c].id;
    const std::string values = colon == std::string::npos ? "" : title.substr(colon + 2);
    // A long note can be wider than the plot: 50 characters take about 320 + 20 = 340, more than
    // the 242 of three boxes.
    const double width = std::max(kBoxLeft + plot_width + kBoxRight, text_width(values) + 20);
    const double top = kBoxTitle;
    const double bottom = top + kBoxPlot;
    Svg svg(width, bottom + labels_height + 8, "box plots of " + title);
    svg.text(width / 2, 14, id, "middle", "title");
    svg.text(width / 2, 28, values, "middle", "note");
    // All boxes are worked out before any is drawn, because the shared scale needs every whisker.
    std::vector<study::BoxFigures> boxes;
    for (const std::size_t k : statistics)
      boxes.push_back(study::box_figures(results[c]->values[k]));
    const Scale y = scale_for(box_range(boxes), bottom, top, false);
    svg.y_axis(y, kBoxLeft, kBoxLeft + plot_width, "");
    svg.line(kBoxLeft, bottom, kBoxLeft + plot_width, bottom, "axis");
    std::vector<double> positions;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const double x = kBoxLeft + kBoxSpacing * (static_cast<double>(i) + 0.5);
      // Stored before the check for finite values, so a statistic without a box keeps its label
      // and the positions stay in step with the labels.
      positions.push_back(x);
      const study::BoxFigures& b = boxes[i];
      if (b.finite == 0) continue;
      const auto at = [&](float v) { return y(static_cast<double>(v)); };
      svg.open_group("", box_tooltip(labels[i], b));
      const double half = kBoxWidth / 2;
      // Two stems, from hinge to whisker, each ending in a cap half as wide as the box.
      svg.path(move_to(x, at(b.upper_hinge)) + line_to(x, at(b.high_whisker)) +
                   move_to(x - half / 2, at(b.high_whisker)) +
                   line_to(x + half / 2, at(b.high_whisker)) + move_to(x, at(b.lower_hinge)) +
                   line_to(x, at(b.low_whisker)) + move_to(x - half / 2, at(b.low_whisker)) +
                   line_to(x + half / 2, at(b.low_whisker)),
               "whisker");
      svg.rect(x - half, at(b.upper_hinge), kBoxWidth, at(b.lower_hinge) - at(b.upper_hinge),
               "box");
      svg.line(x - half, at(b.median), x + half, at(b.median), "median");
      std::size_t above = 0;
      std::size_t below = 0;
      std::string outliers;
      for (const float v : b.outliers) {
        const auto value = static_cast<double>(v);
        // Compared as data before mapping, since the scale would clamp a far value to the edge and
        // show it where it isn't. Values within the axis become small plus signs.
        if (value > y.high) {
          ++above;
        } else if (value < y.low) {
          ++below;
        } else {
          outliers += move_to(x - 2, y(value)) + line_to(x + 2, y(value)) +
                      move_to(x, y(value) - 2) + line_to(x, y(value) + 2);
        }
      }
      svg.path(outliers, "out");
      // Those beyond the axis are counted above the plot, out of the boxes' way.
      std::string beyond;
      if (above > 0) beyond += "\u2191" + std::to_string(above);
      // The space is added only after an upward count, so three above and one below read as "↑3
      // ↓1".
      if (below > 0)
        beyond += (beyond.empty() ? "" : " ") + std::string("\u2193") + std::to_string(below);
      if (!beyond.empty()) svg.text(x, top - 4, beyond, "middle", "note");
      svg.close_group();
    }
    svg.x_labels(positions, labels, bottom, kBoxSpacing);
    figures.push_back({"box", id, "", svg.finish()});
  }
  return figures;
}

}  // namespace wb::studyreport
