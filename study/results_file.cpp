/*
 * Parses the text of one results file into a table of doubles, and gathers such tables for all
 * conditions of a study. Items are pulled one at a time: first the two header counts, which fix
 * how many values must follow, then the values, statistic by statistic. Each departure from the
 * promised count or form ends in a StudyError that names the file. The reader for a whole study
 * turns those errors into messages and empty entries, so one bad file does not stop the others.
 */
#include "study/results_file.h"

#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "data/number_items.h"
#include "study/study_error.h"
#include "study/study_folder.h"

namespace wb::study {

namespace {

// The whole item a number, as the text of a results file gives it.
std::optional<double> number_of(std::string_view item) {
  // The whole item must be used up: '1.5x' stops from_chars before the end and gives nothing, as
  // does a value out of range for a double.
  if (item.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
  if (error != std::errc{} || end != item.data() + item.size()) return std::nullopt;
  return value;
}

// The items of the file one by one, as the programs read them, with the
// line each stands on.
class ResultsItems {
 public:
  explicit ResultsItems(std::string_view text) : source_(text) {}
  bool next() {
    skip_item_blanks(source_);
    if (source_.peek() < 0) return false;
    // Taken before the item is read, because the item's own line end moves line_ on; errors must
    // name the line the item stood on.
    item_line_ = line_;
    end_ = take_number_item(source_, item_);
    if (end_ == ItemEnd::line_end) ++line_;
    ++count_;
    return true;
  }
  const std::string& item() const { return item_; }
  std::size_t line() const { return item_line_; }
  std::uint64_t count() const { return count_; }
  bool line_ended() const { return end_ == ItemEnd::line_end; }
  std::size_t bytes_left() const { return source_.left(); }

 private:
  TextItemSource source_;
  std::string item_;
  ItemEnd end_ = ItemEnd::line_end;
  std::size_t line_ = 1;
  std::size_t item_line_ = 0;
  std::uint64_t count_ = 0;
};

ResultsData read_results_text(std::string_view text, const std::string& name,
                              std::size_t statistics) {
  ResultsItems items(text);
  // Reads one header count. 'what' only words the messages.
  const auto whole = [&](const char* what) -> std::uint64_t {
    if (!items.next()) {
      throw StudyError("the results file " + name + " is cut short: it has no " + what + " (line " +
                       std::to_string(items.count() + 1) + ")");
    }
    const auto value = number_of(items.item());
    // Written as !(value >= 0) so that NaN is refused too. The limit of 1e15 shuts out infinity
    // and stays below 2^53, where doubles still hold whole numbers exactly, so the cast below
    // loses nothing. '1e3' passes as 1000.
    if (!value || !(*value >= 0) || *value != std::floor(*value) || *value > 1e15) {
      throw StudyError("the results file " + name + " line " + std::to_string(items.line()) +
                       ": '" + items.item() + "' is not a whole number of " + what);
    }
    return static_cast<std::uint64_t>(*value);
  };
  ResultsData data;
  data.samplings = whole("samplings");
  const std::uint64_t stored = whole("statistics");
  // Checked before the table is sized, so the number of rows is bounded by the caller's count and
  // not by what the file claims.
  if (stored != statistics) {
    throw StudyError("the results file " + name + " holds " + std::to_string(stored) +
                     (stored == 1 ? " statistic" : " statistics") +
                     " (its second line) but the labels name " + std::to_string(statistics));
  }
  // M x K + 2 may not fit: the header is then a promise no file keeps.
  std::uint64_t values = 0;
  // Counts the two header numbers as well, to be comparable with items.count(): 3 samplings of 2
  // statistics make 3 x 2 + 2 = 8.
  std::uint64_t expected = 0;
  const bool fits = !__builtin_mul_overflow(data.samplings, stored, &values) &&
                    !__builtin_add_overflow(values, std::uint64_t{2}, &expected);
  const std::string promised =
      fits ? std::to_string(expected)
           : std::to_string(data.samplings) + " x " + std::to_string(stored) + " + 2";
  data.values.assign(stored, {});
  for (std::uint64_t k = 0; k < stored; ++k) {
    // Room for what the rest of the file can hold, not for what it promises.
    data.values[k].reserve(std::min<std::uint64_t>(data.samplings, items.bytes_left() / 2 + 1));
    for (std::uint64_t j = 0; j < data.samplings; ++j) {
      if (!items.next()) {
        throw StudyError("the results file " + name + " is cut short: it has " +
                         std::to_string(items.count()) + " of its " + promised + " numbers");
      }
      const auto value = number_of(items.item());
      if (!value) {
        throw StudyError("the results file " + name + " line " + std::to_string(items.line()) +
                         ": '" + items.item() + "' is not a number");
      }
      data.values[k].push_back(*value);
    }
  }
  // Concerns the last item read, so it must come before the next call of next(), which overwrites
  // how the item ended.
  if (!items.line_ended()) {
    throw StudyError("the results file " + name + " is cut short: its last line (line " +
                     std::to_string(items.line()) + ") has no line end");
  }
  if (items.next()) {
    // Runs through the rest only so that count() gives the file's full total for the message.
    while (items.next()) {
    }
    throw StudyError("the results file " + name + " has " + std::to_string(items.count()) +
                     " numbers, more than the " + promised + " its header gives");
  }
  return data;
}

}  // namespace

ResultsData read_results_file(const std::filesystem::path& path, std::size_t statistics) {
  const std::string name = path.string();
  const auto text = read_text_file(path);
  if (!text) throw StudyError("the results file " + name + " is missing");
  // Running out of memory while the table is built becomes a StudyError, which read_study_results
  // can report for this condition alone.
  try {
    return read_results_text(*text, name, statistics);
  } catch (const std::bad_alloc&) {
    throw StudyError("the results file " + name + " is too large to read into memory");
  }
}

StudyResults read_study_results(const Study& study, std::ostream& err) {
  StudyResults read;
  for (const Condition& condition : study.conditions) {
    try {
      read.results.push_back(read_results_file(study.results_path(condition), study.labels.size()));
    } catch (const StudyError& error) {
      err << "wbstudy: " << study.describe(condition) << ": " << error.what() << "\n";
      // The empty entry keeps results[c] in step with condition c; a failed read has pushed
      // nothing before it throws.
      read.results.push_back(std::nullopt);
      read.all_read = false;
    }
  }
  return read;
}

}  // namespace wb::study
