/*
 * Draws a study's samplings by writing a gnuplot script, with the data inside it as datablocks.
 * plot_panels picks the conditions that have results; gnuplot_script spreads the panels over pages
 * and has box_panel or histogram_panel write each one. Both kinds take their range from
 * box_figures by way of panel_range, and what falls outside it is counted in the labels as off
 * scale. The same page bodies are used for the picture files and for the text terminal, with only
 * the terminal and output commands around them changed. check_plot_request belongs before the
 * script, which takes any name not ending in .png as SVG.
 */
#include "study/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "records/sample_buffer.h"
#include "statistics/sort.h"
#include "study/condition_names.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

constexpr float kWhiskerReach = 1.5f;     // hinge widths beyond the hinges
constexpr std::size_t kPanelWidth = 420;  // pixels of one panel in a picture
constexpr std::size_t kPanelHeight = 340;

// Nine significant digits are enough to tell any two floats apart, so the figures from box_figures
// lose nothing in the script.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The y range of a panel: the whiskers of all its statistics, a little wider.
std::pair<double, double> panel_range(const std::vector<BoxFigures>& boxes) {
  // Starting from the infinities lets the first box set both ends. If no box has a finite value,
  // low stays above high and the fallback range below is used.
  double low = INFINITY;
  double high = -INFINITY;
  for (const BoxFigures& box : boxes) {
    if (box.finite == 0) continue;
    low = std::min<double>(low, box.low_whisker);
    high = std::max<double>(high, box.high_whisker);
  }
  if (!(low <= high)) return {-1, 1};
  // The margin is never zero, so the range always has a width. Whiskers from 0 to 10 give -0.5 to
  // 10.5; with both whiskers at 10 the margin is 0.5, and with both at 0 it is 0.05.
  const double margin = high > low ? 0.05 * (high - low) : std::max(1.0, std::fabs(low)) * 0.05;
  return {low - margin, high + margin};
}

// The test is negated so that a NaN, which fails both comparisons, counts as off scale along with
// the infinities.
std::size_t off_scale(const std::vector<double>& values, double low, double high) {
  return static_cast<std::size_t>(std::count_if(
      values.begin(), values.end(), [&](double v) { return !(v >= low && v <= high); }));
}

std::string label_with_off_scale(const std::string& label, std::size_t off) {
  std::string text = gnuplot_quoted(label);
  // Closes the single-quoted string and joins on a double-quoted "\n", since gnuplot reads the
  // escape as a new line only in double quotes. The result has no outer quotes; the caller must
  // supply them.
  if (off > 0) text += "'.\"\\n\".'(" + std::to_string(off) + " off scale)";
  return text;
}

// One datablock: its name and lines.
void datablock(std::string& script, const std::string& name, const std::string& lines) {
  // lines must be empty or end in a newline, or EOD would not stand alone on its line and the
  // block would not close.
  script += name + " << EOD\n" + lines + "EOD\n";
}

