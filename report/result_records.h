#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "console/number_kind.h"

namespace wb {

inline constexpr int kStatisticCodes = 27;  // codes 1..27 have a label and a result
inline constexpr int kHistogramCode = 28;

// The texts that name each result, by statistic code.
class LabelTable {
 public:
  // Fills the 27 labels; done once at program start.
  void initialise();
  // The empty text for codes without a statistic.
  std::string_view label(std::int64_t code) const {
    return code >= 1 && code <= kStatisticCodes ? labels_[static_cast<std::size_t>(code)]
                                                : std::string_view{};
  }

 private:
  std::array<std::string_view, kStatisticCodes + 1> labels_{};
};

// The latest result of each statistic code, in the edition's precision
// (double in ROVAK, single in ROVIN). Codes without a statistic read NaN.
class ResultTable {
 public:
  explicit ResultTable(NumberKind kind = NumberKind::double_precision) : kind_(kind) {}
  NumberKind kind() const { return kind_; }
  // Stores an extended value rounded once to the table's precision.
  void store(std::int64_t code, long double value) {
    if (code >= 1 && code <= kStatisticCodes)
      values_[static_cast<std::size_t>(code)] = round_to_kind(value, kind_);
  }
  double value(std::int64_t code) const {
    return code >= 1 && code <= kStatisticCodes ? values_[static_cast<std::size_t>(code)]
                                                : std::numeric_limits<double>::quiet_NaN();
  }

 private:
  NumberKind kind_;
  std::array<double, kStatisticCodes + 1> values_{};
};

// S(i, j): the single-precision result of choice position i in sampling j;
// row 0 is the MAD's scratch. Holds at least rows 0..6 and columns 0..1000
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
  // The rows 0..rows-1 and columns 0..columns-1 that the current pass will
  // fill; growth makes room for them at once.
  void expect_extent(std::uint64_t rows, std::uint64_t columns) {
    expected_rows_ = rows;
    expected_columns_ = columns;
  }
  void set(std::int64_t row, std::int64_t column, float value);
  // Row 0 as a buffer of at least `columns` cells, for the MAD's copy.
  float* scratch_row(std::size_t columns);
  // The bytes of the cells in use, what a copy of the matrix takes.
  std::uint64_t bytes() const;

 private:
  void grow_row(std::size_t row, std::size_t cells);
  std::vector<std::vector<float>> rows_;
  std::uint64_t expected_rows_ = 0;
  std::uint64_t expected_columns_ = 0;
};

}  // namespace wb
