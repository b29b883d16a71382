// The measures against a factor, and the nested-loop plot of Rücker and
// Schwarzer (2014), "Presenting simulation results in a nested loop plot",
// BMC Medical Research Methodology 14:129, where there are more factors
// than a panel's axis and a row of panels can show.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "study/study_error.h"
#include "study/text.h"
#include "studyreport/figures.h"
#include "studyreport/svg.h"
#include "summary/measure_list.h"
#include "summary/summary_request.h"

namespace wb::studyreport {

namespace {

using summary::Estimate;
using summary::Summary;

constexpr double kLeft = 60;  // room for the y axis's ticks and label
constexpr double kRight = 14;
constexpr double kTitle = 22;  // a panel's title above its plot
constexpr double kPlotHeight = 190;
constexpr double kMostWidth = 980;  // panels wrap into rows beyond this
constexpr double kStairBand = 24;   // a factor's steps under a nested-loop plot

// One estimate at one condition, an index into Study::conditions. The estimate is borrowed, so
// what it points to must outlive the plots that hold the point.
struct Point {
  std::size_t condition;
  const Estimate* estimate;
};
// One line of the legend: a statistic's label or an interval's name. Its points stand in the order
// of the summary's rows, not along the x axis, so whoever joins them must sort them first.
struct Series {
  std::string name;
  std::vector<Point> points;
};
// One figure's data. A series' place in the vector decides its style, its sideways offset and its
// place in the legend, so the order must not change between these uses. The method is that of the
// first estimate met and speaks for the whole plot in the caption.
struct MeasurePlot {
  std::string name;
  std::string heading;
  summary::McseMethod method = summary::McseMethod::formula;
  std::vector<Series> series;
};

// A NaN or infinite estimate stays in its series but is left out of ranges, lines and markers.
bool defined(const Point& point) {
  return std::isfinite(static_cast<double>(point.estimate->value));
}

double value_of(const Point& point) { return static_cast<double>(point.estimate->value); }

// The half-width of the point's error bar; NaN where it has none.
double bar_of(const Point& point) {
  // An MCSE of 0.5 gives a half-width of 0.98.
  const auto mcse = static_cast<double>(point.estimate->mcse);
  return std::isfinite(mcse) ? kErrorBarZ * mcse : std::nan("");
}

// Regroups the summary from rows per condition to plots per measure. All four kinds of row go
// through the same lambda, so a measure name that two kinds share ends up in one plot. The index
// maps a name to its position in the vector; plots come out in the order their measures are first
// met.
std::vector<MeasurePlot> collect(const study::Study& study, const Summary& summary) {
  std::vector<MeasurePlot> plots;
  std::map<std::string, std::size_t, std::less<>> index;
  const auto add = [&](const std::vector<summary::MeasureEntry>& entries, const std::string& series,
                       std::size_t condition) {
    for (const summary::MeasureEntry& entry : entries) {
      if (!entry.estimate) continue;
      auto [at, fresh] = index.try_emplace(std::string(entry.name), plots.size());
      if (fresh) {
        std::string heading(entry.heading);
        // This measure compares with a reference statistic, so the heading has to say which one.
        if (entry.name == "rel_eff" && summary.plan.reference) {
          heading += " vs " + study.labels[*summary.plan.reference];
        }
        plots.push_back({std::string(entry.name), heading, entry.estimate->method, {}});
      }
      MeasurePlot& plot = plots[at->second];
      // Matching by name joins the rows of one statistic from different conditions into one
      // series.
      auto named = std::find_if(plot.series.begin(), plot.series.end(),
                                [&](const Series& s) { return s.name == series; });
      if (named == plot.series.end()) {
        plot.series.push_back({series, {}});
        // The push may have moved the vector's storage, so the iterator is taken afresh.
        named = plot.series.end() - 1;
      }
      named->points.push_back({condition, entry.estimate});
    }
  };
  for (const summary::StatisticRow& row : summary.statistics) {
    add(summary::statistic_measures(summary, row, false), study.labels[row.label], row.condition);
  }
  for (const summary::IntervalRow& row : summary.intervals) {
    add(summary::interval_measures(summary, row), summary.plan.intervals[row.interval].name,
        row.condition);
  }
  for (const summary::TestRow& row : summary.tests) {
    add(summary::test_measures(row), study.labels[summary.plan.tests[row.test].label],
        row.condition);
  }
  for (const summary::ModelSeRow& row : summary.model_ses) {
    add(summary::model_se_measures(row), study.labels[summary.plan.model_ses[row.model_se].label],
        row.condition);
  }
  // Measures without a single finite value get no figure. This has to wait until every row is
  // added, because erasing shifts the positions that the index holds.
  std::erase_if(plots, [](const MeasurePlot& plot) {
    return std::none_of(plot.series.begin(), plot.series.end(), [](const Series& s) {
      return std::any_of(s.points.begin(), s.points.end(), defined);
    });
  });
  return plots;
}

// The words fill the brackets after "1.96 MCSE" in the caption. The formula case leaves the switch
// to reach the shared last return.
std::string method_words(summary::McseMethod method) {
  switch (method) {
    case summary::McseMethod::jackknife:
      return "the jackknife's";
    case summary::McseMethod::bootstrap:
      return "the bootstrap's";
    case summary::McseMethod::formula:
      break;
  }
  return "by formula";
}

std::string point_tooltip(const study::Study& study, const Summary& summary, const Point& point,
                          const std::string& series, const MeasurePlot& plot) {
  const Estimate& e = *point.estimate;
  std::string text = study::condition_title(study, summary.shown, point.condition) + "\n" + series +
                     ", " + plot.heading + ": " + summary::four_digits(e.value) + " (MCSE " +
                     summary::four_digits(e.mcse) + ")";
  // The warning gets a line of its own, and only where the estimate has one.
  const std::string warning = summary::warning_text(e);
  if (!warning.empty()) text += "\n! " + warning;
  return text;
}

// The y range of points: their values, and the bars of those whose MCSE
// can be trusted (a flagged bar may reach far and is cut at the frame).
Range y_range(const std::vector<std::pair<std::size_t, Point>>& points) {
  Range range;
  for (const auto& [series, point] : points) {
    if (!defined(point)) continue;
    range.add(value_of(point));
    const double bar = bar_of(point);
    // A value of 2 with an MCSE of 0.5 widens the range to 1.02 and 2.98; when flagged, it adds
    // only the 2.
    if (!point.estimate->flagged() && std::isfinite(bar)) {
      range.add(value_of(point) - bar);
      range.add(value_of(point) + bar);
    }
  }
  return range;
}

// Log where every value is positive and they span more than this ratio.
bool wants_log(const std::vector<std::pair<std::size_t, Point>>& points) {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (const auto& [series, point] : points) {
    if (!defined(point)) continue;
    // A single zero or negative value rules out the log axis for all the points given, as it has
    // no logarithm.
    if (!(value_of(point) > 0)) return false;
    low = std::min(low, value_of(point));
    high = std::max(high, value_of(point));
  }
  // Values from 0.5 to 10 have a ratio of 20 and get the log axis; 0.5 to 9 gives 18 and stays
  // linear. Without any defined point the ratio of the two infinities is NaN, the comparison fails
  // and the axis is linear.
  return low > 0 && high / low >= 20;
}

// A point with its final x, the sideways offset of its series included. The series is an index
// into MeasurePlot::series.
struct Placed {
  std::size_t series;
  Point point;
  double x;  // pixel
};

// Markers, bars and lines of the placed points of each series.
void draw_points(Svg& svg, const Scale& y, const std::vector<Placed>& placed,
                 const study::Study& study, const Summary& summary, const MeasurePlot& plot,
                 bool connect) {
  // The ordered map draws the series in the plot's order. It holds pointers into the caller's
  // vector, which must stay unchanged during the call.
  std::map<std::size_t, std::vector<const Placed*>> by_series;
  for (const Placed& p : placed) {
    if (defined(p.point)) by_series[p.series].push_back(&p);
  }
  for (auto& [series, points] : by_series) {
    // Points arrive in row order, so without the sort the line could run back and forth. Undefined
    // points are already gone, and the line passes straight over their place.
    std::sort(points.begin(), points.end(),
              [](const Placed* a, const Placed* b) { return a->x < b->x; });
    // Style classes repeat after kSeriesCount series.
    const std::string s = "s" + std::to_string(series % kSeriesCount);
    if (connect && points.size() > 1) {
      std::string d;
      for (const Placed* p : points) {
        d +=
            d.empty() ? move_to(p->x, y(value_of(p->point))) : line_to(p->x, y(value_of(p->point)));
      }
      svg.path(d, "line " + s);
    }
    for (const Placed* p : points) {
      const double v = value_of(p->point);
      const double bar = bar_of(p->point);
      const bool flagged = p->point.estimate->flagged();
      // The group gives the bar and the marker one shared tooltip.
      svg.open_group("", point_tooltip(study, summary, p->point, plot.series[series].name, plot));
      if (std::isfinite(bar) && bar > 0) {
        const double top = y(v + bar);
        // On a log axis a lower end at or below zero has no position: a value of 1 with an MCSE of
        // 0.6 would reach -0.176. The bar then ends at y.from, where the scale starts.
        const double bottom = y.log && !(v - bar > 0) ? y.from : y(v - bar);
        // Three strokes in one path: the bar itself and a cap six pixels wide at each end.
        svg.path(move_to(p->x, bottom) + line_to(p->x, top) + move_to(p->x - 3, top) +
                     line_to(p->x + 3, top) + move_to(p->x - 3, bottom) + line_to(p->x + 3, bottom),
                 "bar " + s + (flagged ? " flag" : ""));
      }
      // Drawn after the bar so that the marker lies on top of it.
      svg.marker(p->x, y(v), series, flagged);
      svg.close_group();
    }
  }
}

std::vector<std::string> series_names(const MeasurePlot& plot) {
  std::vector<std::string> names;
  for (const Series& s : plot.series) names.push_back(s.name);
  return names;
}

std::string y_label(const MeasurePlot& plot, bool log) {
  return plot.heading + (log ? " (log scale)" : "");
}

// The points of panel p (every point without a panel factor), each with
// its series.
std::vector<std::pair<std::size_t, Point>> panel_points(const MeasurePlot& plot,
                                                        const PlotFactor* panel, std::size_t p) {
  std::vector<std::pair<std::size_t, Point>> points;
  for (std::size_t s = 0; s < plot.series.size(); ++s) {
    for (const Point& point : plot.series[s].points) {
      // Levels are looked up by the study's condition index, not by the position in the layout.
      if (panel && panel->level[point.condition] != p) continue;
      points.emplace_back(s, point);
    }
  }
  return points;
}

// The scale of a factor whose levels are numbers, its levels a little in
// from the frame.
Scale numeric_x_scale(const PlotFactor& x, double left, double right, bool log) {
  Range r;
  for (const double v : x.numbers) r.add(v);
  Scale xs = scale_for(r, left, right, log);
  // A single level has no spread to pad, so the scale stays as scale_for made it.
  if (r.high > r.low) {
    const double a = log ? std::log10(r.low) : r.low;
    const double b = log ? std::log10(r.high) : r.high;
    // The room is 8 % of the span, in log units on a log axis, so both ends get the same distance.
    // Levels from 10 to 1000 have logarithms 1 and 3 and a room of 0.16, so the axis runs from
    // about 6.9 to about 1445.
    const double room = 0.08 * (b - a);
    xs.low = log ? std::pow(10.0, a - room) : a - room;
    xs.high = log ? std::pow(10.0, b + room) : b + room;
  }
  return xs;
}

// A row of panels, one per level of the other factor (or one), the
// measure against the x factor (or against the conditions).
Figure panel_figure(const study::Study& study, const Summary& summary, const FactorLayout& layout,
                    const MeasurePlot& plot) {
  const PlotFactor* x = layout.x ? &*layout.x : nullptr;
  // Only the first of the other factors is used; measure_figures sends layouts with two or more to
  // nested_figure.
  const PlotFactor* panel = layout.others.empty() ? nullptr : &layout.others.front();
  const std::size_t panels = panel ? panel->levels.size() : 1;
  // The x positions: a factor's levels, or the conditions themselves.
  std::vector<std::string> x_names;
  if (x) {
    x_names = x->levels;
  } else {
    // Without an x factor each condition with results is a position of its own, named by its id.
    for (const std::size_t c : layout.conditions) x_names.push_back(study.conditions[c].id);
  }
  // A numeric axis needs one number for each level; plot_factor leaves the numbers empty as soon
  // as one level is not a number.
  const bool numeric = x && !x->numbers.empty() && x->numbers.size() == x->levels.size();
  bool x_log = false;
  if (numeric) {
    const auto [low, high] = std::minmax_element(x->numbers.begin(), x->numbers.end());
    // Levels 10, 20 and 40 have a ratio of 4 and get a log axis; 10, 20 and 30 stay linear.
    x_log = *low > 0 && *high / *low >= 4;
  }
  // Wide enough for the labels, and as wide as a row of few panels allows.
  const double fill =
      kMostWidth / static_cast<double>(std::min<std::size_t>(panels, 3)) - kLeft - kRight;
  // One panel would fill 980 - 74 = 906 pixels and is held to 420. Each of two panels gets 416,
  // unless seven or more names at 64 pixels each ask for more.
  const double plot_width =
      std::clamp(std::max(64 * static_cast<double>(x_names.size()), fill), 220.0, 420.0);
  // The lower bound of 1 avoids a division by zero when there are no names.
  const double spacing = plot_width / static_cast<double>(std::max<std::size_t>(x_names.size(), 1));
  const double panel_width = kLeft + plot_width + kRight;
  // At least one panel per row, and no more columns than panels. A panel factor has two or more
  // levels, so the clamp's bounds stay in order.
  const std::size_t across =
      std::clamp<std::size_t>(static_cast<std::size_t>(kMostWidth / panel_width), 1, panels);
  // Rounds up, so a last row that is only partly filled still gets its height: four panels, three
  // across, need two rows.
  const std::size_t down = (panels + across - 1) / across;
  const double width = panel_width * static_cast<double>(across);
  const std::vector<std::string> names = series_names(plot);
  const double legend = legend_height(width - 20, names) + 8;
  // Numeric levels take a fixed strip; names may need more height, depending on the spacing.
  const double labels = numeric ? 20 : x_labels_height(x_names, spacing);
  const double panel_height = kTitle + kPlotHeight + labels + 20;
  const double height = legend + panel_height * static_cast<double>(down);
  const std::string against = x ? x->name : "condition";
  Svg svg(width, height, plot.heading + " against " + against);
  svg.legend(10, 4, width - 20, names);

  for (std::size_t p = 0; p < panels; ++p) {
    // Panels fill row by row: with three across, p = 4 lands in the second column of the second
    // row.
    const double left = panel_width * static_cast<double>(p % across) + kLeft;
    const double top = legend + panel_height * static_cast<double>(p / across) + kTitle;
    const double bottom = top + kPlotHeight;
    const std::vector<std::pair<std::size_t, Point>> points = panel_points(plot, panel, p);
    // Each panel picks its own y range and its own log or linear axis, so heights cannot be
    // compared between panels without reading the ticks.
    const bool log = wants_log(points);
    const Scale y = scale_for(y_range(points), bottom, top, log);
    const Scale xs = numeric ? numeric_x_scale(*x, left, left + plot_width, x_log) : Scale{};
    const auto x_of = [&](std::size_t condition) {
      if (numeric) return xs(x->numbers[x->level[condition]]);
      std::size_t at = 0;
      if (x) {
        at = x->level[condition];
      } else {
        // The layout leaves out conditions without results, so the column is the position in that
        // list, not the study's index.
        at = static_cast<std::size_t>(
            std::find(layout.conditions.begin(), layout.conditions.end(), condition) -
            layout.conditions.begin());
      }
      return left + spacing * (static_cast<double>(at) + 0.5);
    };
    // Series are set side by side so that their bars do not cover each other. With three series
    // and a spacing of 64 the dodge is min(6, 12.8) = 6 and the offsets are -6, 0 and 6, centred
    // on the level.
    const double dodge = std::min(6.0, spacing / static_cast<double>(plot.series.size() + 2));
    std::vector<Placed> placed;
    for (const auto& [s, point] : points) {
      const double offset =
          (static_cast<double>(s) - static_cast<double>(plot.series.size() - 1) / 2) * dodge;
      placed.push_back({s, point, x_of(point.condition) + offset});
    }

    svg.y_axis(y, left, left + plot_width, y_label(plot, log));
    std::vector<double> positions;
    for (std::size_t i = 0; i < x_names.size(); ++i) {
      // Labels sit at the level itself, without the dodge, in the middle of its series. This has
      // to agree with x_of.
      positions.push_back(numeric ? xs(x->numbers[i])
                                  : left + spacing * (static_cast<double>(i) + 0.5));
    }
    svg.line(left, bottom, left + plot_width, bottom, "axis");
    svg.x_labels(positions, x_names, bottom, spacing);
    svg.text(left + plot_width / 2, bottom + labels + 14, against, "middle");
    if (panel) {
      svg.text(left + plot_width / 2, top - 8, panel->name + ": " + panel->levels[p], "middle",
               "title");
    }
    // Drawn last, over the axes. The points are joined because their order along the axis is that
    // of the levels or conditions.
    draw_points(svg, y, placed, study, summary, plot, true);
  }
  // The caption is left empty here; measure_figures fills it in.
  return {"measure", plot.name, {}, svg.finish()};
}

// A factor's level over the conditions in their order, as a step line in
// the band below a nested loop plot; each run of one level named above it
// where the name fits.
void draw_level_steps(Svg& svg, const PlotFactor& factor,
                      const std::vector<std::size_t>& conditions, double band, double left,
                      double step) {
  const std::size_t count = conditions.size();
  // Counts the gaps between levels; taking at least two levels avoids a division by zero for a
  // factor with only one.
  const double levels = static_cast<double>(std::max<std::size_t>(factor.levels.size(), 2) - 1);
  const auto level_y = [&](std::size_t level) {
    // Higher levels are drawn higher up. In a band of 24 pixels, three levels lie 18, 13 and 8
    // pixels below its top, which leaves space above each for its name.
    return band + kStairBand - 6 - (kStairBand - 14) * static_cast<double>(level) / levels;
  };
  svg.text(left - 6, band + kStairBand - 6, factor.name, "end");
  std::string d;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t level = factor.level[conditions[i]];
    const double x0 = left + step * static_cast<double>(i);
    // Each condition adds a flat stretch one step wide. The line to its start becomes the vertical
    // riser wherever the level differs from the one before.
    d += (i == 0 ? move_to(x0, level_y(level)) : line_to(x0, level_y(level))) +
         line_to(x0 + step, level_y(level));
  }
  svg.path(d, "stair");
  for (std::size_t i = 0; i < count;) {
    const std::size_t level = factor.level[conditions[i]];
    // Finds the end of the run, one past its last condition. The first condition always matches
    // itself, so the outer loop moves on each time.
    std::size_t end = i;
    while (end < count && factor.level[conditions[end]] == level) ++end;
    const std::string& name = factor.levels[level];
    // A name 30 pixels wide needs 34, so with steps of 14 pixels it appears only on runs of three
    // or more conditions.
    if (text_width(name) + 4 <= step * static_cast<double>(end - i)) {
      svg.text(left + step * static_cast<double>(i) + 2, level_y(level) - 3, name, "start", "note");
    }
    i = end;
  }
}

// One panel over every condition in nested order, each factor's level a
// step line beneath it.
Figure nested_figure(const study::Study& study, const Summary& summary, const FactorLayout& layout,
                     const MeasurePlot& plot) {
  std::vector<const PlotFactor*> factors;
  for (const PlotFactor& f : layout.others) factors.push_back(&f);
  // The x factor goes last because factor_layout sorts it innermost; the bands beneath then read
  // from the slowest changing factor to the fastest.
  if (layout.x) factors.push_back(&*layout.x);
  const std::size_t count = layout.conditions.size();
  double name_room = 0;
  // Factor names are written to the left of the bands, so the margin grows with the longest.
  for (const PlotFactor* f : factors) name_room = std::max(name_room, text_width(f->name) + 10);
  const double left = std::max(kLeft, name_room);
  // 40 conditions with the usual margin get 906 / 40 = 22.65 pixels each. 100 would get 9.06, are
  // raised to 14, and the figure then grows wider than kMostWidth.
  const double step = std::clamp(
      (kMostWidth - left - kRight) / static_cast<double>(std::max<std::size_t>(count, 1)), 14.0,
      72.0);
  const double plot_width = step * static_cast<double>(count);
  const double width = left + plot_width + kRight;
  const std::vector<std::string> names = series_names(plot);
  const double legend = legend_height(width - 20, names) + 8;
  const double top = legend + 10;
  const double bottom = top + kPlotHeight;
  const double stairs = kStairBand * static_cast<double>(factors.size());
  const double height = bottom + 12 + stairs + 8;
  Svg svg(width, height, plot.heading + ": nested loop plot over the conditions");
  svg.legend(10, 4, width - 20, names);

  // The inverse of layout.conditions: from a condition's index in the study to its place in the
  // nested order.
  std::vector<std::size_t> position(study.conditions.size(), 0);
  for (std::size_t i = 0; i < count; ++i) position[layout.conditions[i]] = i;
  std::vector<std::pair<std::size_t, Point>> points;
  for (std::size_t s = 0; s < plot.series.size(); ++s) {
    for (const Point& point : plot.series[s].points) points.emplace_back(s, point);
  }
  const bool log = wants_log(points);
  // One scale serves the whole width, unlike the separate scales of panel_figure.
  const Scale y = scale_for(y_range(points), bottom, top, log);
  svg.y_axis(y, left, left + plot_width, y_label(plot, log));
  svg.line(left, bottom, left + plot_width, bottom, "axis");
  const auto centre = [&](std::size_t i) { return left + step * (static_cast<double>(i) + 0.5); };

  // The series as steps: flat over each condition, a jump between.
  const double dodge = std::min(4.0, step / static_cast<double>(plot.series.size() + 2));
  std::vector<Placed> placed;
  for (std::size_t s = 0; s < plot.series.size(); ++s) {
    std::vector<std::pair<std::size_t, double>> steps;  // position, value
    for (const Point& point : plot.series[s].points) {
      const std::size_t at = position[point.condition];
      const double offset =
          (static_cast<double>(s) - static_cast<double>(plot.series.size() - 1) / 2) * dodge;
      // Only markers and bars are shifted by the dodge; the step line covers the full width of its
      // condition.
      placed.push_back({s, point, centre(at) + offset});
      if (defined(point)) steps.emplace_back(at, value_of(point));
    }
    // Rows come in the summary's order, while the test for neighbours below needs ascending
    // positions.
    std::sort(steps.begin(), steps.end());
    std::string d;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const double x0 = left + step * static_cast<double>(steps[i].first);
      // Positions 3 and 4 are joined by a riser; after 3 and then 5 a new stretch starts, so a
      // condition without a value shows as a gap.
      const bool joined = i > 0 && steps[i - 1].first + 1 == steps[i].first;
      d += (joined ? line_to(x0, y(steps[i].second)) : move_to(x0, y(steps[i].second))) +
           line_to(x0 + step, y(steps[i].second));
    }
    svg.path(d, "line s" + std::to_string(s % kSeriesCount));
  }
  // No connecting lines here, since the steps already join the values.
  draw_points(svg, y, placed, study, summary, plot, false);

