/*
 * Builds the report as one HTML string that carries its styles, figures and CSV within it.
 * report_page joins four sections, for the design, the summary, the figures and the record, and
 * each section is a function that returns markup gathered from smaller ones. They share no state
 * beyond the arguments passed down: results and summary.shown.values are both indexed by a
 * condition's place in study.conditions, so the three must stay parallel. Text read from the study
 * is escaped where it enters the markup, by html or cell. The figures are built before the other
 * sections, though they stand third on the page.
 */
#include "studyreport/report_page.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "dispatch/condition_run.h"
#include "dispatch/process.h"
#include "study/build_info.h"
#include "study/csv.h"
#include "study/run_record.h"
#include "study/study_error.h"
#include "studyreport/figures.h"
#include "studyreport/markup.h"
#include "studyreport/svg.h"
#include "summary/measure_list.h"
#include "summary/summary_csv.h"
#include "summary/summary_table.h"

namespace wb::studyreport {

namespace {

using summary::Estimate;
using summary::MeasureEntry;
using summary::Summary;

// The class names are those the functions below write: n for figures, warn for flagged cells, good
// and bad for states, first for the row that opens a new condition. Renaming one here means
// renaming it there too. The figures' own rules are in kFigureStyle, which report_page appends
// after these.
constexpr std::string_view kPageStyle =
    "body{font:15px/1.45 system-ui,sans-serif;color:#222;margin:0 auto;max-width:1100px;"
    "padding:0 16px 40px}"
    "h1{font-size:1.6em;margin:.8em 0 .2em}h2{border-bottom:1px solid #ccc;margin-top:2em}"
    "h3{margin:1.4em 0 .4em}"
    "table{border-collapse:collapse;margin:.4em 0 1em;font-size:13px}"
    "th,td{border:1px solid #d4d4d4;padding:2px 7px;vertical-align:top}"
    "th{background:#f3f3f3;text-align:left}td.n{text-align:right;white-space:nowrap;"
    "font-variant-numeric:tabular-nums}"
    "tr.first td{border-top:2px solid #999}"
    ".scroll{overflow-x:auto;max-width:100%}"
    ".warn{color:#a40000;font-weight:600}td.warn{background:#fff3f0}"
    "pre.long{max-height:28em}pre{background:#f7f7f7;border:1px solid #ddd;padding:6px "
    "8px;overflow-x:auto;font-size:12px}"
    "code,pre,.hash{font-family:ui-monospace,monospace}.hash{font-size:12px;word-break:break-all}"
    "figure{margin:1.2em 0}figcaption{font-size:13px;color:#444;max-width:70em}"
    ".boxes{display:flex;flex-wrap:wrap;gap:10px 18px}.boxes figure{margin:0}"
    "nav ul{list-style:none;padding:0}nav "
    "li{display:inline;margin-right:1.5em}.bad{color:#a40000}.good{color:#006b2e}"
    "details{margin:.3em 0}summary{cursor:pointer}"
    "@media print{.scroll{overflow:visible}details{display:block}}";

std::string html(std::string_view text) { return escaped(text); }

// Takes plain text and escapes it, so a cell that needs tags inside it, such as a command set as
// code, is written out by its caller instead. The class is put in as it stands and must be a fixed
// name.
std::string cell(std::string_view text, std::string_view cls = "") {
  return "<td" + (cls.empty() ? std::string() : " class=\"" + std::string(cls) + "\"") + ">" +
         html(text) + "</td>";
}

std::string header_row(const std::vector<std::string>& headers) {
  std::string row = "<tr>";
  for (const std::string& h : headers) row += "<th>" + html(h) + "</th>";
  return row + "</tr>";
}

// The columns of conditions.csv the planner filled with streams: seed,
// seed2, ... (each pass's seed answer), clock and key.
std::vector<std::size_t> stream_columns(const study::Study& study) {
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < study.columns.size(); ++i) {
    if (study::is_planned_column(study.columns[i])) columns.push_back(i);
  }
  return columns;
}

// Results that were read settle the state at once; otherwise the status file decides, with its
// line end cut off. No file gives "not run", a file of 0 gives "results unreadable", since the run
// ended well yet its results were not read, and a file of 3 gives "failed (status 3)".
// conditions_part compares the answer with "complete" to pick the colour, so that word must match
// in both places.
std::string condition_state(const study::Study& study, std::size_t c,
                            const std::vector<std::optional<study::ResultsData>>& results) {
  if (results[c]) return "complete";
  const auto status = study::read_text_file(study.folder(study.conditions[c]) / study::kStatusFile);
  if (!status) return "not run";
  std::string text = *status;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text == "0" ? "results unreadable" : "failed (status " + text + ")";
}

// ---- the design ----

// A CSV file of the study as a table, its first record the header.
std::string csv_table(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  // A malformed file costs only this table: the error's text takes its place and the rest of the
  // page is still made.
  try {
    records = study::parse_csv(text, "streams.csv");
  } catch (const study::StudyError& error) {
    return "<p class=\"bad\">" + html(error.what()) + "</p>";
  }
  if (records.empty()) return "";
  std::string table = "<div class=\"scroll\"><table>" + header_row(records.front());
  for (std::size_t r = 1; r < records.size(); ++r) {
    table += "<tr>";
    for (const std::string& field : records[r]) table += cell(field);
    table += "</tr>";
  }
  return table + "</table></div>";
}

// Which program each condition runs, what it stores and where.
std::string design_intro(const study::Study& study) {
  std::string page = "<p>Each condition is one run of <code>" +
                     html(study::edition_for(study, std::nullopt)) +
                     "</code> on its answers; it stores the statistics <b>";
  // The bold tag is opened before the loop and closed after it, so each label but the first closes
  // its predecessor's tag and opens its own.
  for (std::size_t k = 0; k < study.labels.size(); ++k) {
    page += (k > 0 ? "</b>, <b>" : "") + html(study.labels[k]);
  }
  page += "</b> (in this order) in <code>" + html(study.results_file) + "</code>";
  if (study.draws > 0) page += ", drawing at most " + std::to_string(study.draws) + " uniforms";
  return page + ".</p>";
}

// The factors, each value as the summary names it.
std::string factors_part(const study::Study& study, const Summary& summary) {
  std::string page = "<h3>Factors</h3>";
  if (summary.shown.columns.empty()) {
    return page + "<p>None: every condition has the same answers but for its stream.</p>";
  }
  const auto linked = factor_layout(study, summary, std::nullopt).linked;
  page += "<table>" + header_row({"factor", "values"});
  for (std::size_t i = 0; i < summary.shown.columns.size(); ++i) {
    const std::size_t column = summary.shown.columns[i];
    std::vector<std::string> values;
    for (std::size_t c = 0; c < study.conditions.size(); ++c) {
      const std::string& raw = study.conditions[c].values[column];
      const std::string& shown = summary.shown.values[c][i];
      // A raw value of 2 that the summary shows as normal is listed as "2 = normal", while one
      // shown unchanged is listed by itself. The search below keeps each text once, in the order
      // the conditions first use it.
      const std::string value = raw == shown ? raw : raw + " = " + shown;
      if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    }
    std::string list;
    for (const std::string& v : values) list += (list.empty() ? "" : ", ") + v;
    // A pair names a factor and one linked to it; the note goes on the second's row and points to
    // the first, so the first's row carries none for that pair.
    for (const auto& [first, second] : linked) {
      if (second == study.columns[column])
        list += " (linked: each with one value of " + first + ")";
    }
    page += "<tr>" + cell(study.columns[column]) + cell(list) + "</tr>";
  }
  return page + "</table>";
}

// What a planned stream column holds.
std::string stream_column_text(const std::string& name, bool has_key) {
  // A search that may only match at position 0 is a prefix test, so seed, seed2 and later passes
  // share this text.
  if (name.rfind("seed", 0) == 0) {
    return " is ROVIN's answer to its seed question (answer <i>v</i> starts the 2<sup>24</sup> "
           "cycle at 256 (<i>v</i> mod 65536))";
  }
  // This case has to come before the plain clock below, which would match as well: with a key
  // column the clock seeds nothing on the long stream.
  if (name == "clock" && has_key) {
    return " is ROVAK's <code>--clock</code> time of day, which seeds nothing on the long stream";
  }
  if (name == "clock")
    return " is ROVAK's <code>--clock</code> time of day, which seeds every pass";
  if (name == "key") {
    return " is the long stream's <code>--key</code> (<code>--generator philox</code>), each "
           "condition's own: every sampling of every pass draws a stream of its own under it, "
           "never exhausted";
  }
  return "";
}

// The streams: what the planner filled in for each condition.
std::string streams_part(const study::Study& study) {
  const std::vector<std::size_t> streams = stream_columns(study);
  std::string page = "<h3>Streams</h3>";
  if (streams.empty()) {
    page += "<p>No stream is planned: each run seeds itself (ROVAK from the time of day), so "
            "the study repeats only where its answers fix the seed.</p>";
  } else {
    const bool has_key =
        std::find(study.columns.begin(), study.columns.end(), "key") != study.columns.end();
    page += "<p>Planned by <code>wbstudy grid</code> so that no two conditions share a draw";
    if (study.draws > 0) page += " within their " + std::to_string(study.draws) + " uniforms";
    page += ": ";
    for (std::size_t i = 0; i < streams.size(); ++i) {
      const std::string& name = study.columns[streams[i]];
      page += (i > 0 ? "; " : "") + std::string("<code>") + html(name) + "</code>" +
              stream_column_text(name, has_key);
    }
    page += ". Each condition's are in the table below.</p>";
  }
  if (const auto planned = study::read_text_file(study.dir / "streams.csv")) {
    page += "<p>The streams as planned (<code>streams.csv</code>):</p>" + csv_table(*planned);
  }
  return page;
}

// Every condition: its values (with the name the summary gives one), its
// samplings and its state.
std::string conditions_part(const study::Study& study, const Summary& summary,
                            const std::vector<std::optional<study::ResultsData>>& results) {
  std::string page = "<h3>Conditions</h3><div class=\"scroll\"><table>";
  std::vector<std::string> headers{"condition"};
  for (const std::string& column : study.columns) headers.push_back(column);
  headers.insert(headers.end(), {"M", "state"});
  page += header_row(headers);
  const auto& shown = summary.shown.columns;
  for (std::size_t c = 0; c < study.conditions.size(); ++c) {
    const study::Condition& condition = study.conditions[c];
    page += "<tr>" + cell(condition.id);
    for (std::size_t i = 0; i < study.columns.size(); ++i) {
      // A condition with fewer values than there are columns gets empty cells, which keeps the
      // later cells under their headings. The conditional yields a temporary string, and binding
      // it to a const reference keeps it alive for the loop's body.
      const std::string& raw = i < condition.values.size() ? condition.values[i] : "";
      std::string text = raw;
      // shown lists the columns the summary names, and a name is stored at the column's position
      // in that list, not at its index in the study. With shown holding 2 and 5, column 5 is found
      // at position 1 and its name is summary.shown.values[c][1].
      const auto at = std::find(shown.begin(), shown.end(), i);
      if (at != shown.end()) {
        const std::string& name =
            summary.shown.values[c][static_cast<std::size_t>(at - shown.begin())];
        if (name != raw) text += " (" + name + ")";
      }
      page += cell(text);
    }
    page += cell(results[c] ? std::to_string(results[c]->samplings) : "-", "n");
    const std::string state = condition_state(study, c, results);
    page += cell(state, state == "complete" ? "good" : "bad") + "</tr>";
  }
  return page + "</table></div>";
}

// The template, or one for each kind of condition (template-NAME.txt).
std::string templates_part(const study::Study& study) {
  std::vector<std::filesystem::path> templates;
  std::error_code error;
  // With an error code given, a folder that cannot be opened yields no entries instead of an
  // exception, and the page then says that the study has no copy of its template.
  for (const auto& entry : std::filesystem::directory_iterator(study.dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("template", 0) == 0 && entry.path().extension() == ".txt" &&
        entry.is_regular_file(error)) {
      templates.push_back(entry.path());
    }
  }
  // Directory order is unspecified, so sorting keeps the page the same from one report to the
  // next.
  std::sort(templates.begin(), templates.end());
  std::string page = templates.size() > 1 ? "<h3>Templates</h3>" : "<h3>Template</h3>";
  if (templates.empty()) page += "<p class=\"bad\">The study has no copy of its template.</p>";
  for (const auto& path : templates) {
    const auto text = study::read_text_file(path);
    page += "<p>Every condition's answers are its template's, filled in (<code>" +
            html(path.filename().string()) + "</code>):</p><pre class=\"long\">" +
            html(text ? *text : "(unreadable)") + "</pre>";
  }
  return page;
}

std::string design_section(const study::Study& study, const Summary& summary,
                           const std::vector<std::optional<study::ResultsData>>& results) {
  return "<h2 id=\"design\">Design</h2>" + design_intro(study) + factors_part(study, summary) +
         streams_part(study) + conditions_part(study, summary, results) + templates_part(study);
}

// ---- the summary ----

struct TableRow {
  // An index into study.conditions. Rows of one condition must stand together, because
  // summary_table draws its dividing line wherever this differs from the row before.
  std::size_t condition;
  std::string name;
  std::vector<MeasureEntry> entries;
  std::string extra;  // a column before the measures (a test's critical value)
};

// The measure columns of the rows, in the order the rows give them.
std::vector<std::pair<std::string, std::string>> measure_columns(const std::vector<TableRow>& rows,
                                                                 const std::string& rel_eff) {
  // Merges the rows' measure lists into one list of columns. next is the place just after the last
  // measure matched or inserted, so a new measure lands beside its neighbours instead of at the
  // end. If one row gives mean, bias and the next gives mean, mse, bias, then mean sets next to 1,
  // mse is inserted there and bias moves to 2: mean, mse, bias.
  std::vector<std::pair<std::string, std::string>> columns;  // name, heading
  for (const TableRow& row : rows) {
    std::size_t next = 0;
    for (const MeasureEntry& entry : row.entries) {
      const auto at = std::find_if(columns.begin(), columns.end(),
                                   [&](const auto& column) { return column.first == entry.name; });
      if (at != columns.end()) {
        next = static_cast<std::size_t>(at - columns.begin()) + 1;
        continue;
      }
      std::string heading(entry.heading);
      if (entry.name == "rel_eff") heading = rel_eff;
      if (entry.estimate) heading += summary::method_tag(entry.estimate->method);
      columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(next),
                     {std::string(entry.name), heading});
      ++next;
    }
  }
  return columns;
}

