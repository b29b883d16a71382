/*
 * Builds SVG markup as text: each drawing call appends an element to one string, and finish()
 * wraps that string in the svg element. Elements paint in the order of the calls, so axes and
 * grids belong before the data. A Range gathers the finite data values, scale_for turns it into a
 * Scale, and the axes use that Scale both to choose ticks and to place them. The size is fixed
 * when an Svg is constructed, so x_labels_height and legend_height are there to be asked
 * beforehand. They share their layout rules with x_labels and legend, and each pair must change
 * together.
 */
#include "studyreport/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "studyreport/markup.h"

namespace wb::studyreport {

// The Okabe-Ito colours, told apart by most colour-blind readers, the
// eighth a grey; the marker shapes tell the series apart in grey print.
const std::string_view kFigureStyle =
    "svg.fig{max-width:100%;height:auto;background:#fff}"
    "svg.fig text{font:11px sans-serif;fill:#222}"
    "svg.fig .title{font-weight:bold}"
    "svg.fig .s0{stroke:#0072b2;fill:#0072b2}svg.fig .s1{stroke:#d55e00;fill:#d55e00}"
    "svg.fig .s2{stroke:#009e73;fill:#009e73}svg.fig .s3{stroke:#cc79a7;fill:#cc79a7}"
    "svg.fig .s4{stroke:#e69f00;fill:#e69f00}svg.fig .s5{stroke:#56b4e9;fill:#56b4e9}"
    "svg.fig .s6{stroke:#000;fill:#000}svg.fig .s7{stroke:#888;fill:#888}"
    "svg.fig .axis{stroke:#555;fill:none}svg.fig .grid{stroke:#e8e8e8;fill:none}"
    "svg.fig .frame{stroke:#aaa;fill:none}"
    "svg.fig .line{fill:none;stroke-width:1.5}svg.fig .bar{fill:none;stroke-width:1.1}"
    "svg.fig .flag{stroke-dasharray:3 2}svg.fig .h{fill:#fff}"
    "svg.fig .stair{fill:none;stroke:#555}svg.fig .note{fill:#666}"
    "svg.fig .cov{fill:none;stroke:#0072b2;stroke-width:.8}"
    "svg.fig .miss{fill:none;stroke:#d55e00;stroke-width:.8}"
    "svg.fig .truth{stroke:#000;stroke-width:1.2}"
    "svg.fig .band{fill:#000;fill-opacity:.12;stroke:none}"
    "svg.fig .level{stroke:#000;stroke-dasharray:4 2}"
    "svg.fig .box{fill:#dceaf6;stroke:#0072b2}svg.fig .whisker{stroke:#0072b2;fill:none}"
    "svg.fig .median{stroke:#000;stroke-width:2}svg.fig .out{fill:none;stroke:#666}";

namespace {

constexpr double kMarkerRadius = 3.5;
constexpr double kCharWidth = 6.4;  // an average character of the 11-pixel sans font
constexpr double kTurn = 35;        // degrees x labels turn by when they would meet

// The logarithm needs a positive value; the callers check that first or take it from a scale with
// positive ends.
double to_scale(double value, bool log) { return log ? std::log10(value) : value; }

// Starts with a space so that attributes can be chained straight after an element's name.
std::string attribute(std::string_view name, double value) {
  return " " + std::string(name) + "=\"" + coordinate(value) + "\"";
}

// Path data for the markers of series 1 to 7: square, triangle up, diamond, triangle down,
// diagonal cross, upright cross, pentagon. Series 0 gives an empty path, because marker() draws it
// as a circle. A smaller y is higher on the page.
std::string shape(double x, double y, std::size_t series) {
  const double r = kMarkerRadius;
  switch (series % kSeriesCount) {
    case 1:
      return move_to(x - r, y - r) + line_to(x + r, y - r) + line_to(x + r, y + r) +
             line_to(x - r, y + r) + "Z";
    case 2:
      return move_to(x, y - 1.25 * r) + line_to(x + 1.15 * r, y + 0.8 * r) +
             line_to(x - 1.15 * r, y + 0.8 * r) + "Z";
    case 3:
      return move_to(x, y - 1.35 * r) + line_to(x + r, y) + line_to(x, y + 1.35 * r) +
             line_to(x - r, y) + "Z";
    case 4:
      return move_to(x, y + 1.25 * r) + line_to(x + 1.15 * r, y - 0.8 * r) +
             line_to(x - 1.15 * r, y - 0.8 * r) + "Z";
    case 5:
      return move_to(x - r, y - r) + line_to(x + r, y + r) + move_to(x - r, y + r) +
             line_to(x + r, y - r);
    case 6:
      return move_to(x - 1.2 * r, y) + line_to(x + 1.2 * r, y) + move_to(x, y - 1.2 * r) +
             line_to(x, y + 1.2 * r);
    case 7: {
      std::string d;
      for (int k = 0; k < 5; ++k) {
        // Starts at the top, a quarter turn back from the x axis, and goes round in steps of 72
        // degrees.
        const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * k / 5;
        const double px = x + 1.2 * r * std::cos(angle);
        const double py = y + 1.2 * r * std::sin(angle);
        d += k == 0 ? move_to(px, py) : line_to(px, py);
      }
      return d + "Z";
    }
    default:
      return "";
  }
}

}  // namespace

double text_width(std::string_view text) {
  const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and aren't counted, so "±5" is three
    // bytes but two characters, 12.8 pixels wide.
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  });
  return kCharWidth * static_cast<double>(characters);
}

