#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "numbers/number_kind.h"
#include "records/rounding.h"

namespace wb {

// The latest result of each menu code, in the edition's precision (double
// in ROVAK, single in ROVIN). Every entry starts as NaN and only a
// statistic's handler stores, under its own code, so codes without a
// statistic read NaN.
class ResultTable {
 public:
  explicit ResultTable(NumberKind kind = NumberKind::double_precision) : kind_(kind) {
    values_.fill(std::numeric_limits<double>::quiet_NaN());
  }
  NumberKind kind() const { return kind_; }
  // Stores an extended value rounded once to the table's precision.
  void store(std::int64_t code, long double value) {
    if (code >= 0 && code <= kHighestMenuCode)
      values_[static_cast<std::size_t>(code)] = round_to_kind(value, kind_);
  }
  double value(std::int64_t code) const {
    return code >= 0 && code <= kHighestMenuCode ? values_[static_cast<std::size_t>(code)]
                                                 : std::numeric_limits<double>::quiet_NaN();
  }

 private:
  NumberKind kind_;
  std::array<double, kHighestMenuCode + 1> values_{};
};

// S(i, j): the single-precision result of choice position i in sampling j.
// Holds at least rows 0..6 and columns 0..1000
// and grows as needed; cells never written read as 0.
//
// A growth first asks whether the machine could hold the matrix the pass
// will fill (the extent it expects), so a pass too large for it ends with
// "Out of memory" at its first growth (std::bad_alloc) instead of hours
// later, or at the hands of the system.
class ResultMatrix {
 public:
  static constexpr std::size_t kMinimumRows = 7;
  static constexpr std::size_t kMinimumColumns = 1001;

  ResultMatrix();
  float get(std::int64_t row, std::int64_t column) const {
    if (row < 0 || column < 0) return 0.0f;
    auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(column);
    return r < rows_.size() && c < rows_[r].size() ? rows_[r][c] : 0.0f;
  }
  // Whether the cell is there already (set stores it without growing).
  bool holds(std::int64_t row, std::int64_t column) const {
    return row >= 0 && column >= 0 && static_cast<std::size_t>(row) < rows_.size() &&
           static_cast<std::size_t>(column) < rows_[static_cast<std::size_t>(row)].size();
  }
  // The rows 0..rows-1 and columns 0..columns-1 that the current pass will
  // fill; growth makes room for them at once.
  void expect_extent(std::uint64_t rows, std::uint64_t columns) {
    expected_rows_ = rows;
    expected_columns_ = columns;
  }
  void set(std::int64_t row, std::int64_t column, float value) {
    if (row >= 0 && column >= 0 &&
        static_cast<std::size_t>(row) < rows_.size()) {
      std::vector<float>& cells = rows_[static_cast<std::size_t>(row)];
      if (static_cast<std::size_t>(column) < cells.size()) {
        cells[static_cast<std::size_t>(column)] = value;
        return;
      }
    }
    set_growing(row, column, value);
  }
  // The bytes of the cells in use, what a copy of the matrix takes.
  std::uint64_t bytes() const;

 private:
  void set_growing(std::int64_t row, std::int64_t column, float value);
  void grow_row(std::size_t row, std::size_t cells);
  std::vector<std::vector<float>> rows_;
  std::uint64_t expected_rows_ = 0;
  std::uint64_t expected_columns_ = 0;
};

}  // namespace wb
