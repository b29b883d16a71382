// The summary as an aligned text table (summary_table.h): blocks of measures
// that fit the width, or the wide table of every measure on one line.

#include "summary/summary_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "summary/measure_list.h"

namespace wb::summary {

namespace {

// One column of the table, held as finished text. Columns printed side by side must have the same
// number of cells, because render takes the row count from the first one. flags is either left
// empty, as in the key columns, or as long as cells.
struct Column {
  std::string header;
  bool left = false;  // text columns are left-aligned, numbers right-aligned
  std::vector<std::string> cells;
  std::vector<bool> flags;  // a '!' after the cell

  bool flagged() const { return std::find(flags.begin(), flags.end(), true) != flags.end(); }
  // The width leaves one more place for cells when at least one is flagged, but not for the
  // header, which carries no mark. With header "MSE" and longest cell "0.5 (0.1)" of 9 characters,
  // the width is 9, or 10 once a row is flagged.
  std::size_t width() const {
    const std::size_t mark = flagged() ? 1 : 0;
    std::size_t w = header.size();
    for (const std::string& cell : cells) w = std::max(w, cell.size() + mark);
    return w;
  }
};

// One titled table of the output. The keys tell the rows apart and are repeated beside each part
// when the measures are split over several parts. The text is owned here, so a block outlives the
// builder and the summary it was made from.
struct Block {
  std::string title;
  std::string note;  // after the title: "(M = 200)"
  std::vector<Column> keys;
  std::vector<Column> measures;
};

// The estimate with its MCSE in parentheses: four significant digits and
// two, or four and four in the wide table, which shows them as they always were.
std::string with_mcse(long double value, long double mcse, Layout layout) {
  // A NaN estimate is printed as a word without parentheses, since an MCSE beside it would mean
  // nothing.
  if (std::isnan(value)) return "undefined";
  return four_digits(value) + " (" +
         (layout == Layout::wide ? four_digits(mcse) : two_digits(mcse)) + ")";
}

// Lays the columns out line by line, two blanks apart. Widths and marks are worked out once before
// the loop, because each of them scans the whole column. With no columns it still gives one empty
// line.
std::string render(const std::vector<const Column*>& columns) {
  std::vector<std::size_t> widths;
  std::vector<bool> marked;
  for (const Column* column : columns) {
    widths.push_back(column->width());
    marked.push_back(column->flagged());
  }
  std::string text;
  const std::size_t rows = columns.empty() ? 0 : columns.front()->cells.size();
  // Row 0 is the header, so data row r reads cell r - 1, and the loop runs up to and including the
  // number of rows.
  for (std::size_t r = 0; r <= rows; ++r) {
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const Column& column = *columns[c];
      std::string cell = r == 0 ? column.header : column.cells[r - 1];
      // In a column with a flag somewhere, unflagged cells get a blank where the '!' would stand,
      // which keeps the digits of a right-aligned column under each other. A column without flags
      // is not indexed here, so its flags may be empty.
      if (r > 0 && marked[c]) cell += column.flags[r - 1] ? "!" : " ";
      if (c > 0) line += "  ";
      // The sizes are unsigned, so the minimum keeps a cell longer than its width from wrapping
      // round to a huge padding.
      const std::string pad(widths[c] - std::min(widths[c], cell.size()), ' ');
      line += column.left ? cell + pad : pad + cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// The width of the key columns with the blanks after them.
std::size_t keys_width(const Block& block) {
  std::size_t width = 0;
  // The 2 is the gap that render puts between columns, and the two must change together. Keys of
  // width 9 and 4 take 11 + 6 = 17.
  for (const Column& key : block.keys) width += key.width() + 2;
  return width;
}

// The block's measures in parts that fit `width` beside its keys (at least
// one measure a part), each under the block's title.
std::string render_block(const Block& block, std::size_t width) {
  // A block with no measures or no rows gives no text at all, not even its title. summary_table
  // relies on this to notice that there is nothing to show. The keys themselves must not be empty,
  // which BlockBuilder ensures by putting the condition first.
  if (block.measures.empty() || block.keys.front().cells.empty()) return "";
  std::string text;
  std::size_t next = 0;
  while (next < block.measures.size()) {
    std::vector<const Column*> part;
    for (const Column& key : block.keys) part.push_back(&key);
    std::size_t used = keys_width(block);
    const std::size_t first = next;
    // The first measure of a part is taken even if it is too wide; otherwise next would not
    // advance and the outer loop would not end. With keys of 30, three measures of 20 and a width
    // of 80, the second ends at 52 + 20 = 72 and fits, while the third would end at 94 and starts
    // a new part.
    while (next < block.measures.size() &&
           (next == first || used + block.measures[next].width() <= width)) {
      used += block.measures[next].width() + 2;
      part.push_back(&block.measures[next++]);
    }
    // Each part begins with a blank line, and summary_table removes the very first one.
    text += "\n";
    if (!block.title.empty())
      text += block.title + (first > 0 ? ", continued" : "") + block.note + "\n";
    text += render(part);
  }
  return text;
}

// Words wrapped to `width`: the first line indented by `first`, the
// others by `rest`.
std::string wrapped(const std::string& words, std::size_t width, std::size_t first = 0,
                    std::size_t rest = 0) {
  std::string text;
  std::string line(first, ' ');
  // Tells whether the line has a word yet, which the line's length can't show because of the
  // indent.
  bool empty = true;
  std::size_t at = 0;
  while (at < words.size()) {
    auto end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(at, end - at);
    at = end + 1;
    // A word too long for the width stays on a line of its own, since a line without words is not
    // broken. With width 10, first 2 and rest 6, "aa bbb cccc" fills 8 places with "  aa bbb"; the
    // next word would make 13, so it moves to a line of exactly 10.
    if (!empty && line.size() + 1 + word.size() > width) {
      text += line + "\n";
      line = std::string(rest, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  if (!empty) text += line + "\n";
  return text;
}

// Builds the key columns and the measure columns of one kind of row.
template <class Row>
class BlockBuilder {
 public:
  BlockBuilder(const study::Study& study, const Summary& summary, const std::vector<Row>& rows,
               Layout layout, std::string name_header,
               std::function<std::string(const Row&)> name_of)
      : rows_(rows), layout_(layout) {
    // The keys are the condition, the shown factors and then the name, in that order; the filling
    // below depends on it. Their flags stay empty, as key cells are not marked.
    keys_.push_back({"condition", true, {}, {}});
    for (const std::size_t column : summary.shown.columns) {
      keys_.push_back({study.columns[column], true, {}, {}});
    }
    keys_.push_back({std::move(name_header), true, {}, {}});
    for (const Row& row : rows) {
      keys_[0].cells.push_back(study.conditions[row.condition].id);
      const auto& values = summary.shown.values[row.condition];
      // Factor i belongs in key i + 1, after the condition. A condition must not have more shown
      // values than there are shown columns, or they would land in the name column and then past
      // the end.
      for (std::size_t i = 0; i < values.size(); ++i) keys_[i + 1].cells.push_back(values[i]);
      keys_.back().cells.push_back(name_of(row));
    }
  }

  // A column of `cell(row)`, flagged where `flag(row)`.
  Column column(std::string header, const std::function<std::string(const Row&)>& cell,
                const std::function<bool(const Row&)>& flag = {}) const {
    // Builds a right-aligned column with one cell and one flag per row, so render can index both
    // alike. Without a flag function each flag is false.
    Column c{std::move(header), false, {}, {}};
    for (const Row& row : rows_) {
      c.cells.push_back(cell(row));
      c.flags.push_back(flag && flag(row));
    }
    return c;
  }

  // Lets code that formats cells outside this class follow the layout the builder was given.
  std::string cell(long double value, long double mcse) const {
    return with_mcse(value, mcse, layout_);
  }

  // The samplings first: in the title where every row has as many (but in
  // the wide table), else as a column.
  Block block(std::string title, std::vector<Column> measures,
              const std::function<std::uint64_t(const Row&)>& samplings) const {
    // With no rows this is true and the test is not run, so front() is not touched here; the check
    // for rows below guards the other use. When each row has 200 samplings the title gets " (M =
    // 200)"; if one has 199, a column "M" goes before the measures.
    const bool same = std::all_of(rows_.begin(), rows_.end(), [&](const Row& row) {
      return samplings(row) == samplings(rows_.front());
    });
    std::string note;
    if (same && layout_ == Layout::blocks && !rows_.empty()) {
      note = " (M = " + std::to_string(samplings(rows_.front())) + ")";
    } else {
      measures.insert(measures.begin(),
                      column("M", [&](const Row& row) { return std::to_string(samplings(row)); }));
    }
    // The keys are copied, not moved, so one builder can make several blocks, as statistic_blocks
    // does for location and precision.
    return {std::move(title), std::move(note), keys_, std::move(measures)};
  }

 private:
  // Only a reference, so the rows must stay alive and in place while the builder is used.
  const std::vector<Row>& rows_;
  Layout layout_;
  std::vector<Column> keys_;
};

// A statistic's estimate of measure `name`, or nullptr where it was not
// asked for.
const Estimate* find_measure(const std::vector<MeasureEntry>& entries, std::string_view name) {
  for (const MeasureEntry& entry : entries) {
    if (entry.name == name) return entry.estimate;
  }
  return nullptr;
}

// The measure columns of the statistics. The entries of each row are looked up once, when the
// object is made, and then serve both the question whether a column is needed and the filling of
// its cells.
class StatisticColumns {
 public:
  StatisticColumns(const study::Study& study, const Summary& summary, Layout layout)
      : summary_(summary),
        builder_(study, summary, summary.statistics, layout, "statistic",
                 [&study](const StatisticRow& row) { return study.labels[row.label]; }) {
    for (const StatisticRow& row : summary.statistics) {
      entries_.push_back(statistic_measures(summary, row, false));
    }
  }

  bool any(const std::function<bool(const StatisticRow&)>& test) const {
    return std::any_of(summary_.statistics.begin(), summary_.statistics.end(), test);
  }
  // True as soon as one row has the measure, so a column chosen by this can still hold "-" in
  // other rows.
  bool asked(std::string_view name) const {
    return any([&](const StatisticRow& row) { return estimate(row, name) != nullptr; });
  }
  const Estimate* estimate(const StatisticRow& row, std::string_view name) const {
    // The index comes from the row's address, so the row must be an element of summary_.statistics
    // itself. A copy of a row would give a meaningless index.
    const auto index = static_cast<std::size_t>(&row - summary_.statistics.data());
    return find_measure(entries_.at(index), name);
  }

  Column non_finite() const {
    return builder_.column("non-finite", [](const StatisticRow& row) {
      return std::to_string(row.performance.non_finite);
    });
  }

  // `name` as estimate (MCSE), the method named in the heading; "-" where
  // it was not asked for. An earlier column keeps its heading and shows
  // the formula MCSE where there is one.
  Column measure(std::string_view name, std::string heading, bool earlier = false) const {
    // One tag stands in the heading for the whole column, taken from the last row that has the
    // measure. This holds only as long as the rows share a method. If no row has it, the formula's
    // tag is used.
    McseMethod method = McseMethod::formula;
    for (const StatisticRow& row : summary_.statistics) {
      if (const Estimate* e = estimate(row, name)) method = e->method;
    }
    if (!earlier) heading += method_tag(method);
    // Among the earlier columns the MSE is the exception: it shows its ordinary MCSE, while the
    // others show formula_mcse. In the wide table mcse_only then adds the ordinary one for
    // "emp_se" and "rel_eff".
    const bool normal = earlier && name != "mse";
    return builder_.column(
        heading,
        [=, this](const StatisticRow& row) {
          const Estimate* e = estimate(row, name);
          if (!e) return std::string("-");
          return builder_.cell(e->value, normal ? e->formula_mcse : e->mcse);
        },
        [=, this](const StatisticRow& row) {
          const Estimate* e = estimate(row, name);
          return e && e->flagged();
        });
  }

  // The MCSE alone, beside an earlier column with the formula one.
  Column mcse_only(std::string_view name, std::string heading) const {
    return builder_.column(
        std::move(heading),
        [=, this](const StatisticRow& row) {
          const Estimate* e = estimate(row, name);
          return e ? four_digits(e->mcse) : std::string("-");
        },
        [=, this](const StatisticRow& row) {
          const Estimate* e = estimate(row, name);
          return e && e->flagged();
        });
  }

  Block block(std::string title, std::vector<Column> measures) const {
    return builder_.block(std::move(title), std::move(measures),
                          [](const StatisticRow& row) { return row.performance.samplings; });
  }

 private:
  const Summary& summary_;
  BlockBuilder<StatisticRow> builder_;
  std::vector<std::vector<MeasureEntry>> entries_;  // per row of summary_.statistics
};

// Both the column heading and the warnings take this text, so a warning names the column as the
// table does. With a stored statistic "median" as reference it is "rel. eff. vs median", and
// without a reference just "rel. eff.".
std::string reference_heading(const study::Study& study, const Summary& summary) {
  return "rel. eff." +
         (summary.plan.reference ? " vs " + study.labels[*summary.plan.reference] : std::string());
}

// Chooses the statistics' columns. The wide layout gives one untitled block and returns early; the
// other gives two titled blocks. Columns are picked by what at least one row has, so all rows
// share the same columns.
std::vector<Block> statistic_blocks(const study::Study& study, const Summary& summary,
                                    Layout layout) {
  const StatisticColumns columns(study, summary, layout);
  const std::string rel_eff = reference_heading(study, summary);
  const bool non_finite =
      columns.any([](const StatisticRow& row) { return row.performance.non_finite > 0; });
  // A relative bias that is NaN in each row would be a column of "undefined" and is left out. One
  // defined value is enough to keep it.
  const bool rel_bias = columns.any([&](const StatisticRow& row) {
    const Estimate* e = columns.estimate(row, "rel_bias");
    return e && !std::isnan(e->value);
  });

  std::vector<Column> location;
  if (non_finite || layout == Layout::wide) location.push_back(columns.non_finite());
  // Where every statistic has a true value the bias says what the mean
  // does; the wide table and the CSVs keep both.
  const bool every_truth =
      !columns.any([&](const StatisticRow& row) { return !summary.has_truth(row.label); });
  if (layout == Layout::wide || !every_truth) location.push_back(columns.measure("mean", "mean"));
  // This branch returns, so location can be moved from here without being read later.
  if (layout == Layout::wide) {
    // The columns of the earlier summary, with its formula MCSEs,
    // then the rest.
    std::vector<Column> wide = std::move(location);
    if (columns.asked("bias")) wide.push_back(columns.measure("bias", "bias"));
    wide.push_back(columns.measure("emp_se", "emp. SE", true));
    if (columns.asked("mse")) wide.push_back(columns.measure("mse", "MSE", true));
    if (columns.asked("rel_eff")) wide.push_back(columns.measure("rel_eff", rel_eff, true));
    wide.push_back(columns.mcse_only("emp_se", "emp. SE MCSE [jk]"));
    if (columns.asked("rel_eff"))
      wide.push_back(columns.mcse_only("rel_eff", "rel. eff. MCSE [jk]"));
    if (rel_bias) wide.push_back(columns.measure("rel_bias", "rel. bias"));
    if (columns.asked("rmse")) wide.push_back(columns.measure("rmse", "RMSE"));
    if (columns.asked("median_bias")) wide.push_back(columns.measure("median_bias", "median bias"));
    wide.push_back(columns.measure("robust_spread", "robust SE"));
    return {columns.block("", std::move(wide))};
  }
  if (columns.asked("bias")) location.push_back(columns.measure("bias", "bias"));
  if (rel_bias) location.push_back(columns.measure("rel_bias", "rel. bias"));
  if (columns.asked("median_bias"))
    location.push_back(columns.measure("median_bias", "median bias"));
  std::vector<Column> precision{columns.measure("emp_se", "emp. SE"),
                                columns.measure("robust_spread", "robust SE")};
  // In this layout RMSE comes and goes with MSE, whereas the wide table asks for it separately. A
  // row without it would show "-".
  if (columns.asked("mse")) {
    precision.push_back(columns.measure("mse", "MSE"));
    precision.push_back(columns.measure("rmse", "RMSE"));
  }
  if (columns.asked("rel_eff")) precision.push_back(columns.measure("rel_eff", rel_eff));
  return {
      columns.block(columns.asked("bias") ? "location and bias" : "location", std::move(location)),
      columns.block("precision", std::move(precision))};
}

// A column of estimates, "-" where `get` gives none.
template <class Row>
Column estimate_column(const BlockBuilder<Row>& builder, std::string header,
                       std::function<const Estimate*(const Row&)> get) {
  // The lambdas hold the builder by reference, which is sound because builder.column runs them
  // before it returns and keeps only the text.
  return builder.column(
      std::move(header),
      [&builder, get](const Row& row) {
        const Estimate* e = get(row);
        return e ? builder.cell(e->value, e->mcse) : std::string("-");
      },
      [get](const Row& row) {
        const Estimate* e = get(row);
        return e && e->flagged();
      });
}

// Builds the intervals' block. The calls to estimate_column name the row type outright, since it
// can't be deduced from a lambda passed as a std::function.
Block interval_block(const study::Study& study, const Summary& summary, Layout layout) {
  const BlockBuilder<IntervalRow> builder(
      study, summary, summary.intervals, layout, "interval",
      [&summary](const IntervalRow& row) { return summary.plan.intervals[row.interval].name; });
  std::vector<Column> measures;
  if (layout == Layout::wide ||
      std::any_of(summary.intervals.begin(), summary.intervals.end(),
                  [](const IntervalRow& row) { return row.performance.non_finite > 0; })) {
    measures.push_back(builder.column("non-finite", [](const IntervalRow& row) {
      return std::to_string(row.performance.non_finite);
    }));
  }
  measures.push_back(
      estimate_column<IntervalRow>(builder, "coverage", [&summary](const IntervalRow& row) {
        // Coverage needs a true value. An interval planned without one gets nullptr here and so
        // "-", while BE coverage and width are shown for it all the same.
        return summary.plan.intervals[row.interval].truth ? &row.performance.coverage : nullptr;
      }));
  measures.push_back(estimate_column<IntervalRow>(
      builder, "BE coverage", [](const IntervalRow& row) { return &row.performance.be_coverage; }));
  measures.push_back(estimate_column<IntervalRow>(
      builder, "width", [](const IntervalRow& row) { return &row.performance.width; }));
  std::string title = "intervals";
  for (const IntervalPlan& interval : summary.plan.intervals) {
    // Comparing addresses finds the first interval, which follows a colon; later ones follow a
    // comma. An interval "ci" from "lo" to "hi" gives "intervals: ci = lo to hi".
    title += (&interval == &summary.plan.intervals.front() ? ": " : ", ") + interval.name + " = " +
             study.labels[interval.lower] + " to " + study.labels[interval.upper];
  }
  return builder.block(title, std::move(measures),
                       [](const IntervalRow& row) { return row.performance.samplings; });
}

// The critical value is a column rather than part of the title because a factor can supply it, and
// it then differs between conditions.
Block test_block(const study::Study& study, const Summary& summary, Layout layout) {
  const BlockBuilder<TestRow> builder(
      study, summary, summary.tests, layout, "statistic",
      [&](const TestRow& row) { return study.labels[summary.plan.tests[row.test].label]; });
  std::vector<Column> measures{
      builder.column("critical", [](const TestRow& row) { return four_digits(row.critical); }),
      estimate_column<TestRow>(builder, "rejection",
                               [](const TestRow& row) { return &row.performance.rejection; })};
  return builder.block("two-sided tests: the share of |value| > critical", std::move(measures),
                       [](const TestRow& row) { return row.performance.samplings; });
}

// Each row is named by the estimator, and the title gives the options' own texts to say what its
// SE is formed from. The "[jk]" is written into the heading here, not taken from the estimate's
// method as in StatisticColumns::measure.
Block model_se_block(const study::Study& study, const Summary& summary, Layout layout) {
  const BlockBuilder<ModelSeRow> builder(
      study, summary, summary.model_ses, layout, "statistic", [&](const ModelSeRow& row) {
        return study.labels[summary.plan.model_ses[row.model_se].label];
      });
  std::vector<Column> measures{
      estimate_column<ModelSeRow>(builder, "model SE",
                                  [](const ModelSeRow& row) { return &row.performance.model_se; }),
      estimate_column<ModelSeRow>(builder, "rel. error [jk]", [](const ModelSeRow& row) {
        return &row.performance.rel_error;
      })};
  std::string title = "model SEs";
  for (const ModelSePlan& model : summary.plan.model_ses) {
    title += (&model == &summary.plan.model_ses.front() ? ": " : ", ") + model.text;
  }
  return builder.block(title, std::move(measures),
                       [](const ModelSeRow& row) { return row.performance.samplings; });
}

// Gives one indented entry per note, headed by an explanation that appears only when there are
// notes. When the factor values were moved to the legend, the shown values are empty and an entry
// starts with the condition's id alone.
std::string warning_lines(const study::Study& study, const Summary& summary, std::size_t width) {
  std::string lines;
  for (const WarningNote& note : warning_notes(study, summary)) {
    std::string text = study.conditions[note.condition].id;
    for (const std::string& value : summary.shown.values[note.condition]) text += " " + value;
    lines += wrapped(text + " " + note.name + ": " + note.text, width, 2, 6);
  }
  if (lines.empty()) return "";
  return "\n" +
         wrapped("! heavy tails (a kurtosis above " + three_digits(kHeavyTailKurtosis) +
                     "; a Gaussian's is 3), where an MCSE from moments may mislead, or the "
                     "formula MCSE (normal theory, binomial) more than 2x from the one shown:",
                 width) +
         lines;
}

}  // namespace

// Collects at most one note for each row of statistics, intervals and model SEs, in that order;
// the rows of tests add none. In an estimate, NaN in heavy_kurtosis or formula_factor means there
// is nothing to report. The estimate pointers are followed unchecked, so they must not be null.
std::vector<WarningNote> warning_notes(const study::Study& study, const Summary& summary) {
  std::vector<WarningNote> notes;
  using Named = std::vector<std::pair<std::string, const Estimate*>>;
  const auto note = [&](std::size_t condition, const std::string& name, const Named& estimates) {
    // Each kurtosis once with the measures it concerns, then the formula
    // MCSEs that are off, each with its measure.
    std::vector<std::pair<std::string, std::string>> kurtoses;  // kurtosis, measures
    std::string off;
    for (const auto& [measure, e] : estimates) {
      if (!std::isnan(e->heavy_kurtosis)) {
        const std::string kurtosis = three_digits(e->heavy_kurtosis);
        // Values are compared as printed, so those that differ only in dropped digits share an
        // entry. If mean and bias both print 12.3, the text is "kurtosis 12.3 (mean, bias)". A
        // vector keeps the order in which they were first met.
        const auto known = std::find_if(kurtoses.begin(), kurtoses.end(),
                                        [&](const auto& k) { return k.first == kurtosis; });
        if (known == kurtoses.end()) {
          kurtoses.emplace_back(kurtosis, measure);
        } else {
          known->second += ", " + measure;
        }
      }
      if (!std::isnan(e->formula_factor)) {
        off += (off.empty() ? "" : ", ") + three_digits(e->formula_factor) + "x (" + measure + ")";
      }
    }
    if (kurtoses.empty() && off.empty()) return;
    std::string text;
    // Empty until a kurtosis has been written, so a note that has only formula MCSEs doesn't start
    // with "; ".
    std::string separator;
    for (const auto& [kurtosis, measures] : kurtoses) {
      text += separator + "kurtosis " + kurtosis + " (" + measures + ")";
      separator = "; ";
    }
    if (!off.empty()) text += separator + "formula MCSE off by " + off;
    notes.push_back({condition, name, text});
  };
  const std::string rel_eff = reference_heading(study, summary);
  for (const StatisticRow& row : summary.statistics) {
    Named estimates;
    for (const MeasureEntry& entry : statistic_measures(summary, row, false)) {
      estimates.emplace_back(entry.name == "rel_eff" ? rel_eff : std::string(entry.heading),
                             entry.estimate);
    }
    note(row.condition, study.labels[row.label], estimates);
  }
  for (const IntervalRow& row : summary.intervals) {
    note(row.condition, summary.plan.intervals[row.interval].name,
         {{"BE coverage", &row.performance.be_coverage}, {"width", &row.performance.width}});
  }
  for (const ModelSeRow& row : summary.model_ses) {
    note(row.condition, study.labels[summary.plan.model_ses[row.model_se].label],
         {{"model SE", &row.performance.model_se}, {"its rel. error", &row.performance.rel_error}});
  }
  return notes;
}

// Builds the blocks, checks whether their keys leave room, renders them and then adds the footer
// and the warnings. The layout decides which columns there are and whether blocks are split; the
// width also wraps the notes under a wide table.
std::string summary_table(const study::Study& study, const Summary& summary, Layout layout,
                          std::size_t width) {
  const auto blocks_of = [&](const Summary& figures) {
    std::vector<Block> blocks = statistic_blocks(study, figures, layout);
    if (!figures.intervals.empty()) blocks.push_back(interval_block(study, figures, layout));
    if (!figures.tests.empty()) blocks.push_back(test_block(study, figures, layout));
    if (!figures.model_ses.empty()) blocks.push_back(model_se_block(study, figures, layout));
    return blocks;
  };
  std::vector<Block> blocks = blocks_of(summary);
  // Factor values too wide to leave room for a measure beside them are
  // listed once above the blocks instead.
  std::string legend;
  // Declared out here because shown may point to it until the warnings are written at the end.
  Summary compact;
  const Summary* shown = &summary;
  // Only the first measure is tested, as it is the one render_block places regardless of room.
  // With a width of 80, keys of 70 and a first measure of 15 make 85, so the factors move to the
  // legend.
  if (layout == Layout::blocks &&
      std::any_of(blocks.begin(), blocks.end(), [&](const Block& block) {
        return !block.measures.empty() &&
               keys_width(block) + block.measures.front().width() > width;
      })) {
    compact = summary;
    compact.shown.columns.clear();
    // The values must go together with the columns, because BlockBuilder would otherwise write
    // them into the name column or beyond the keys.
    for (auto& values : compact.shown.values) values.clear();
    shown = &compact;
    blocks = blocks_of(compact);
    for (std::size_t c = 0; c < study.conditions.size(); ++c) {
      // Reads the full summary, since compact has just lost its values. The legend covers each
      // condition of the study, even one without rows in the blocks.
      std::string text = study::condition_title(study, summary.shown, c);
      if (summary.shown.columns.empty()) text += ":";
      legend += wrapped(text, width, 0, 6);
    }
    legend += "\n";
  }
  // With this largest possible limit the fit test in render_block is always true, so each block
  // stays in one part.
  const std::size_t limit = layout == Layout::wide ? std::string::npos : width;
  std::string table;
  for (const Block& block : blocks) table += render_block(block, limit);
  // Must come before the legend is inserted, which would make the text non-empty even when no
  // block has rows.
  if (table.empty()) return "no condition has results to summarise\n";
  // The order matters: with the legend already in front, this would cut off its first character
  // instead of the blank line.
  table.erase(0, 1);  // the blank line before the first block
  table.insert(0, legend);
  table +=
      "\n" +
      wrapped("Monte Carlo standard errors in parentheses; non-finite values are left out.", width);
  table +=
      wrapped("MCSEs by formula unless marked [jk], by jackknife, or [bs], by bootstrap (" +
                  std::to_string(kBootstrapResamples) + " resamples from Philox4x64-10 keyed " +
                  std::to_string(kBootstrapKey) + ").",
              width);
  // Takes the summary the blocks were built from, so factor values listed in the legend are not
  // repeated in the warnings.
  table += warning_lines(study, *shown, width);
  return table;
}

}  // namespace wb::summary