// A measure's cell: what the text table shows, the CSV's figures in full
// beside it (data-estimate, data-mcse: the long CSV's estimate and mcse).
std::string measure_cell(const MeasureEntry& entry) {
  std::string attributes = " data-measure=\"" + html(entry.name) + "\"";
  if (entry.count) {
    return "<td class=\"n\"" + attributes + " data-estimate=\"" + std::to_string(*entry.count) +
           "\" data-mcse=\"\">" + std::to_string(*entry.count) + "</td>";
  }
  // An entry without a count must hold an estimate, as it is read here without a test.
  const Estimate& e = *entry.estimate;
  const std::string estimate = summary::csv_number(e.value);
  const std::string mcse = summary::csv_number(e.mcse);
  attributes += " data-estimate=\"" + html(estimate) + "\" data-mcse=\"" + html(mcse) +
                "\" data-method=\"" + html(summary::method_name(e.method)) + "\"";
  // Texts of 0.25 and 0.01 give "0.25 (MCSE 0.01)", and a warning follows after a semicolon. An
  // empty estimate text reads "undefined", and an empty MCSE text drops its bracket.
  std::string tooltip =
      (estimate.empty() ? "undefined" : estimate) + (mcse.empty() ? "" : " (MCSE " + mcse + ")");
  const std::string warning = summary::warning_text(e);
  if (!warning.empty()) tooltip += "; " + warning;
  std::string text = std::isnan(e.value)
                         ? "undefined"
                         : summary::four_digits(e.value) + " (" + summary::two_digits(e.mcse) + ")";
  const bool flagged = e.flagged();
  return "<td class=\"n" + std::string(flagged ? " warn" : "") + "\"" + attributes + " title=\"" +
         html(tooltip) + "\">" + html(text) + (flagged ? "!" : "") + "</td>";
}