void Range::add(double value) {
  if (!std::isfinite(value)) return;
  // The first finite value sets both ends, so the initial zeros don't count as data: adding 5
  // alone gives 5 to 5, not 0 to 5.
  if (!any) {
    low = high = value;
    any = true;
    return;
  }
  low = std::min(low, value);
  high = std::max(high, value);
}

double Scale::clamped(double value) const {
  // A NaN would pass through std::clamp unchanged and end up in the markup as a coordinate.
  if (std::isnan(value)) return low;
  // std::clamp needs its bounds in order, so they are sorted in case the scale runs from high to
  // low.
  return std::clamp(value, std::min(low, high), std::max(low, high));
}

// Clamps, then interpolates between the pixel ends, which may run either way. With data 0 to 100
// on pixels 214 to 34, the value 50 gives 214 + 0.5 * (34 - 214) = 124.
double Scale::operator()(double value) const {
  const double v = clamped(value);
  if (log && !(v > 0)) return from;
  const double a = to_scale(low, log);
  const double b = to_scale(high, log);
  // Without a width there is nothing to divide by, so everything lands in the middle. Written as a
  // negation, the test catches a NaN as well.
  if (!(b > a)) return (from + to) / 2;
  return from + (to_scale(v, log) - a) / (b - a) * (to - from);
}

Scale scale_for(Range range, double from, double to, bool log) {
  Scale scale;
  scale.from = from;
  scale.to = to;
  // A log scale is used only if every value is positive; otherwise it silently becomes linear.
  // Callers can read the outcome from scale.log.
  scale.log = log && range.any && range.low > 0;
  if (!range.any) {
    scale.low = 0;
    scale.high = 1;
    return scale;
  }
  if (scale.log) {
    const double a = std::log10(range.low);
    const double b = std::log10(range.high);
    // The room is measured in decades: 1 to 100 widens by 0.1 at each end, to about 0.79 and 126.
    // A single value gets 0.3, close to a factor of two each way.
    const double room = b > a ? 0.05 * (b - a) : 0.3;
    scale.low = std::pow(10.0, a - room);
    scale.high = std::pow(10.0, b + room);
    return scale;
  }
  if (range.high > range.low) {
    const double room = 0.05 * (range.high - range.low);
    scale.low = range.low - room;
    scale.high = range.high + room;
  } else {
    // A lone 5 gets 4.5 to 5.5 and a lone 0 gets -1 to 1. The absolute value keeps the ends in
    // order for negative data.
    const double room = range.low != 0 ? 0.1 * std::fabs(range.low) : 1;
    scale.low = range.low - room;
    scale.high = range.high + room;
  }
  return scale;
}

