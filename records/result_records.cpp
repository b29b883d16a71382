#include "records/result_records.h"

#include <algorithm>

#include "machine/memory_bound.h"

namespace wb {

ResultMatrix::ResultMatrix() : rows_(kMinimumRows, std::vector<float>(kMinimumColumns, 0.0f)) {}

void ResultMatrix::get_run(std::int64_t row, std::int64_t first, std::int64_t count,
                           float* out) const {
  std::int64_t held = 0;
  if (row >= 0 && first >= 0 && static_cast<std::size_t>(row) < rows_.size()) {
    const std::vector<float>& cells = rows_[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(first) < cells.size()) {
      held = std::min(count, static_cast<std::int64_t>(cells.size()) - first);
      std::copy_n(cells.begin() + first, held, out);
    }
  }
  if (count > held) std::fill(out + std::max<std::int64_t>(held, 0), out + count, 0.0f);
}

std::uint64_t ResultMatrix::bytes() const {
  std::uint64_t cells = 0;
  for (const std::vector<float>& row : rows_) cells += row.size();
  return cells * sizeof(float);
}

// Room is made in steps that at least double a row; a row that grows for
// the pass gets the pass's columns at once, and the machine is first asked
// whether it could hold every row of the pass beside what the process
// holds.
void ResultMatrix::grow_row(std::size_t row, std::size_t cells) {
  std::vector<float>& growing = rows_[row];
  if (cells <= growing.capacity()) return;
  std::size_t capacity = std::max(cells, 2 * growing.capacity());
  std::uint64_t more_cells = capacity - growing.capacity();
  if (expected_columns_ >= cells) {
    capacity = std::max<std::uint64_t>(cells, expected_columns_);
    const std::uint64_t rows = std::max<std::uint64_t>(expected_rows_, rows_.size());
    more_cells = saturating_product(rows - rows_.size(), expected_columns_);
    for (std::size_t r = 1; r < rows_.size() && r < rows; ++r)
      if (expected_columns_ > rows_[r].capacity())
        more_cells = saturating_add(more_cells, expected_columns_ - rows_[r].capacity());
  }
  require_memory(saturating_product(more_cells, sizeof(float)));
  growing.reserve(capacity);
}

void ResultMatrix::set_growing(std::int64_t row, std::int64_t column, float value) {
  if (row < 0 || column < 0) return;
  auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(column);
  if (r >= rows_.size()) {
    require_memory(saturating_product(r + 1 - rows_.size(), sizeof(std::vector<float>)));
    rows_.resize(r + 1);
  }
  std::vector<float>& cells = rows_[r];
  if (c >= cells.size()) {
    if (c >= cells.capacity()) grow_row(r, c + 1);
    // The row takes the pass's columns at once (cells not yet written read
    // 0 before as after), so the later stores of the pass find their cell.
    const std::size_t expected =
        static_cast<std::size_t>(std::min<std::uint64_t>(expected_columns_, cells.capacity()));
    cells.resize(std::max(c + 1, expected), 0.0f);
  }
  cells[c] = value;
}

}  // namespace wb