// An entry without an estimate, such as a plain count, is taken as defined, even at 0.
bool undefined_cell(const MeasureEntry& entry) {
  return entry.estimate && std::isnan(entry.estimate->value);
}

// One table of the rows: the measures `wanted` gives (all when it is
// empty) but those undefined in every row, which a note names.
std::string summary_table(const study::Study& study, const Summary& summary,
                          const std::string& kind, const std::string& name_header,
                          const std::vector<TableRow>& rows, const std::string& extra_header,
                          const std::vector<std::string_view>& wanted = {}) {
  if (rows.empty()) return "";
  const std::string rel_eff =
      "rel. eff." +
      (summary.plan.reference ? " vs " + study.labels[*summary.plan.reference] : std::string());
  auto columns = measure_columns(rows, rel_eff);
  // wanted only picks columns; their order stays that of the rows, whatever order the caller lists
  // them in.
  std::erase_if(columns, [&](const auto& column) {
    return !wanted.empty() && std::find(wanted.begin(), wanted.end(), column.first) == wanted.end();
  });
  // The pointer looks into the row's own entries and is null where the row lacks the measure. It
  // stays valid because rows is const here and outlives the table.
  const auto entry_of = [](const TableRow& row, const std::string& name) {
    const auto at = std::find_if(row.entries.begin(), row.entries.end(),
                                 [&](const MeasureEntry& e) { return e.name == name; });
    return at == row.entries.end() ? nullptr : &*at;
  };
  std::vector<std::string> undefined;
  std::string undefined_names;
  // The predicate both decides and records: each dropped column leaves its heading for the note's
  // text and its name for the data-undefined attribute. A row lacking the measure counts with the
  // undefined ones, so one defined cell in any row keeps the column. This must run before the
  // headers are built, or headings and cells would no longer line up.
  std::erase_if(columns, [&](const auto& column) {
    const bool none = std::all_of(rows.begin(), rows.end(), [&](const TableRow& row) {
      const MeasureEntry* entry = entry_of(row, column.first);
      return !entry || undefined_cell(*entry);
    });
    if (none) {
      undefined.push_back(column.second);
      undefined_names += (undefined_names.empty() ? "" : " ") + column.first;
    }
    return none;
  });
  // If every column was dropped as undefined, the table still appears with its leading columns,
  // followed by the note; nothing is returned here only when no measure matched at all.
  if (columns.empty() && undefined.empty()) return "";
  std::vector<std::string> headers{"condition"};
  for (const std::size_t column : summary.shown.columns) headers.push_back(study.columns[column]);
  headers.push_back(name_header);
  if (!extra_header.empty()) headers.push_back(extra_header);
  for (const auto& column : columns) headers.push_back(column.second);
  std::string table = "<div class=\"scroll\"><table class=\"summary\" data-kind=\"" + kind + "\">" +
                      header_row(headers);
  // Empty until the first row is done, so that row gets no dividing line. Rows for conditions 0,
  // 0, 1 give the line to the third alone.
  std::optional<std::size_t> last;
  for (const TableRow& row : rows) {
    const study::Condition& condition = study.conditions[row.condition];
    table += "<tr" + std::string(last && *last != row.condition ? " class=\"first\"" : "") +
             " data-condition=\"" + html(condition.id) + "\" data-statistic=\"" + html(row.name) +
             "\">" + cell(condition.id);
    for (const std::string& value : summary.shown.values[row.condition]) table += cell(value);
    table += cell(row.name);
    if (!extra_header.empty()) table += cell(row.extra, "n");
    for (const auto& column : columns) {
      const MeasureEntry* entry = entry_of(row, column.first);
      table += entry ? measure_cell(*entry) : cell("-", "n");
    }
    table += "</tr>";
    last = row.condition;
  }
  table += "</table></div>";
  if (!undefined.empty()) {
    std::string list;
    for (const std::string& heading : undefined) list += (list.empty() ? "" : ", ") + heading;
    table += "<p class=\"note\" data-undefined=\"" + html(undefined_names) +
             "\">Undefined in every row, so not shown: " + html(list) +
             (undefined_names.find("rel_bias") != std::string::npos
                  ? " (a relative bias needs a true value other than 0)"
                  : "") +
             ".</p>";
  }
  return table;
}