// Tries round log values first on a log scale, and falls back to evenly spaced linear ones when
// those are too few. The count is a target, not a limit.
std::vector<double> ticks(const Scale& scale, int count) {
  std::vector<double> values;
  const double low = std::min(scale.low, scale.high);
  const double high = std::max(scale.low, scale.high);
  if (scale.log && low > 0) {
    const double first = std::floor(std::log10(low));
    const double last = std::ceil(std::log10(high));
    const double decades = last - first;
    if (decades > 2) {
      // Over many decades only powers of ten are used, some skipped: 12 decades at a count of 5
      // give ceil(2.4) = 3, so 1, 1e3, 1e6 and so on.
      const double every = std::ceil(decades / count);
      for (double d = first; d <= last; d += every) {
        const double v = std::pow(10.0, d);
        if (v >= low && v <= high) values.push_back(v);
      }
    } else {
      for (double d = first; d <= last; ++d) {
        for (const double m : {1.0, 2.0, 5.0}) {
          const double v = m * std::pow(10.0, d);
          // The tiny slack keeps a tick that equals an end of the scale but misses it by rounding.
          // A scale from 3 to 60 gets 5, 10, 20 and 50.
          if (v >= low * (1 - 1e-12) && v <= high * (1 + 1e-12)) values.push_back(v);
        }
      }
    }
    // A narrow log scale can hold fewer than two such values: 2.1 to 4.9 has none. It then gets
    // linear ticks, and the list is emptied so that the two kinds don't mix.
    if (values.size() >= 2) return values;
    values.clear();
  }
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span)) return {low};
  const double raw = span / std::max(count, 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  // Rounds the raw step to 1, 2, 5 or 10 times a power of ten. For 0 to 100 at a count of 5 the
  // raw step is 20, the magnitude 10 and f is 2, so the step is 20 and there are six ticks.
  const double step = (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * magnitude;
  // The slack admits a last tick that repeated addition pushed just past the end. The cap of 50
  // also ends the loop when the step is too small to change v.
  for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9 && values.size() < 50;
       v += step) {
    // Adding steps across zero can leave a tiny remainder, which would be printed as a long
    // exponent instead of 0.
    values.push_back(std::fabs(v) < step * 1e-9 ? 0 : v);
  }
  return values;
}

// Four digits hide rounding noise, so 0.30000000000000004 prints as 0.3, while 123456 becomes
// 1.235e+05. A negative zero loses its sign.
std::string tick_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return std::string(text) == "-0" ? "0" : text;
}

Svg::Svg(double width, double height, std::string_view title)
    : width_(width), height_(height), title_(title) {}

// The class name goes into the markup as it stands, here and in the other shapes, so it must be a
// plain name.
void Svg::line(double x1, double y1, double x2, double y2, std::string_view cls) {
  body_ += "<line" + attribute("x1", x1) + attribute("y1", y1) + attribute("x2", x2) +
           attribute("y2", y2) + " class=\"" + std::string(cls) + "\"/>";
}

void Svg::rect(double x, double y, double width, double height, std::string_view cls) {
  // SVG doesn't allow negative sizes, so a width or height below zero is drawn as zero.
  body_ += "<rect" + attribute("x", x) + attribute("y", y) +
           attribute("width", std::max(0.0, width)) + attribute("height", std::max(0.0, height)) +
           " class=\"" + std::string(cls) + "\"/>";
}

void Svg::path(std::string_view d, std::string_view cls) {
  // Lets callers pass path data gathered in a loop that found nothing, such as a panel without
  // missing intervals.
  if (d.empty()) return;
  body_ += "<path d=\"" + std::string(d) + "\" class=\"" + std::string(cls) + "\"/>";
}

void Svg::marker(double x, double y, std::size_t series, bool hollow) {
  // The two crosses, 5 and 6, also get the class "line", as they are open strokes without an area
  // to fill. Series 13 drawn hollow is "s5 h line".
  const std::string cls = "s" + std::to_string(series % kSeriesCount) + (hollow ? " h" : "") +
                          (series % kSeriesCount == 5 || series % kSeriesCount == 6 ? " line" : "");
  if (series % kSeriesCount == 0) {
    body_ += "<circle" + attribute("cx", x) + attribute("cy", y) + attribute("r", kMarkerRadius) +
             " class=\"" + cls + "\"/>";
    return;
  }
  path(shape(x, y, series), cls);
}

void Svg::text(double x, double y, std::string_view text, std::string_view anchor,
               std::string_view cls, double rotate) {
  body_ += "<text" + attribute("x", x) + attribute("y", y);
  // "start" is SVG's default anchor, so it needn't be written.
  if (anchor != "start") body_ += " text-anchor=\"" + std::string(anchor) + "\"";
  if (!cls.empty()) body_ += " class=\"" + std::string(cls) + "\"";
  if (rotate != 0) {
    // Turns about the text's own anchor point, which therefore stays at (x, y). Negative degrees
    // turn it anticlockwise on the page.
    body_ += " transform=\"rotate(" + coordinate(rotate) + " " + coordinate(x) + " " +
             coordinate(y) + ")\"";
  }
  body_ += ">" + escaped(text) + "</text>";
}

// Each call needs a matching close_group(), because nothing here counts open groups. The title is
// written first within the group, where browsers look for a tooltip.
void Svg::open_group(std::string_view cls, std::string_view tooltip) {
  body_ += "<g";
  if (!cls.empty()) body_ += " class=\"" + std::string(cls) + "\"";
  body_ += ">";
  if (!tooltip.empty()) body_ += "<title>" + escaped(tooltip) + "</title>";
}

void Svg::close_group() { body_ += "</g>"; }