void box_panel(std::string& script, std::size_t p, const std::vector<std::string>& labels,
               const PanelData& panel) {
  std::vector<BoxFigures> boxes;
  for (const auto& values : panel.values) boxes.push_back(box_figures(values));
  const auto [low, high] = panel_range(boxes);
  // p counts panels over all pages, so block names such as $panel2_3 do not clash between pages.
  const std::string block = "$panel" + std::to_string(p + 1) + "_";

  std::string medians;
  std::string outliers;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const BoxFigures& b = boxes[k];
    // A statistic without finite values gets no box, but the others keep their x places, so each
    // box still stands over its own label.
    if (b.finite == 0) continue;
    const std::string x = std::to_string(k + 1);
    // The columns follow gnuplot's candlesticks: x, box bottom, whisker bottom, whisker top, box
    // top. They are not in ascending order.
    datablock(script, block + x,
              x + " " + number(b.lower_hinge) + " " + number(b.low_whisker) + " " +
                  number(b.high_whisker) + " " + number(b.upper_hinge) + "\n");
    medians += x + " " + number(b.median) + "\n";
    for (const float v : b.outliers) {
      // The range comes from the whiskers alone, so one far outlier cannot flatten the boxes. An
      // outlier beyond the range is not drawn, only counted in the label.
      if (static_cast<double>(v) >= low && static_cast<double>(v) <= high)
        outliers += x + " " + number(v) + "\n";
    }
  }

  script += "set title '" + gnuplot_quoted(panel.title) + "'\n";
  // Half a unit on either side of the boxes: three labels give [0.5:3.5].
  script += "set xrange [0.5:" + std::to_string(labels.size()) + ".5]\n";
  script += "set yrange [" + number(low) + ":" + number(high) + "]\n";
  script += "set xtics (";
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (k > 0) script += ", ";
    const std::size_t off = k < panel.values.size() ? off_scale(panel.values[k], low, high) : 0;
    script += "'" + label_with_off_scale(labels[k], off) + "' " + std::to_string(k + 1);
  }
  script += ")\n";
  if (medians.empty()) {
    script += "plot 1/0 notitle\n";  // an empty panel keeps its place
    return;
  }
  datablock(script, block + "median", medians);
  if (!outliers.empty()) datablock(script, block + "outliers", outliers);
  // One element per box, so each statistic's box is one group of the picture.
  std::string plot = "plot";
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    if (boxes[k].finite == 0) continue;
    plot += (plot == "plot" ? " " : ", ") + block + std::to_string(k + 1) +
            " using 1:2:3:4:5 notitle with candlesticks whiskerbars lw 1.5";
  }
  // Each median is a headless vector from x - 0.25, 0.5 long, which spans the box because
  // gnuplot_script sets the box width to 0.5.
  plot += ", " + block +
          "median using ($1-0.25):2:(0.5):(0) notitle with vectors nohead lc 'black' lw 2";
  if (!outliers.empty()) {
    plot += ", " + block + "outliers using 1:2 notitle with points pt 6 ps 0.5 lc 'gray40'";
  }
  script += plot + "\n";
}

void histogram_panel(std::string& script, std::size_t p, const std::vector<std::string>& labels,
                     const PanelData& panel) {
  std::vector<BoxFigures> boxes;
  for (const auto& values : panel.values) boxes.push_back(box_figures(values));
  const auto [low, high] = panel_range(boxes);
  std::size_t most = 0;
  for (const BoxFigures& b : boxes) most = std::max(most, b.finite);
  // The bins follow the square root of the largest finite count, held between 10 and 40: 50 values
  // give 7, raised to 10; 1000 give 31; 10000 give 100, cut to 40. One set of bins serves all
  // statistics of the panel, so their shares can be compared.
  const auto bins = static_cast<std::size_t>(
      std::clamp(static_cast<int>(std::sqrt(static_cast<double>(most))), 10, 40));
  const double width = (high - low) / static_cast<double>(bins);
  const std::string block = "$panel" + std::to_string(p + 1) + "_";

  std::string plot = "plot";
  for (std::size_t k = 0; k < labels.size() && k < panel.values.size(); ++k) {
    const auto& values = panel.values[k];
    std::vector<std::size_t> counts(bins, 0);
    for (const double v : values) {
      if (!(v >= low && v <= high)) continue;
      // A value equal to high would fall at index bins, one past the end, so it is put in the last
      // bin.
      ++counts[std::min(bins - 1, static_cast<std::size_t>((v - low) / width))];
    }
    std::string lines;
    for (std::size_t b = 0; b < bins; ++b) {
      // The share is of all values, off-scale ones included, so the bars add up to less than 1
      // when some are not shown.
      const double share =
          values.empty() ? 0 : static_cast<double>(counts[b]) / static_cast<double>(values.size());
      // The x written is the middle of the bin, as histeps expects: with low 0 and width 2 the
      // first point is at 1.
      lines += number(low + (static_cast<double>(b) + 0.5) * width) + " " + number(share) + "\n";
    }
    datablock(script, block + std::to_string(k + 1), lines);
    const std::size_t off = off_scale(values, low, high);
    std::string title = "'" + gnuplot_quoted(labels[k]) + "'";
    if (off > 0) title += ".' (" + std::to_string(off) + " off scale)'";
    plot += (k > 0 ? ", " : " ") + block + std::to_string(k + 1) + " using 1:2 title " + title +
            " with histeps lw 1.5";
  }
  script += "set title '" + gnuplot_quoted(panel.title) + "'\n";
  script += "set xrange [" + number(low) + ":" + number(high) + "]\n";
  script += "set yrange [0:*]\nset xtics autofreq\n";
  script += plot + "\n";
}

