#pragma once

// The figures of a report, written directly as SVG for the page to hold
// inline: scales with round ticks, axes and the few shapes the plots need.
// Every text goes through escaped() (markup.h); the look (fonts, colours
// of the series s0, s1, ...) is the page's style sheet (kFigureStyle).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::studyreport {

// The style sheet the figures' classes refer to.
extern const std::string_view kFigureStyle;
// The series of a plot are drawn in kSeriesCount colours and marker shapes.
inline constexpr std::size_t kSeriesCount = 8;

// About the width of a text in the figures' 11-pixel font.
double text_width(std::string_view text);

// Data values that a scale must show.
struct Range {
  double low = 0, high = 0;
  bool any = false;
  void add(double value);  // non-finite values are ignored
};

// From data to pixels, linear or logarithmic (base 10).
struct Scale {
  double low = 0, high = 1;  // data
  double from = 0, to = 1;   // pixels
  bool log = false;
  double operator()(double value) const;
  // The value clamped to the scale's data range, before mapping.
  double clamped(double value) const;
};

// A range widened to round ends with a little room (a single value gets
// room of its own); a log range needs positive values.
Scale scale_for(Range range, double from, double to, bool log);

// Round values within the scale, about `count` of them (powers of ten and
// their 2 and 5 multiples on a log scale).
std::vector<double> ticks(const Scale& scale, int count);
// A tick's text: up to four significant digits.
std::string tick_text(double value);

class Svg {
 public:
  // `title` names the figure for readers without sight of it.
  Svg(double width, double height, std::string_view title);

  void line(double x1, double y1, double x2, double y2, std::string_view cls);
  void rect(double x, double y, double width, double height, std::string_view cls);
  void path(std::string_view d, std::string_view cls);
  // A series' marker: shape s of kSeriesCount, filled or hollow.
  void marker(double x, double y, std::size_t series, bool hollow);
  void text(double x, double y, std::string_view text, std::string_view anchor = "start",
            std::string_view cls = "", double rotate = 0);
  // A group whose tooltip is `tooltip` (empty: none).
  void open_group(std::string_view cls, std::string_view tooltip = "");
  void close_group();

  // The y axis at x = left: ticks, their labels and grid lines to `right`.
  void y_axis(const Scale& y, double left, double right, std::string_view label);
  // A numeric x axis at y = bottom, grid lines up to `top`.
  void x_axis(const Scale& x, double bottom, double top, std::string_view label);
  // Labels at the given x positions, `spacing` apart, under y = bottom,
  // turned when they would meet (x_labels_height says how far down).
  void x_labels(const std::vector<double>& positions, const std::vector<std::string>& labels,
                double bottom, double spacing);
  // The series' names with their markers from (x, y), in rows of `width`.
  void legend(double x, double y, double width, const std::vector<std::string>& names);

  std::string finish() const;

 private:
  double width_, height_;
  std::string title_;
  std::string body_;
};

double x_labels_height(const std::vector<std::string>& labels, double spacing);
double legend_height(double width, const std::vector<std::string>& names);

// Path data: "M x y" and "L x y", each coordinate to a tenth of a pixel.
std::string move_to(double x, double y);
std::string line_to(double x, double y);

}  // namespace wb::studyreport