std::string warnings_list(const study::Study& study, const Summary& summary) {
  std::string items;
  for (const summary::WarningNote& note : summary::warning_notes(study, summary)) {
    items += "<li>" + html(study::condition_title(study, summary.shown, note.condition)) + ", <b>" +
             html(note.name) + "</b>: " + html(note.text) + "</li>";
  }
  if (items.empty()) return "<p>No measure has a warning.</p>";
  return "<p class=\"warn\">! Warnings: heavy tails (a kurtosis above " +
         summary::three_digits(summary::kHeavyTailKurtosis) +
         "; a Gaussian's is 3), where an MCSE from moments may mislead, or the formula MCSE "
         "(normal theory, binomial) more than 2x from the one shown:</p><ul>" +
         items + "</ul>";
}

std::string summary_section(const study::Study& study, const Summary& summary) {
  std::string page = "<h2 id=\"summary\">Summary</h2>";
  page += "<p>Every measure as <i>estimate (Monte Carlo SE)</i>, four significant digits and "
          "two; the MCSE by formula unless the heading says <b>[jk]</b> (jackknife) or <b>[bs]"
          "</b> (bootstrap, " +
          std::to_string(summary::kBootstrapResamples) + " resamples from Philox4x64-10 keyed " +
          std::to_string(summary::kBootstrapKey) +
          "). Non-finite values are left out. A cell marked <span class=\"warn\">!</span> has "
          "a warning (listed below); a cell's tooltip holds its figures in full, as the CSV "
          "does.</p>";
  // The CSV travels inside the link as base64, so the download works from the saved page alone,
  // and its commas, quotes and line ends need no escaping in the attribute.
  const std::string long_csv = summary::summary_long_csv(study, summary);
  page += "<p><a download=\"summary-long.csv\" href=\"data:text/csv;base64," + base64(long_csv) +
          "\">The summary as CSV</a> (RFC 4180, one row per condition, statistic and measure: what "
          "<code>wbstudy summary --long --csv</code> writes with the same options).</p>";

  // Statistics, intervals, tests and model SEs are each turned into TableRow so that one function
  // can draw them all. The braces fill the fields by position: condition, name, entries, extra.
  std::vector<TableRow> statistics;
  for (const summary::StatisticRow& row : summary.statistics) {
    statistics.push_back({row.condition, study.labels[row.label],
                          summary::statistic_measures(summary, row, true), ""});
  }
  // The same rows make two tables, each with its own list of measures. A name in neither list
  // appears in neither table, so a measure added to statistic_measures must be added to a list
  // here to be seen.
  page += "<h3>Location and bias</h3>" +
          summary_table(study, summary, "location", "statistic", statistics, "",
                        {"samplings", "non_finite", "mean", "bias", "rel_bias", "median_bias"});
  page +=
      "<h3>Precision</h3>" + summary_table(study, summary, "precision", "statistic", statistics, "",
                                           {"emp_se", "robust_spread", "mse", "rmse", "rel_eff"});
  std::vector<TableRow> intervals;
  for (const summary::IntervalRow& row : summary.intervals) {
    intervals.push_back({row.condition, summary.plan.intervals[row.interval].name,
                         summary::interval_measures(summary, row), ""});
  }
  if (!intervals.empty()) {
    std::string ends;
    for (const summary::IntervalPlan& interval : summary.plan.intervals) {
      ends += (ends.empty() ? "" : ", ") + interval.name + " = " + study.labels[interval.lower] +
              " to " + study.labels[interval.upper];
    }
    page += "<h3>Intervals</h3><p>" + html(ends) + ".</p>" +
            summary_table(study, summary, "intervals", "interval", intervals, "");
  }
  std::vector<TableRow> tests;
  for (const summary::TestRow& row : summary.tests) {
    // The label takes two lookups: row.test picks the plan's test, and that test's label is the
    // index into study.labels. Model SEs below work likewise.
    tests.push_back({row.condition, study.labels[summary.plan.tests[row.test].label],
                     summary::test_measures(row), summary::four_digits(row.critical)});
  }
  if (!tests.empty()) {
    page += "<h3>Two-sided tests</h3><p>The share of samplings where |value| &gt; critical.</p>" +
            summary_table(study, summary, "tests", "statistic", tests, "critical");
  }
  std::vector<TableRow> models;
  for (const summary::ModelSeRow& row : summary.model_ses) {
    models.push_back({row.condition, study.labels[summary.plan.model_ses[row.model_se].label],
                      summary::model_se_measures(row), ""});
  }
  if (!models.empty()) {
    std::string texts;
    for (const summary::ModelSePlan& model : summary.plan.model_ses) {
      texts += (texts.empty() ? "" : ", ") + model.text;
    }
    page += "<h3>Model SEs</h3><p>" + html(texts) + ".</p>" +
            summary_table(study, summary, "model_ses", "statistic", models, "");
  }
  page += warnings_list(study, summary);
  // The text table comes from the summary namespace's function, not the one above that shares its
  // name. The qualifier still finds the namespace although a parameter is also called summary,
  // because lookup before :: skips variables.
  page += "<details><summary>The summary as <code>wbstudy summary</code> prints it</summary><pre>" +
          html(summary::summary_table(study, summary, summary::Layout::blocks)) +
          "</pre></details>";
  return page;
}