// An empty plot keeps one page.
std::size_t page_count(std::size_t panels) {
  // Rounds up, so a single panel beyond a full page opens another page.
  return std::max<std::size_t>(1, (panels + kPanelsPerPage - 1) / kPanelsPerPage);
}

}  // namespace

BoxFigures box_figures(const std::vector<double>& values) {
  BoxFigures box{};
  // Position 0 is not part of the sample: the sample is x[1..n].
  std::vector<float> x{0.0f};
  for (const double v : values) {
    if (std::isfinite(v)) {
      // The values are narrowed to float here, so the hinges, fences and whiskers are all worked
      // out in single precision.
      x.push_back(static_cast<float>(v));
    } else {
      ++box.non_finite;
    }
  }
  box.finite = x.size() - 1;
  // The figures keep their initial values when nothing is finite, so callers must look at finite
  // before using them, as the panel functions do.
  if (box.finite == 0) return box;
  // The sort starts at position 1 to leave the placeholder at 0 in place; both order statistics
  // below need the sample sorted.
  std::sort(x.begin() + 1, x.end());
  SampleView view;
  view.x = x.data();
  view.n = static_cast<long double>(box.finite);
  view.count = view.last = static_cast<std::int64_t>(box.finite);
  box.median = median_of_sorted(view);
  hinges_of_sorted(view, box.lower_hinge, box.upper_hinge);
  // With hinges at 2 and 6 the reach is 1.5 x 4 = 6, so the fences are at -4 and 12, and a value
  // of 13 is an outlier.
  const float reach = kWhiskerReach * (box.upper_hinge - box.lower_hinge);
  const float low_fence = box.lower_hinge - reach;
  const float high_fence = box.upper_hinge + reach;
  // The whiskers start at the hinges and only move outwards, so they never end inside the box even
  // if no value lies between a hinge and its fence.
  box.low_whisker = box.lower_hinge;
  box.high_whisker = box.upper_hinge;
  for (std::size_t i = 1; i < x.size(); ++i) {
    const float v = x[i];
    // A value exactly on a fence is not an outlier. As x is sorted, the outliers come out in
    // ascending order.
    if (v < low_fence || v > high_fence) {
      box.outliers.push_back(v);
      continue;
    }
    box.low_whisker = std::min(box.low_whisker, v);
    box.high_whisker = std::max(box.high_whisker, v);
  }
  return box;
}

std::string gnuplot_quoted(const std::string& text) {
  std::string quoted;
  for (const char c : text) {
    if (c == '\'') {
      // Inside single quotes gnuplot takes two quotes for one, so "Tukey's" becomes "Tukey''s".
      // Only the inside is made; the caller writes the outer quotes.
      quoted += "''";
    } else if (static_cast<unsigned char>(c) < 32 || c == 127) {
      // A line break would end the script's line in the middle of the string, so control
      // characters become blanks.
      quoted += ' ';
    } else {
      quoted += c;
    }
  }
  return quoted;
}