  // The factors' levels, the outermost first, each in its band.
  for (std::size_t f = 0; f < factors.size(); ++f) {
    const double band = bottom + 12 + kStairBand * static_cast<double>(f);
    draw_level_steps(svg, *factors[f], layout.conditions, band, left, step);
  }
  return {"measure", plot.name, {}, svg.finish()};
}

// Whether each level of a goes with one level of b and each of b with one
// of a over the conditions: factors planned linked (N:t=10:2.262,...).
bool linked(const PlotFactor& a, const PlotFactor& b, const std::set<std::size_t>& conditions) {
  // Factors with different numbers of levels cannot go one to one.
  if (a.levels.size() != b.levels.size()) return false;
  std::map<std::size_t, std::size_t> a_to_b;
  std::map<std::size_t, std::size_t> b_to_a;
  for (const std::size_t c : conditions) {
    // emplace keeps an entry that is already there, so the iterator shows the partner met first.
    // After (10, 2.262) and (20, 2.093), a condition with (10, 2.093) finds 2.262 stored for 10
    // and the factors are not linked.
    const auto [ab, new_a] = a_to_b.emplace(a.level[c], b.level[c]);
    const auto [ba, new_b] = b_to_a.emplace(b.level[c], a.level[c]);
    if (ab->second != b.level[c] || ba->second != a.level[c]) return false;
  }
  return true;
}

