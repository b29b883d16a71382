/*
 * Holds the result labels by statistic code and stores results in a matrix of rows that grow
 * separately. Writing a cell first adds missing rows, still empty, then lengthens just the row
 * written, so rows can differ in length. The constructor gives the first rows zeroed cells, so row
 * 0 exists before the scratch buffer is asked for.
 */
#include "report/result_records.h"

namespace wb {

void LabelTable::initialise() {
  labels_ = {"",
             "mean",
             "median",
             "10%TRIMMED MEAN",
             "MIDMEAN",
             "TRIMEAN",
             "biweight",
             "range",
             "hinge-width",
             "meanad",
             "MAD",
             "standard deviation",
             "variance",
             "smallest ",
             "2nd smallest ",
             "3rd smallest ",
             "largest ",
             "2nd largest ",
             "3rd largest ",
             "standard t-stat ",
             "robust t-stat ",
             "stand. conf. int. for mu :left end point ",
             "stand. conf. int. for mu :right end point ",
             "robust conf. int. for mu :left end point ",
             "robust conf. int. for mu :right end point ",
             "conf. int. for sigma^2 :left end point ",
             "conf. int. for sigma^2 :right end point ",
             "F-ratio "};
}

ResultMatrix::ResultMatrix()
    : rows_(kMinimumRows, std::vector<float>(kMinimumColumns, 0.0f)) {}

namespace {
// Never shrinks a row, and new cells read 0. An empty row asked for 5 cells gets 16; one of 1001
// asked for 1002 gets 1002.
void grow_to(std::vector<float>& row, std::size_t cells) {
  if (row.size() >= cells) return;
  std::size_t wanted = row.size() < 16 ? 16 : row.size();
  while (wanted < cells) wanted = wanted > cells / 2 ? cells : wanted * 2;
  row.resize(wanted, 0.0f);
}
}  // namespace

void ResultMatrix::set(std::int64_t row, std::int64_t column, float value) {
  if (row < 0 || column < 0) return;
  auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(column);
  if (r >= rows_.size()) rows_.resize(r + 1);
  grow_to(rows_[r], c + 1);
  rows_[r][c] = value;
}

// The pointer holds until row 0 next grows. Cells keep what they held; nothing is cleared.
float* ResultMatrix::scratch_row(std::size_t columns) {
  grow_to(rows_[0], columns);
  return rows_[0].data();
}

}  // namespace wb