void Svg::y_axis(const Scale& y, double left, double right, std::string_view label) {
  for (const double t : ticks(y, 5)) {
    const double at = y(t);
    line(left, at, right, at, "grid");
    line(left - 4, at, left, at, "axis");
    // The baseline is set 4 pixels below the tick, which centres the digits on it by eye.
    text(left - 6, at + 4, tick_text(t), "end");
  }
  line(left, y.from, left, y.to, "axis");
  if (!label.empty()) text(left - 44, (y.from + y.to) / 2, label, "middle", "", -90);
}

void Svg::x_axis(const Scale& x, double bottom, double top, std::string_view label) {
  for (const double t : ticks(x, 5)) {
    const double at = x(t);
    line(at, bottom, at, top, "grid");
    line(at, bottom, at, bottom + 4, "axis");
    text(at, bottom + 15, tick_text(t), "middle");
  }
  line(x.from, bottom, x.to, bottom, "axis");
  if (!label.empty()) text((x.from + x.to) / 2, bottom + 30, label, "middle");
}

namespace {

bool labels_turn(const std::vector<std::string>& labels, double spacing) {
  // One label that is too wide turns them all. At a spacing of 56 the limit is 52, so 8 characters
  // (51.2) stay level and 9 (57.6) turn.
  return std::any_of(labels.begin(), labels.end(),
                     [&](const std::string& label) { return text_width(label) > spacing - 4; });
}

}  // namespace

double x_labels_height(const std::vector<std::string>& labels, double spacing) {
  if (!labels_turn(labels, spacing)) return 18;
  double widest = 0;
  for (const std::string& label : labels) widest = std::max(widest, text_width(label));
  // A turned label reaches down by its length times the sine of the angle: 20 characters are 128
  // wide and need about 16 + 73 = 89 pixels.
  return 16 + widest * std::sin(kTurn * std::numbers::pi / 180);
}

void Svg::x_labels(const std::vector<double>& positions, const std::vector<std::string>& labels,
                   double bottom, double spacing) {
  const bool turn = labels_turn(labels, spacing);
  for (std::size_t i = 0; i < positions.size() && i < labels.size(); ++i) {
    line(positions[i], bottom, positions[i], bottom + 4, "axis");
    if (turn) {
      // Anchored at its end, a turned label finishes under its tick and runs down to the left, so
      // the first labels need room on that side.
      text(positions[i] + 3, bottom + 13, labels[i], "end", "", -kTurn);
    } else {
      text(positions[i], bottom + 15, labels[i], "middle");
    }
  }
}

namespace {

constexpr double kLegendRow = 16;
constexpr double kLegendGap = 18;

// The 14 holds the marker and its space before the name; the gap separates it from the next item.
double legend_item_width(const std::string& name) { return 14 + text_width(name) + kLegendGap; }

}  // namespace

double legend_height(double width, const std::vector<std::string>& names) {
  double used = 0;
  double rows = names.empty() ? 0 : 1;
  for (const std::string& name : names) {
    const double w = legend_item_width(name);
    // An item starts a new row unless the row is still empty, so a name wider than the legend
    // stands alone without a blank row above it. At a width of 200, names of 10 characters take 96
    // each, and three of them need two rows, 32 pixels.
    if (used > 0 && used + w > width) {
      ++rows;
      used = 0;
    }
    used += w;
  }
  return rows * kLegendRow;
}

// The index of a name chooses its marker and colour, so the names must be in the order of the
// series as plotted.
void Svg::legend(double x, double y, double width, const std::vector<std::string>& names) {
  double used = 0;
  double row = 0;
  for (std::size_t s = 0; s < names.size(); ++s) {
    const double w = legend_item_width(names[s]);
    if (used > 0 && used + w > width) {
      row += kLegendRow;
      used = 0;
    }
    marker(x + used + 4, y + row + 8, s, false);
    text(x + used + 12, y + row + 12, names[s]);
    used += w;
  }
}

// Changes nothing, so it can be called again after more drawing. The viewBox repeats the size so
// that the drawing scales as a whole when the style sheet narrows it.
std::string Svg::finish() const {
  return "<svg class=\"fig\" viewBox=\"0 0 " + coordinate(width_) + " " + coordinate(height_) +
         "\"" + attribute("width", width_) + attribute("height", height_) +
         " role=\"img\"><title>" + escaped(title_) + "</title>" + body_ + "</svg>";
}

// The letters are absolute commands and also separate the pieces, so the results can be joined
// without spaces.
std::string move_to(double x, double y) { return "M" + coordinate(x) + " " + coordinate(y); }
std::string line_to(double x, double y) { return "L" + coordinate(x) + " " + coordinate(y); }

}  // namespace wb::studyreport
