/*
 * Turns an answers-file template into a StudyTemplate, then fills and queries its lines for one
 * condition at a time. parse_template splits the text, hands the lines in order to a
 * TemplateReader that writes into the study, and ends with finish() for the rules that need the
 * whole template. fill_placeholders then makes a condition's lines, which answer_lines, clock_of
 * and key_of match to the template by index. Filled lines must therefore keep the template's count
 * and order: the unfilled text decides what is an answer, so a value that starts with '#' cannot
 * turn an answer into a comment.
 */
#include "study/study_template.h"

#include <algorithm>

#include "study/run_record.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// Files wbstudy keeps in a condition's folder beside the program's own.
constexpr std::string_view kOwnFiles[] = {kAnswersFile,  kScreenFile,      kStderrFile,
                                          kStatusFile,   kDrawsRecordFile, kChecksumsFile,
                                          kRunRecordFile};
// The match is exact, so a line with another key stays a plain comment. read_directive takes "key"
// in its final else: a directive added here needs its own branch there, or it would be read as a
// key.
constexpr std::string_view kDirectives[] = {"labels", "results", "clock", "generator", "key"};

// Owns both strings, so it may outlive the line it was cut from.
struct Directive {
  std::string key;  // lower case
  std::string value;
};

// "# key: value" for a key of kDirectives, or nothing.
std::optional<Directive> directive_of(std::string_view line) {
  if (line.empty() || line[0] != '#') return std::nullopt;
  const std::string_view rest = trim(line.substr(1));
  // The first colon ends the key and later ones belong to the value: "# clock: 12:30" gives the
  // key clock and the value 12:30.
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim(rest.substr(0, colon));
  if (std::find(std::begin(kDirectives), std::end(kDirectives), key) == std::end(kDirectives)) {
    return std::nullopt;
  }
  return Directive{std::string(key), std::string(trim(rest.substr(colon + 1)))};
}

// Only a '#' in the first column makes a comment. An empty line is an answer, and so is one with a
// blank before its '#'.
bool is_answer_text(std::string_view line) { return line.empty() || line[0] != '#'; }

bool is_answer_line(const StudyTemplate& study_template, std::size_t line) {
  // at() throws std::out_of_range if there are more filled lines than template lines.
  return is_answer_text(study_template.lines.at(line));
}

// The text of a directive in filled lines, if the template has it.
std::optional<std::string> directive_in(const StudyTemplate& study_template,
                                        const std::vector<std::string>& filled_lines,
                                        std::string_view key) {
  for (std::size_t i = 0; i < filled_lines.size(); ++i) {
    // Asks the template, not the filled text: an answer filled in as "# key: 5" must not pass for
    // a directive.
    if (is_answer_line(study_template, i)) continue;
    const auto directive = directive_of(filled_lines[i]);
    if (directive && directive->key == key) return directive->value;
  }
  return std::nullopt;
}

// The names of the placeholders in a line, in order.
std::vector<std::string> placeholders_in(std::string_view line) {
  std::vector<std::string> names;
  // The search goes on just after each '{', not after its '}', so a brace inside a failed
  // candidate is tried too: in "{a {b}" the candidate "a {b" is no name, and the next one gives b.
  // A name used twice is listed twice.
  for (std::size_t open = line.find('{'); open != std::string_view::npos;
       open = line.find('{', open + 1)) {
    const auto close = line.find('}', open + 1);
    // With no '}' after this '{', no later '{' can have one either.
    if (close == std::string_view::npos) break;
    const std::string_view name = line.substr(open + 1, close - open - 1);
    if (is_placeholder_name(name)) names.emplace_back(name);
  }
  return names;
}