void check_plot_request(const PlotRequest& request) {
  if (!request.output && !request.terminal) {
    throw StudyError("plot needs -o FILE.svg|FILE.png or --terminal");
  }
  if (!request.output) return;
  const std::string& name = *request.output;
  const auto ends = [&](std::string_view tail) {
    // The name must be longer than its ending, so ".svg" alone is refused. Case counts: "a.PNG" is
    // refused too.
    return name.size() > tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (!ends(".svg") && !ends(".png")) {
    throw StudyError("-o " + name + ": the picture is a .svg or .png file");
  }
}

std::vector<PanelData> plot_panels(const Study& study,
                                   const std::vector<std::optional<ResultsData>>& results) {
  const ShownFactors shown = shown_factors(study);
  std::vector<PanelData> panels;
  // results runs parallel to the conditions. One without results gets no panel, but c still counts
  // it, so the titles stay with their own conditions.
  for (std::size_t c = 0; c < study.conditions.size() && c < results.size(); ++c) {
    if (results[c]) panels.push_back({condition_title(study, shown, c), results[c]->values});
  }
  if (panels.empty()) {
    throw StudyError("no condition of " + study.dir.string() +
                     " has a complete results file to plot");
  }
  return panels;
}

std::vector<std::string> picture_files(const std::string& output, std::size_t panels) {
  const std::size_t pages = page_count(panels);
  if (pages == 1) return {output};
  const auto dot = output.rfind('.');
  const auto slash = output.rfind('/');
  // A dot counts only after the last slash, so "out.d/plot" has no extension. Over two pages
  // "box.svg" becomes "box-1.svg" and "box-2.svg"; a single page keeps the name as given.
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = has_extension ? output.substr(0, dot) : output;
  const std::string extension = has_extension ? output.substr(dot) : "";
  std::vector<std::string> files;
  for (std::size_t page = 1; page <= pages; ++page) {
    files.push_back(stem + "-" + std::to_string(page) + extension);
  }
  return files;
}

std::string gnuplot_script(const std::vector<std::string>& labels,
                           const std::vector<PanelData>& panels, const PlotRequest& request) {
  // Refused here because gnuplot_quoted would turn the character into a blank, and the picture
  // would go to a file of another name.
  if (request.output && has_control_character(*request.output)) {
    throw StudyError("the picture's name '" + visible(*request.output) +
                     "' holds a control character, which a gnuplot script cannot hold: choose "
                     "another");
  }
  const std::size_t pages = page_count(panels.size());
  struct Page {
    std::string body;
    std::size_t across, down;
  };
  std::vector<Page> bodies;
  for (std::size_t page = 0; page < pages; ++page) {
    const std::size_t first = page * kPanelsPerPage;
    const std::size_t count = std::min(kPanelsPerPage, panels.size() - first);
    // With no panels the layout is still 1 by 1, as a multiplot of zero cells could not be laid
    // out.
    const std::size_t shown = std::max<std::size_t>(count, 1);
    // Aims at a square: 5 panels give 3 across, if kPanelsAcross allows it, and (5 + 2) / 3 = 2
    // down.
    const std::size_t across = std::min(
        kPanelsAcross, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(shown)))));
    const std::size_t down = (shown + across - 1) / across;
    std::string body =
        "set multiplot layout " + std::to_string(down) + "," + std::to_string(across) + "\n";
    body += "set boxwidth 0.5 absolute\nset style fill empty\nset grid ytics\n";
    // Box plots: room for a second line under a label; histograms: room
    // above the bars for the key.
    body += request.kind == PlotKind::box ? "set key off\nset bmargin 4\n"
                                          : "set key top right\nset offsets 0, 0, graph 0.3, 0\n"
                                            "set ylabel 'share of samplings'\n";
    for (std::size_t p = first; p < first + count; ++p) {
      if (request.kind == PlotKind::box) {
        box_panel(body, p, labels, panels[p]);
      } else {
        histogram_panel(body, p, labels, panels[p]);
      }
    }
    body += "unset multiplot\n";
    bodies.push_back({std::move(body), across, down});
  }

  std::string script = "# drawn by wbstudy plot\n";
  if (request.output) {
    const std::string& name = *request.output;
    const bool png = name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    // picture_files and bodies both take their number of pages from page_count, so files[page]
    // exists for each body.
    const auto files = picture_files(name, panels.size());
    for (std::size_t page = 0; page < bodies.size(); ++page) {
      const std::string size = std::to_string(kPanelWidth * bodies[page].across) + "," +
                               std::to_string(kPanelHeight * bodies[page].down);
      script += png ? "set terminal pngcairo size " + size + " noenhanced font 'sans,9'\n"
                    : "set terminal svg size " + size + " noenhanced background rgb 'white'\n";
      // The bare "set output" at the end closes the file, so the picture is complete before the
      // next page or terminal begins.
      script +=
          "set output '" + gnuplot_quoted(files[page]) + "'\n" + bodies[page].body + "set output\n";
    }
  }
  if (request.terminal) {
    for (const Page& page : bodies) {
      // Each row of panels gets at least 18 lines, so a page two panels down takes 36 even when
      // fewer rows were asked for.
      const int rows = std::max<int>(request.rows, static_cast<int>(18 * page.down));
      // The bare "set output" sends the text plot to standard output, whatever was drawn before
      // it.
      script += "set terminal dumb size " + std::to_string(request.columns) + "," +
                std::to_string(rows) + "\nset output\n" + page.body;
    }
  }
  return script;
}

}  // namespace wb::study