// ---- the figures ----

std::string figure_html(const Figure& figure) {
  // figure.svg goes in as it stands, since escaping would show its tags as text; it must already
  // be markup. Kind, name and caption are plain text and are escaped.
  return "<figure class=\"plot\" data-kind=\"" + html(figure.kind) + "\" data-name=\"" +
         html(figure.name) + "\">" + figure.svg +
         (figure.caption.empty() ? "" : "<figcaption>" + html(figure.caption) + "</figcaption>") +
         "</figure>";
}

std::string figures_section(const study::Study& study, const Summary& summary,
                            const std::vector<std::optional<study::ResultsData>>& results,
                            const ReportRequest& request) {
  const FactorLayout layout = factor_layout(study, summary, request.against);
  std::string page = "<h2 id=\"figures\">Figures</h2><h3 id=\"measures\">The measures</h3>";
  const auto measures = measure_figures(study, summary, layout);
  if (measures.empty()) page += "<p>No condition has results to plot.</p>";
  for (const Figure& figure : measures) page += figure_html(figure);
  const auto zips = zip_figures(study, summary, results);
  if (!zips.empty()) {
    page += "<h3 id=\"zip\">Zip plots</h3>";
    for (const Figure& figure : zips) page += figure_html(figure);
  }
  page += "<h3 id=\"boxes\">Sampling distributions</h3><p>Box plots of ";
  for (std::size_t i = 0; i < request.box_statistics.size(); ++i) {
    page += (i > 0 ? ", " : "") + std::string("<b>") +
            html(study.labels[request.box_statistics[i]]) + "</b>";
  }
  page += " in each condition: the hinges by the workbench's own rule (the fourths of the "
          "statistics menu), the median in black, whiskers to the most extreme values within 1.5 "
          "hinge widths, values beyond them as crosses; an arrow counts those beyond the "
          "axis.</p><div class=\"boxes\">";
  for (const Figure& figure : box_figures(study, summary, results, request.box_statistics)) {
    page += figure_html(figure);
  }
  return page + "</div>";
}