bool holds(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Empty lines inside the text are kept, as they are answers, but a line end at the very end starts
// no new line: "a\r\n\nb\n" gives a, "", b.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Reads a template line by line, keeping what the directives say.
class TemplateReader {
 public:
  // Keeps a reference: the study must outlive the reader and have its lines set before the first
  // read_line.
  explicit TemplateReader(StudyTemplate& study) : study_(study) {}

  void read_line(std::size_t index) {
    // Set before any check, since fail() names this line and read_key and read_other store it.
    index_ = index;
    const std::string& line = study_.lines[index];
    const std::vector<std::string> names = placeholders_in(line);
    // Comments and directives count as well, so a placeholder used only there is still listed.
    for (const std::string& name : names) {
      if (!holds(study_.placeholders, name)) study_.placeholders.push_back(name);
    }
    if (const auto directive = directive_of(line)) {
      if (holds(names, kSeedPlaceholder))
        fail("{seed} is an answer to ROVIN's seed question, not part of a directive");
      read_directive(*directive, names);
    } else {
      read_other(line, names);
    }
  }

  // Call once, after the last read_line: directives may come in any order, so a missing or
  // conflicting one shows only at the end.
  void finish() const {
    if (!have_labels_) {
      throw StudyError(study_.source + ": no '# labels:' line naming the stored statistics in "
                                       "order (for example '# labels: mean, median, biweight')");
    }
    // A fixed time counts here as much as {clock}: any clock directive makes the study ROVAK's.
    if (study_.plans_seed() && study_.clock) {
      throw StudyError(study_.source + ": {seed} is ROVIN's and '# clock:' is ROVAK's; a study "
                                       "runs one edition");
    }
    if (study_.key && !study_.long_stream) {
      throw StudyError(study_.source + " line " + std::to_string(key_line_ + 1) +
                       ": a key is the long stream's: add the line '# generator: philox'");
    }
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    // Lines are indexed from 0 but counted from 1 in messages.
    throw StudyError(study_.source + " line " + std::to_string(index_ + 1) + ": " + what);
  }

  void read_directive(const Directive& directive, const std::vector<std::string>& names) {
    if (directive.key == "labels") {
      read_labels(directive.value, names);
    } else if (directive.key == "results") {
      read_results(directive.value, names);
    } else if (directive.key == "clock") {
      read_clock(directive.value, names);
    } else if (directive.key == "generator") {
      read_generator(directive.value, names);
    } else {
      read_key(directive.value, names);
    }
    // These checks follow the readers, which already refuse any placeholder in the labels, results
    // and generator lines. What is left for them is {key} in a clock line and {clock} in a key
    // line.
    if (directive.key != "key" && holds(names, kKeyPlaceholder))
      fail("{key} is the long stream's key: write it as '# key: {key}'");
    if (directive.key != "clock" && holds(names, kClockPlaceholder))
      fail("{clock} is ROVAK's clock: write it as '# clock: {clock}'");
  }

  void read_labels(const std::string& value, const std::vector<std::string>& names) {
    if (have_labels_) fail("a second '# labels:' line");
    if (!names.empty())
      fail("the labels hold a placeholder; they must be the same in every condition");
    // An empty value still splits into one empty item, so a bare "# labels:" is refused below, and
    // have_labels_ implies at least one label.
    for (const std::string& label : split_commas(value)) {
      if (label.empty()) fail("an empty label in '# labels: " + value + "'");
      if (holds(study_.labels, label)) fail("the label '" + label + "' is given twice");
      study_.labels.push_back(label);
    }
    have_labels_ = true;
  }

  void read_results(const std::string& value, const std::vector<std::string>& names) {
    if (!names.empty()) fail("the results file name holds a placeholder; it must be one name");
    // "." and ".." need their own tests: they hold no '/' yet name folders.
    if (value.empty() || value == "." || value == ".." || value.find('/') != std::string::npos) {
      fail("the results file '" + value + "' must be a plain file name in the condition's folder");
    }
    // Both kinds of file share the condition's folder, so an equal name would put the results and
    // wbstudy's own record in one file.
    if (std::find(std::begin(kOwnFiles), std::end(kOwnFiles), value) != std::end(kOwnFiles)) {
      fail("the results file may not be named " + value + ", a file wbstudy keeps");
    }
    // Without this directive the field keeps kDefaultResultsFile.
    study_.results_file = value;
  }

  void read_clock(const std::string& value, const std::vector<std::string>& names) {
    if (study_.clock) fail("a second '# clock:' line");
    if (value.empty()) fail("the clock directive gives no time");
    // plans_clock() compares the whole text with "{clock}", so a mix such as "{clock}0" would
    // count as a clock of the user's own. Other placeholders may be mixed with text.
    if (holds(names, kClockPlaceholder) && value != "{clock}") {
      fail("a planned clock is the whole directive: '# clock: {clock}'");
    }
    // Stored unfilled; clock_of takes a condition's time from its filled lines.
    study_.clock = value;
  }

  void read_generator(const std::string& value, const std::vector<std::string>& names) {
    if (study_.long_stream) fail("a second '# generator:' line");
    if (!names.empty() || value != kLongStreamGenerator) {
      fail("the generator '" + value + "' is not one a study can choose: '# generator: " +
           std::string(kLongStreamGenerator) + "' draws from the long stream");
    }
    study_.long_stream = true;
  }

  void read_key(const std::string& value, const std::vector<std::string>& names) {
    if (study_.key) fail("a second '# key:' line");
    if (holds(names, kKeyPlaceholder) && value != "{key}")
      fail("a planned key is the whole directive: '# key: {key}'");
    // A placeholder of the user's own is checked once filled.
    if (names.empty() && !whole_number(value)) {
      fail("the key '" + value + "' is not a whole number from 0 to 18446744073709551615");
    }
    study_.key = value;
    // finish() reports this line after index_ has moved on to the last one.
    key_line_ = index_;
  }

  // Gets answers and plain comments alike; {key} and {clock} are refused in both.
  void read_other(const std::string& line, const std::vector<std::string>& names) {
    if (holds(names, kKeyPlaceholder))
      fail("{key} is not an answer: write it as '# key: {key}' with '# generator: philox'");
    if (holds(names, kClockPlaceholder)) {
      fail("{clock} is not an answer (ROVAK asks no time): write it as '# clock: {clock}'");
    }
    if (!holds(names, kSeedPlaceholder)) return;
    if (!is_answer_text(line))
      fail("{seed} stands for an answer to the seed question, not in a comment");
    // Blanks around it are allowed, but "x{seed}" and "{seed}{seed}" are refused.
    if (trim(line) != "{seed}") fail("{seed} must be the whole answer to the seed question");
    // One entry for each answer that is {seed}, in ascending order; a single entry is enough for
    // plans_seed().
    study_.seed_lines.push_back(index_);
  }

  StudyTemplate& study_;
  std::size_t index_ = 0;
  // Means something only once study_.key is set.
  std::size_t key_line_ = 0;
  bool have_labels_ = false;
};

}  // namespace