// Linked factors as one, as the grid names them: "N:t", levels "10:2.262".
void merge_linked(std::vector<PlotFactor>& factors, const std::set<std::size_t>& conditions,
                  std::vector<std::pair<std::string, std::string>>& merged) {
  for (std::size_t i = 0; i < factors.size(); ++i) {
    // j stays put after a merge, because erasing moves the next factor into its place.
    for (std::size_t j = i + 1; j < factors.size();) {
      if (!linked(factors[i], factors[j], conditions)) {
        ++j;
        continue;
      }
      PlotFactor& kept = factors[i];
      const PlotFactor& gone = factors[j];
      // The kept name may already be "N:t" from an earlier merge. Cutting it at the colon makes
      // each further pair start with N again: (N, t), then (N, u).
      merged.emplace_back(kept.name.substr(0, kept.name.find(':')), gone.name);
      // Works on a copy so that the old levels remain for the comparison below.
      std::vector<std::string> levels = kept.levels;
      for (const std::size_t c : conditions) {
        const std::string& with = gone.levels[gone.level[c]];
        std::string& level = levels[kept.level[c]];
        // Several conditions share a level, but it may be extended only once: the first turns "10"
        // into "10:2.262", and later ones see that it has changed and leave it.
        if (level == kept.levels[kept.level[c]]) level += ":" + with;
      }
      // The kept factor's numbers are not touched, so a merged "N:t" still lies on N's numeric
      // axis while its labels show both values.
      kept.levels = std::move(levels);
      kept.name += ":" + gone.name;
      // `gone` refers to the element erased here, so its name and levels must be used before this
      // line.
      factors.erase(factors.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
}

// Whether the factor (linked ones joined by ':') is or holds `name`.
bool is_named(const PlotFactor& factor, std::string_view name) {
  for (std::size_t at = 0; at <= factor.name.size();) {
    // The last part has no colon after it; the minimum turns find's npos into the end of the name.
    // "N:t" is compared as "N" and then as "t".
    const auto end = std::min(factor.name.find(':', at), factor.name.size());
    if (std::string_view(factor.name).substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

std::string caption_of(const MeasurePlot& plot, const FactorLayout& layout, bool nested) {
  std::string text = plot.heading;
  if (nested) {
    text += " over the conditions, a nested loop plot: the steps beneath give each condition's "
            "levels of ";
    // Names the factors in the order of their bands, the x factor last.
    for (std::size_t f = 0; f < layout.others.size(); ++f) {
      text += (f > 0 ? ", " : "") + layout.others[f].name;
    }
    if (layout.x) text += " and " + layout.x->name;
    text += " (the first the outermost loop)";
  } else {
    text += " against " + (layout.x ? layout.x->name : std::string("the condition"));
    if (!layout.others.empty()) text += ", a panel for each " + layout.others.front().name;
  }
  // The 1.96 is written out in the text, so it has to be changed together with kErrorBarZ.
  text += ". Bars: the estimate \u00b1 1.96 MCSE (" + method_words(plot.method) +
          "), a 95 % Monte Carlo interval; a hollow marker with a dashed bar has a warning "
          "(its MCSE may mislead, and its bar is cut at the frame).";
  return text;
}

}  // namespace

// Shown factor i over the conditions with results: its levels in their
// order of appearance, and their numbers where every level is one.
PlotFactor plot_factor(const study::Study& study, const Summary& summary, std::size_t i,
                       const std::set<std::size_t>& with_results) {
  PlotFactor factor;
  factor.column = summary.shown.columns[i];
  factor.name = study.columns[factor.column];
  // Conditions without results keep level 0, which says nothing about them; read levels only for
  // conditions in the layout.
  factor.level.assign(study.conditions.size(), 0);
  std::vector<std::string> raw;
  for (const std::size_t c : with_results) {
    const std::string& shown = summary.shown.values[c][i];
    auto at = std::find(factor.levels.begin(), factor.levels.end(), shown);
    if (at == factor.levels.end()) {
      factor.levels.push_back(shown);
      // Numbers are parsed from the study's own value, not from the text shown. raw runs parallel
      // to the levels, one entry for each.
      raw.push_back(study.conditions[c].values[factor.column]);
      at = factor.levels.end() - 1;
    }
    factor.level[c] = static_cast<std::size_t>(at - factor.levels.begin());
  }
  for (const std::string& value : raw) {
    const auto number = study::parse_number(value);
    if (!number) {
      // One level that is not a number clears them all, so the numbers are either empty or
      // complete.
      factor.numbers.clear();
      break;
    }
    factor.numbers.push_back(static_cast<double>(*number));
  }
  return factor;
}

// Which of the varying factors is the x axis: the one --against names
// (put among them when it does not vary), else N, else the first of
// numbers, else the first. Throws StudyError for an --against that names
// no factor.
std::optional<std::size_t> x_factor(std::vector<PlotFactor>& varying,
                                    const std::vector<PlotFactor>& all,
                                    const std::optional<std::string>& against) {
  std::optional<std::size_t> chosen;
  if (against) {
    // Searches the factors before merging, so a name such as "t" is found even when its factor now
    // is part of "N:t".
    const auto named = std::find_if(all.begin(), all.end(),
                                    [&](const PlotFactor& f) { return f.name == *against; });
    if (named == all.end()) {
      std::string names;
      for (const PlotFactor& f : all) names += (names.empty() ? "" : ", ") + f.name;
      throw study::StudyError("--against " + *against + ": the summary has no factor " + *against +
                              " (its factors: " + (names.empty() ? "none" : names) + ")");
    }
    const auto in_varying = std::find_if(
        varying.begin(), varying.end(), [&](const PlotFactor& f) { return is_named(f, *against); });
    if (in_varying == varying.end()) {
      // A factor with a single level was left out of the varying ones. Named explicitly, it still
      // becomes the axis, with one position on it.
      varying.insert(varying.begin(), *named);
      chosen = 0;
    } else {
      chosen = static_cast<std::size_t>(in_varying - varying.begin());
    }
  } else {
    for (std::size_t i = 0; i < varying.size() && !chosen; ++i) {
      if (is_named(varying[i], "N")) chosen = i;
    }
    for (std::size_t i = 0; i < varying.size() && !chosen; ++i) {
      // A merged factor counts as numeric by the numbers of its first part.
      if (!varying[i].numbers.empty()) chosen = i;
    }
    // When nothing varies the result is empty, and the measures are plotted against the
    // conditions.
    if (!chosen && !varying.empty()) chosen = 0;
  }
  return chosen;
}

// Builds the factors over the conditions with results, merges linked ones, picks the x axis and
// sorts the conditions into nested order. The merge has to come before the choice, because the
// chosen index points into the merged list.
FactorLayout factor_layout(const study::Study& study, const Summary& summary,
                           const std::optional<std::string>& against) {
  std::set<std::size_t> with_results;
  // A condition counts as having results when it has a statistics row; the set drops repeats and
  // keeps the study's order.
  for (const summary::StatisticRow& row : summary.statistics) with_results.insert(row.condition);
  std::vector<PlotFactor> varying;
  std::vector<PlotFactor> all;
  for (std::size_t i = 0; i < summary.shown.columns.size(); ++i) {
    PlotFactor factor = plot_factor(study, summary, i, with_results);
    // The copy must be made before the factor is moved into the varying ones below.
    all.push_back(factor);
    if (factor.levels.size() > 1) varying.push_back(std::move(factor));
  }
  FactorLayout layout;
  merge_linked(varying, with_results, layout.linked);
  const std::optional<std::size_t> chosen = x_factor(varying, all, against);
  for (std::size_t i = 0; i < varying.size(); ++i) {
    if (chosen && i == *chosen) {
      layout.x = varying[i];
    } else {
      layout.others.push_back(varying[i]);
    }
  }
  layout.conditions.assign(with_results.begin(), with_results.end());
  // Compares the other factors first, the outermost leading, and x last, so x changes fastest.
  // Levels rank by first appearance, not by size: if N first appears as 50 and then as 10, 50
  // comes first. Conditions that tie keep the study's order.
  std::stable_sort(layout.conditions.begin(), layout.conditions.end(),
                   [&](std::size_t a, std::size_t b) {
                     for (const PlotFactor& f : layout.others) {
                       if (f.level[a] != f.level[b]) return f.level[a] < f.level[b];
                     }
                     if (layout.x && layout.x->level[a] != layout.x->level[b]) {
                       return layout.x->level[a] < layout.x->level[b];
                     }
                     return false;
                   });
  return layout;
}

std::vector<Figure> measure_figures(const study::Study& study, const Summary& summary,
                                    const FactorLayout& layout) {
  std::vector<Figure> figures;
  // No other factor gives one panel and one gives a row of panels; from two on all conditions
  // share a nested loop plot.
  const bool nested = layout.others.size() > 1;
  for (const MeasurePlot& plot : collect(study, summary)) {
    Figure figure = nested ? nested_figure(study, summary, layout, plot)
                           : panel_figure(study, summary, layout, plot);
    figure.caption = caption_of(plot, layout, nested);
    figures.push_back(std::move(figure));
  }
  return figures;
}

}  // namespace wb::studyreport
