/*
 * Appends each statement as an Op in call order; the texts share one string, which the ops address
 * by offset and length because its storage may move as it grows.
 */
#include "console/output_record.h"

#include "numbers/number_format.h"

namespace wb {

void OutputRecord::push_text(Kind kind, Target to, std::string_view text) {
  // The offset is taken before the append, so it marks where the new text starts.
  ops_.push_back({kind, to, text_.size(), text.size()});
  text_.append(text);
}

void OutputRecord::text(Target to, std::string_view text, bool fitted) {
  push_text(fitted ? Kind::fitted_text : Kind::laid_out_text, to, text);
}

// The items one after another, as Console::print_item_lines takes them.
void OutputRecord::number_lines(Target to, const float* values, std::int64_t count) {
  const std::size_t first = text_.size();
  append_number_items(text_, values, count);
  Op op{Kind::number_lines, to, first, text_.size() - first};
  op.count = count;
  ops_.push_back(op);
}

void OutputRecord::tab_to(Target to, double column) {
  Op op{Kind::tab_to, to};
  op.number = column;
  ops_.push_back(op);
}

void OutputRecord::line_end(Target to) { ops_.push_back({Kind::line_end, to}); }

void OutputRecord::close_channel(int channel, Site site) {
  // The channel number travels in first; of the target, replay uses the site alone.
  ops_.push_back(
      {Kind::close_channel, {Stream::screen, site}, static_cast<std::uint64_t>(channel)});
}

// Every result of a sampling expects the same extent: one statement says
// it, as the matrix keeps only the last.
void OutputRecord::expect_extent(std::uint64_t rows, std::uint64_t columns) {
  for (auto op = ops_.rbegin(); op != ops_.rend(); ++op) {
    // Ops of other kinds are passed over: 5 by 3 said again after a store adds nothing, but 5 by 3
    // after 6 by 3 is recorded.
    if (op->kind != Kind::expect_extent) continue;
    if (op->first == rows && op->second == columns) return;
    break;
  }
  ops_.push_back({Kind::expect_extent, {}, rows, columns});
}

void OutputRecord::store(std::int64_t row, std::int64_t column, float value) {
  Op op{Kind::store, {}, static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(column)};
  op.number = value;
  ops_.push_back(op);
}

// Held apart from the ops: replay rethrows it after the last one.
void OutputRecord::stop(std::exception_ptr failure) { failure_ = std::move(failure); }

void OutputRecord::clear() {
  ops_.clear();
  text_.clear();
  failure_ = nullptr;
}

}  // namespace wb