// ---- the record ----

// The SHA-256 of the program now; empty where it cannot be read.
std::string program_sha256(const ReportRequest& request) {
  if (request.program.empty()) return "";
  // An unreadable program must not cost the whole report. The empty hash then matches no run, so
  // run_rows reports each recorded program as another.
  try {
    return study::file_sha256(request.program);
  } catch (const study::StudyError&) {
    return "";
  }
}

// wbstudy, this report and its command, and the program now.
std::string record_table(const ReportRequest& request, const std::string& program_sha) {
  std::error_code error;
  // The error code keeps a working folder that no longer exists from throwing; cwd is then empty.
  const auto cwd = std::filesystem::current_path(error);
  std::string page = "<table>";
  page += "<tr><th>wbstudy</th>" + cell(study::wbstudy_build()) + "</tr>";
  page += "<tr><th>this report</th>" +
          cell(study::utc_text(std::chrono::system_clock::now()) + " on " +
               study::machine_description()) +
          "</tr>";
  // The command is led by a change to the folder it ran in, so that relative paths among its
  // arguments still resolve.
  page += "<tr><th>its command</th><td><code>" +
          html("cd " + study::command_text({cwd.string()}) + " && " +
               study::command_text(request.command)) +
          "</code></td></tr>";
  if (!request.program.empty()) {
    page += "<tr><th>the program now</th><td><code>" + html(request.program) + "</code>" +
            (request.program_version.empty() ? "" : ": " + html(request.program_version)) +
            "<br><span class=\"hash\">SHA-256 " + html(program_sha) + "</span></td></tr>";
  }
  return page + "</table>";
}