// For a parsed template the order of the tests does not matter, as finish() refuses a seed
// together with a clock.
StudyEdition StudyTemplate::edition() const {
  if (plans_seed()) return StudyEdition::rovin;
  if (clock) return StudyEdition::rovak;
  return StudyEdition::unplanned;
}

bool StudyTemplate::is_answer(std::size_t line) const { return is_answer_line(*this, line); }

bool is_placeholder_name(std::string_view name) {
  if (name.empty()) return false;
  // Spelled out because std::isalpha depends on the locale and is undefined for negative char
  // values.
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

StudyTemplate parse_template(std::string_view text, std::string source) {
  StudyTemplate study;
  // Set before reading starts, since every error message begins with it.
  study.source = std::move(source);
  study.lines = split_lines(text);
  TemplateReader reader(study);
  for (std::size_t i = 0; i < study.lines.size(); ++i) reader.read_line(i);
  reader.finish();
  return study;
}

std::vector<std::string> fill_placeholders(const std::vector<std::string>& lines,
                                           const std::map<std::string, std::string>& values) {
  std::vector<std::string> filled;
  for (const std::string& line : lines) {
    std::string out;
    std::size_t at = 0;
    // `at` is the first character not yet copied to `out`. An unknown name only moves the search
    // on, and its text is copied later, unchanged. With A = 7, "x{A}y{B}" copies "x", adds "7",
    // sets `at` to 4, passes over {B} and ends by copying "y{B}".
    for (std::size_t open = line.find('{'); open != std::string::npos;
         open = line.find('{', open + 1)) {
      const auto close = line.find('}', open + 1);
      if (close == std::string::npos) break;
      const auto value = values.find(line.substr(open + 1, close - open - 1));
      if (value == values.end()) continue;
      out.append(line, at, open - at);
      out += value->second;
      at = close + 1;
      // Resumes the search after the '}'. Values go straight to `out` and are not searched, so a
      // value that itself holds "{B}" stays as it is.
      open = close;
    }
    out.append(line, at, std::string::npos);
    filled.push_back(std::move(out));
  }
  return filled;
}

std::vector<AnswerLine> answer_lines(const StudyTemplate& study_template,
                                     const std::vector<std::string>& filled_lines) {
  std::vector<AnswerLine> answers;
  for (std::size_t i = 0; i < filled_lines.size(); ++i) {
    // The index counts from 0 over all lines, comments included, so it points back into the
    // template.
    if (study_template.is_answer(i)) answers.push_back({i, filled_lines[i]});
  }
  return answers;
}

std::string answers_text(const std::vector<AnswerLine>& answers) {
  std::string text;
  for (const AnswerLine& answer : answers) {
    text += answer.text;
    text += '\n';
  }
  return text;
}

std::optional<std::string> clock_of(const StudyTemplate& study_template,
                                    const std::vector<std::string>& filled_lines) {
  return directive_in(study_template, filled_lines, "clock");
}

std::optional<std::string> key_of(const StudyTemplate& study_template,
                                  const std::vector<std::string>& filled_lines) {
  // finish() refuses a key without the long stream, so no key directive of a parsed template is
  // dropped here.
  if (!study_template.long_stream) return std::nullopt;
  // The fallback serves a template without a key directive, for which key_text() gives "0".
  return directive_in(study_template, filled_lines, "key").value_or(study_template.key_text());
}

}  // namespace wb::study
