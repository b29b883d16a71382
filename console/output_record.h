#pragma once

// The output statements of one sampling computed away from the console (on
// another thread), in order, to be made later on the real console: texts
// already formatted, line ends, tabs, the echo's number lines, a channel's
// close, and the stores into the result matrix. Replayed through the
// console, every column, wrap and fit rule, hand-over and failure happens
// where the statements would have met it; a sampling that stopped on an
// exception rethrows it at the place it stopped.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace wb {

class OutputRecord {
 public:
  void text(Target to, std::string_view text, bool fitted);
  // One free single-precision number per line, each value's text formatted
  // here.
  void number_lines(Target to, const float* values, std::int64_t count);
  void tab_to(Target to, double column);
  void line_end(Target to);
  void close_channel(int channel, Site site);
  // Result matrix statements, handed back to the replay's `stores`.
  void expect_extent(std::uint64_t rows, std::uint64_t columns);
  void store(std::int64_t row, std::int64_t column, float value);
  // The sampling stopped here.
  void stop(std::exception_ptr failure);

  void clear();

  // Makes the statements on `console`; matrix statements go to `stores`
  // (expect_extent(rows, columns), set(row, column, value)).
  template <class Stores>
  void replay(Console& console, Stores& stores) const;

 private:
  enum class Kind : std::uint8_t {
    fitted_text,
    laid_out_text,
    number_lines,
    tab_to,
    line_end,
    close_channel,
    expect_extent,
    store,
  };
  struct Op {
    Kind kind;
    Target to;
    std::uint64_t first = 0;   // text offset; rows; row
    std::uint64_t second = 0;  // text length; columns; column
    std::int64_t count = 0;    // number lines
    double number = 0;         // tab column; stored value
  };
  std::string_view text_of(const Op& op) const {
    return std::string_view(text_).substr(op.first, op.second);
  }
  void push_text(Kind kind, Target to, std::string_view text);

  std::vector<Op> ops_;
  std::string text_;
  std::exception_ptr failure_;
};

template <class Stores>
void OutputRecord::replay(Console& console, Stores& stores) const {
  for (const Op& op : ops_) {
    switch (op.kind) {
      case Kind::fitted_text:
        console.print_text(op.to, text_of(op));
        break;
      case Kind::laid_out_text:
        console.print_laid_out(op.to, text_of(op));
        break;
      case Kind::number_lines:
        console.print_item_lines(op.to, text_of(op), op.count);
        break;
      case Kind::tab_to:
        console.tab_to(op.to, op.number);
        break;
      case Kind::line_end:
        console.end_line(op.to);
        break;
      case Kind::close_channel:
        console.close_channel(static_cast<int>(op.first), op.to.site);
        break;
      case Kind::expect_extent:
        stores.expect_extent(op.first, op.second);
        break;
      case Kind::store:
        stores.set(static_cast<std::int64_t>(op.first), static_cast<std::int64_t>(op.second),
                   static_cast<float>(op.number));
        break;
    }
  }
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace wb