std::string commands_part(const study::Study& study) {
  const auto commands = study::read_text_file(study.dir / study::kCommandsFile);
  return "<h3>Commands</h3>" +
         (commands ? "<p>The commands that made and ran the study (<code>" +
                         std::string(study::kCommandsFile) + "</code>):</p><pre>" +
                         html(*commands) + "</pre>"
                   : std::string("<p>The study keeps no record of its commands (it was made "
                                 "before wbstudy kept them).</p>"));
}

// A condition's line in the runs table, and its answers and files below it.
struct RunRows {
  // The two parts are kept apart because details blocks cannot stand between table rows:
  // record_section puts the rows in the table and gathers the details for after it.
  std::string row;
  std::string details;
};

// The files a run recorded, each as it is now: the rows, and how many
// are not as recorded.
std::string file_rows(const std::filesystem::path& folder,
                      const std::vector<study::FileChecksum>& files, std::size_t& changed) {
  std::string rows;
  changed = 0;
  for (const study::FileChecksum& file : files) {
    std::string now;
    // A StudyError from the hash is shown as missing, and missing files count as changed. Of four
    // files, one edited and one deleted leave changed at 2.
    try {
      now = study::file_sha256(folder / file.name) == file.sha256 ? "as recorded" : "changed";
    } catch (const study::StudyError&) {
      now = "missing";
    }
    if (now != "as recorded") ++changed;
    rows += "<tr>" + cell(file.name) + "<td class=\"hash\">" + html(file.sha256) + "</td>" +
            cell(now, now == "as recorded" ? "good" : "bad") + "</tr>";
  }
  return rows;
}

RunRows run_rows(const study::Study& study, const study::Condition& condition,
                 const std::string& program_sha) {
  const auto folder = study.folder(condition);
  std::optional<study::RunRecord> run;
  std::optional<std::vector<study::FileChecksum>> files;
  std::string problem;
  // One try covers both reads because a row needs both. If the checksums fail after the run record
  // was read, files stays empty and the row shows the error's text instead of half a record.
  try {
    run = study::read_run_record(folder);
    files = study::read_checksums(folder);
  } catch (const study::StudyError& e) {
    problem = e.what();
  }
  RunRows rows;
  rows.row = "<tr data-condition=\"" + html(condition.id) + "\">" + cell(condition.id);
  // Without a full record one cell spans the seven columns after the condition, so a column added
  // to the headings in record_section must be counted here. An empty problem means that a reader
  // gave nothing without throwing. details stays empty, so this condition has no block of answers
  // below the table.
  if (!run || !files) {
    rows.row += "<td colspan=\"7\" class=\"bad\">" +
                html(problem.empty() ? "no record: the condition has not run since wbstudy began "
                                       "recording its runs"
                                     : problem) +
                "</td></tr>";
    return rows;
  }
  // The test for an empty hash comes first so that an unreadable program cannot match a record
  // whose hash is empty too.
  const bool same_program = !program_sha.empty() && run->program_sha256 == program_sha;
  rows.row +=
      "<td><code>" + html(run->command) + "</code></td>" +
      cell(same_program ? "the program now" : "another (SHA-256 " + run->program_sha256 + ")",
           same_program ? "good" : "bad") +
      cell(run->machine) + cell(run->threads) + cell(run->started) + cell(run->seconds, "n");
  // file_rows has to run before the cell on the files is written, since it fills changed; its rows
  // are held back for the details block. With 1 of 4 files altered the cell reads "1 of 4 not as
  // recorded".
  std::size_t changed = 0;
  const std::string files_now = file_rows(folder, *files, changed);
  rows.row += changed == 0 ? cell("all " + std::to_string(files->size()) + " as recorded", "good")
                           : cell(std::to_string(changed) + " of " + std::to_string(files->size()) +
                                      " not as recorded",
                                  "bad");
  rows.row += "</tr>";
  const auto answers = study::read_text_file(folder / study::kAnswersFile);
  rows.details =
      "<details data-condition=\"" + html(condition.id) + "\"><summary>" +
      html(study.describe(condition)) + "</summary><p>Its answers (<code>" + study::kAnswersFile +
      "</code>):</p><pre>" + html(answers ? *answers : "(unreadable)") + "</pre><table>" +
      header_row({"file", "SHA-256 when the run ended", "now"}) + files_now + "</table></details>";
  return rows;
}

std::string record_section(const study::Study& study, const ReportRequest& request) {
  // Hashed once here and handed down, as the program is the same for each condition and hashing it
  // per run would repeat the work.
  const std::string program_sha = program_sha256(request);
  std::string page = "<h2 id=\"record\">Reproducibility record</h2>" +
                     record_table(request, program_sha) + commands_part(study);
  page += "<h3>Runs</h3><p>Each condition's run as recorded when its program ended; "
          "<code>wbstudy verify</code> runs them again and compares every file.</p>"
          "<div class=\"scroll\"><table class=\"runs\">" +
          header_row({"condition", "command", "program", "machine", "threads", "started (UTC)",
                      "seconds", "files now"});
  std::string details;
  for (const study::Condition& condition : study.conditions) {
    const RunRows rows = run_rows(study, condition, program_sha);
    page += rows.row;
    details += rows.details;
  }
  return page + "</table></div><h3>Answers and files of each condition</h3>" + details;
}

}  // namespace

// Runs the program with --version and keeps its first line of output; without a newline, find
// gives npos and substr takes the whole. A program that does not start, or ends with a status
// other than 0, gives an empty string, so the report carries on without a version.
std::string program_version(const std::filesystem::path& program) {
  study::ProcessRequest request;
  request.argv = {program.string(), "--version"};
  request.capture_output = true;
  const study::ProcessOutcome outcome = study::run_process(request);
  if (outcome.start_error != 0 || outcome.status != 0) return "";
  return outcome.output.substr(0, outcome.output.find('\n'));
}

std::string report_page(const study::Study& study, const Summary& summary,
                        const std::vector<std::optional<study::ResultsData>>& results,
                        const ReportRequest& request) {
  // The figures first: a bad --against is refused before anything is made.
  const std::string figures = figures_section(study, summary, results, request);
  std::string title = "Study " + study.dir.filename().string();
  // A path with a trailing slash has an empty last part, so "runs/" takes the whole path for its
  // title while "runs/a" takes "a".
  if (study.dir.filename().empty()) title = "Study " + study.dir.string();
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  // The policy lets the page use inline styles and load nothing else, scripts included. A script,
  // web font or image file added to the page would be blocked until this line allows it.
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'\">";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  page += "<meta name=\"generator\" content=\"wbstudy " + html(study::workbench_version()) + "\">";
  page += "<title>" + html(title) + "</title><style>" + std::string(kPageStyle) +
          std::string(kFigureStyle) + "</style></head><body>\n";
  page += "<h1>" + html(title) + "</h1><p>The report of the study in <code>" +
          html(study.dir.string()) + "</code>: " + std::to_string(study.conditions.size()) +
          " condition" + (study.conditions.size() == 1 ? "" : "s") + ", written by wbstudy " +
          html(study::wbstudy_build()) + ".</p>";
  page += "<nav><ul><li><a href=\"#design\">Design</a></li><li><a href=\"#summary\">Summary"
          "</a></li><li><a href=\"#figures\">Figures</a></li><li><a href=\"#record\">"
          "Reproducibility record</a></li></ul></nav>\n";
  page += design_section(study, summary, results) + "\n";
  page += summary_section(study, summary) + "\n";
  // The figures were made at the top of the function and only take their place in reading order
  // here; the links in the navigation rely on each section's id.
  page += figures + "\n";
  page += record_section(study, request) + "\n";
  return page + "</body></html>\n";
}

}  // namespace wb::studyreport
