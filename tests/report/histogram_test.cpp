/*
 * Checks the histogram code at two levels. The lower tests call its steps directly on a filled
 * buffer: scanning the end-points, partitioning them into 21 classes, counting values into the
 * classes and turning a count into a bar length. They run in that order, because each step reads
 * what the one before left in HistogramState. The screen tests instead feed typed answers to a
 * scripted terminal, let draw_histogram run its whole dialogue, and compare the text on the screen
 * and the state left behind.
 */
#include "report/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "records/editions.h"
#include "records/state.h"
#include "terminal/scripted_terminal.h"

namespace wb {
namespace {

// A buffer holding the values in X(1..), N their number unless given.
struct SampleOf {
  explicit SampleOf(std::initializer_list<float> values)
      : SampleOf(values, static_cast<float>(values.size())) {}
  // N is given apart from the values, so a test can make it smaller than the number stored,
  // fractional, negative or NaN.
  SampleOf(std::initializer_list<float> values, float n) {
    SampleChange change(buffer);
    change.set_sample_size(n);
    std::int64_t i = 1;
    for (float v : values) change.at(i++) = v;
  }
  HistogramSample sample() const { return histogram_sample(buffer); }
  SampleBuffer buffer;
};

// The histogram of a sample as far as the counts, with the sample's own
// end-points.
HistogramState counted(std::initializer_list<float> values, NumberKind precision) {
  HistogramState h;
  const SampleOf sample(values);
  scan_extremes(h, sample.sample());
  // Needs the lower and upper end-points from the scan, and must come before counting, which sorts
  // the values by these boundaries.
  partition(h, precision);
  count_values(h, sample.sample());
  return h;
}

// The maximum of 0..3 lands on either side of the twentieth boundary,
// depending on the precision the boundaries are kept in.
TEST(HistogramPartition, MaximumOfZeroToThreeByEdition) {
  struct Case {
    NumberKind precision;
    bool last_boundary_below_three;
    int class_of_maximum;
  };
  for (const Case& c :
       {Case{NumberKind::double_precision, true, 21}, Case{NumberKind::single, false, 20}}) {
    const HistogramState h = counted({0, 1, 2, 3}, c.precision);
    // Twenty boundaries have 19 steps between them, hence the divisor. The quotient is rounded to
    // float once, so the comparison can be exact.
    EXPECT_EQ(h.width, static_cast<float>(3.0L / 19));
    // Nineteen steps of the rounded width end just under 3 in double precision, so the maximum
    // falls into the open class 21. In single precision the sum rounds up to 3, and a value equal
    // to a boundary belongs to the class below it, here 20.
    EXPECT_EQ(h.boundary[20] < 3, c.last_boundary_below_three);
    EXPECT_EQ(class_of(h, 3), c.class_of_maximum);
    EXPECT_EQ(h.count[static_cast<std::size_t>(c.class_of_maximum)], 1);
    EXPECT_EQ(h.count[1], 1);  // the minimum
  }
}

TEST(HistogramPartition, BoundariesStepByTheSingleWidthFromLower) {
  HistogramState h;
  h.lower = 1;
  h.upper = 20;
  partition(h, NumberKind::double_precision);
  EXPECT_EQ(h.spread, 19);
  EXPECT_EQ(h.width, 1);
  // Boundary q is lower + (q - 1) * width, here 1 + (q - 1) = q. These whole numbers are exact in
  // floating point, so no tolerance is needed.
  for (int q = 1; q <= 20; ++q) EXPECT_EQ(h.boundary[static_cast<std::size_t>(q)], q);
}

TEST(HistogramPartition, AllEqualValuesCountInTheFirstClass) {
  for (NumberKind precision : {NumberKind::double_precision, NumberKind::single}) {
    for (auto values :
         {std::initializer_list<float>{2.5f, 2.5f, 2.5f}, std::initializer_list<float>{-7}}) {
      const HistogramState h = counted(values, precision);
      // A spread of 0 makes the width 0 and puts all twenty boundaries on the same value. No value
      // exceeds the first boundary, so class 1 takes the whole sample.
      EXPECT_EQ(h.spread, 0);
      EXPECT_EQ(h.boundary[1], h.boundary[20]);
      EXPECT_EQ(h.count[1], static_cast<std::int64_t>(values.size()));
      EXPECT_EQ(bar_length(h.count[1], static_cast<float>(values.size())), 100);
    }
  }
}

// The user's end-points, including an upper one below the lower one (a
// negative width, falling boundaries).
TEST(HistogramPartition, ClassesUnderChosenEndPoints) {
  struct Case {
    float lower, upper, value;
    int expected_class;
  };
  // A value goes to the first class whose upper boundary is not below it, or to 21 if there is
  // none. With 0..19 the boundaries are 0, 1, ..., 19, so 0.5 and 1 both give class 2. With 2..0
  // they fall from 2, so a value up to 2 stops at class 1 and one above 2 passes them all; the
  // classes between stay empty.
  const Case cases[] = {
      {0, 19, -1, 1},  {0, 19, 0, 1},      {0, 19, 0.5f, 2}, {0, 19, 1, 2}, {0, 19, 18.5f, 20},
      {0, 19, 19, 20}, {0, 19, 19.5f, 21}, {2, 0, 2, 1},     {2, 0, -5, 1}, {2, 0, 2.001f, 21},
      {2, 0, 1, 1},    {1, 2, 0, 1},       {1, 2, 3, 21},
  };
  for (const Case& c : cases) {
    HistogramState h;
    h.lower = c.lower;
    h.upper = c.upper;
    partition(h, NumberKind::double_precision);
    EXPECT_EQ(class_of(h, c.value), c.expected_class)
        << c.lower << ".." << c.upper << " value " << c.value;
  }
}

// An N of 4.5 stands for four values, so the least is -2 and not -30.
TEST(HistogramExtremes, ScansTheWholeValuesOfN) {
  HistogramState h;
  scan_extremes(h, SampleOf({4, 9, -2, 7, -30}, 4.5f).sample());  // the fifth is not part of it
  EXPECT_EQ(h.lower, -2);
  EXPECT_EQ(h.upper, 9);
}

TEST(HistogramExtremes, NoValuesLeaveTheEndPointsNaN) {
  // Each of these N has no whole value in it, though two values are stored in the buffer.
  for (float n : {0.0f, 0.5f, -3.0f, NAN}) {
    HistogramState h;
    const SampleOf sample({1, 2}, n);
    scan_extremes(h, sample.sample());
    EXPECT_TRUE(std::isnan(h.lower));
    EXPECT_TRUE(std::isnan(h.upper));
    // NaN end-points must pass through partitioning and counting without putting anything into a
    // class.
    partition(h, NumberKind::double_precision);
    count_values(h, sample.sample());
    for (int q = 1; q <= 21; ++q) {
      const std::int64_t count = h.count[static_cast<std::size_t>(q)];
      EXPECT_EQ(count, 0);
      EXPECT_EQ(bar_length(count, n), 0);
    }
  }
}

// Comparisons with NaN are false, so a later NaN cannot replace an end-point, while a NaN standing
// as the first end-point cannot be displaced by 1 or 5.
TEST(HistogramExtremes, ANaNValueIsSkippedButAFirstNaNSticks) {
  HistogramState later;
  scan_extremes(later, SampleOf({1, NAN, 5}).sample());
  EXPECT_EQ(later.lower, 1);
  EXPECT_EQ(later.upper, 5);
  HistogramState first;
  scan_extremes(first, SampleOf({NAN, 1, 5}).sample());
  EXPECT_TRUE(std::isnan(first.lower));
  EXPECT_TRUE(std::isnan(first.upper));
}

TEST(HistogramBars, RoundedPercentOfN) {
  struct Case {
    std::int64_t count;
    float n;
    int asterisks;
  };
  // Halves round up: 1 of 8 is 12.5 and gives 13, 1 of 200 is 0.5 and gives 1, but 1 of 201 is
  // just below a half and gives 0. N is used with its fraction, so 2 of 2.5 is 80. A zero or NaN N
  // with nothing counted gives no bar.
  const Case cases[] = {
      {1, 3, 33},  {2, 3, 67},    {3, 3, 100}, {1, 8, 13},  {0, 8, 0},        {1, 200, 1},
      {1, 201, 0}, {2, 2.5f, 80}, {0, 0, 0},   {0, NAN, 0}, {1, INFINITY, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bar_length(c.count, c.n), c.asterisks) << c.count << " of " << c.n;
}

// The screen, through a scripted terminal.
class HistogramScreen : public ::testing::Test {
 protected:
  void run(const Edition& edition, std::initializer_list<float> values, float n,
           std::vector<std::string> answers) {
    terminal_ = ScriptedTerminal(std::move(answers));
    Console console(terminal_, edition.name);
    State state(edition, console);
    {
      // The inner block ends this change before the histogram reads the sample.
      SampleChange sample = state.change_sample(SampleChange::Kind::new_sample);
      std::int64_t i = 1;
      for (float v : values) sample.at(i++) = v;
      sample.set_sample_size(n);
    }
    draw_histogram(state, histogram_sample(state.sample()));
    // The state is local to this call, so the answer and the histogram are copied out for the
    // tests to inspect afterwards.
    answer_ = state.run.answer;
    histogram_ = state.histogram;
  }
  const std::string& screen() const { return terminal_.screen(); }

  ScriptedTerminal terminal_;
  std::string answer_;
  HistogramState histogram_;
};

// Lines of a drawing: the axis, 21 classes, the empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty lines are kept, so "a\n\nb" gives three entries and a line's index matches its row on
  // the screen.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Keeps a last line without a newline; text ending in a newline gains no extra empty entry.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST_F(HistogramScreen, WholeDrawing) {
  run(kRovak, {0, 19, 19, 7}, 4, {"n"});
  // One value of four is 25 percent, so 25 asterisks. The two 19s share the class ending at 19 and
  // make 50.
  const std::string stars(25, '*');
  const std::string blanks(11, ' ');
  // clang-format off
  const std::string expected =
      "                       0    05   10   15   20   25   30   35   40   45   50%\n"
      " -OO  ,  0.00" + blanks + stars + "\n"
      "  0.00,  1.00" + blanks + "\n"
      "  1.00,  2.00" + blanks + "\n"
      "  2.00,  3.00" + blanks + "\n"
      "  3.00,  4.00" + blanks + "\n"
      "  4.00,  5.00" + blanks + "\n"
      "  5.00,  6.00" + blanks + "\n"
      "  6.00,  7.00" + blanks + stars + "\n"
      "  7.00,  8.00" + blanks + "\n"
      "  8.00,  9.00" + blanks + "\n"
      "  9.00, 10.00" + blanks + "\n"
      " 10.00, 11.00" + blanks + "\n"
      " 11.00, 12.00" + blanks + "\n"
      " 12.00, 13.00" + blanks + "\n"
      " 13.00, 14.00" + blanks + "\n"
      " 14.00, 15.00" + blanks + "\n"
      " 15.00, 16.00" + blanks + "\n"
      " 16.00, 17.00" + blanks + "\n"
      " 17.00, 18.00" + blanks + "\n"
      " 18.00, 19.00" + blanks + stars + stars + "\n"
      " 19.00, +OO  " + blanks + "\n"
      "\n"
      "do you wish to change partition (y/n)? n\n";
  // clang-format on
  EXPECT_EQ(screen(), expected);
  EXPECT_EQ(answer_, "n");
}

TEST_F(HistogramScreen, HundredAsterisksWrapAtTheEndOfTheLine) {
  run(kRovin, {4, 4}, 2, {"n"});
  const std::vector<std::string> lines = lines_of(screen());
  ASSERT_GE(lines.size(), 3u);
  // The label takes 13 columns and the blanks 11, which leaves 56 of an 80-column line; the other
  // 44 asterisks go on to the next line.
  EXPECT_EQ(lines[1], " -OO  ,  4.00" + std::string(11, ' ') + std::string(56, '*'));
  EXPECT_EQ(lines[2], std::string(44, '*'));
  EXPECT_EQ(lines[3], "  4.00,  4.00" + std::string(11, ' '));
}

TEST_F(HistogramScreen, PartitionQuestionInsistsOnYOrN) {
  // Only a bare lower-case y or n is accepted: a capital, a longer word, an empty answer and a
  // leading blank each bring the question back.
  run(kRovak, {1, 2}, 2, {"Y", "yes", "", " N", "n"});
  const std::string drawing_end = "\n\n";
  // The last double newline is the empty line that closes the drawing. The empty answer does not
  // form another, since its newline follows the question's text.
  const std::size_t questions = screen().rfind(drawing_end);
  ASSERT_NE(questions, std::string::npos);
  EXPECT_EQ(screen().substr(questions + drawing_end.size()),
            "do you wish to change partition (y/n)? Y\n"
            "do you wish to change partition (y/n)? yes\n"
            "do you wish to change partition (y/n)? \n"
            "do you wish to change partition (y/n)?  N\n"
            "do you wish to change partition (y/n)? n\n");
  EXPECT_EQ(answer_, "n");
}

// A re-partition clears the screen and counts the same sample again under
// the user's end-points; the sample is not scanned again.
TEST_F(HistogramScreen, RepartitionRedrawsWithTheChosenEndPoints) {
  run(kRovak, {5, 6, 30}, 3, {"y", "0", "19", "n"});
  const std::size_t clear = screen().find('\f');
  ASSERT_NE(clear, std::string::npos);
  const std::string before = screen().substr(0, clear);
  EXPECT_NE(before.find("do you wish to change partition (y/n)? y\n"
                        "lower end-point= ? 0\n"
                        "upper end-point= ? 19\n"),
            std::string::npos);
  const std::vector<std::string> lines = lines_of(screen().substr(clear + 1));
  // The axis, 21 classes, the empty line and the question make 24, so lines[q] is class q.
  ASSERT_EQ(lines.size(), 24u);
  const std::string blanks(11, ' ');
  const std::string third(33, '*');
  EXPECT_EQ(lines[0],
            std::string(23, ' ') + "0    05   10   15   20   25   30   35   40   45   50%");
  EXPECT_EQ(lines[1], " -OO  ,  0.00" + blanks);
  // One value of three rounds to 33. Under 0..19 the value 5 equals the upper boundary of class 6,
  // 6 that of class 7, and 30 lies beyond the last.
  EXPECT_EQ(lines[6], "  4.00,  5.00" + blanks + third);
  EXPECT_EQ(lines[7], "  5.00,  6.00" + blanks + third);
  EXPECT_EQ(lines[21], " 19.00, +OO  " + blanks + third);
  EXPECT_EQ(lines[22], "");
  EXPECT_EQ(lines[23], "do you wish to change partition (y/n)? n");
  // A new scan would have put 5 and 30 here.
  EXPECT_EQ(histogram_.lower, 0);
  EXPECT_EQ(histogram_.upper, 19);
}

TEST_F(HistogramScreen, UpperEndPointBelowLower) {
  run(kRovin, {1, 2, 3, 4}, 4, {"y", "2", "0", "n"});
  const std::vector<std::string> lines = lines_of(screen().substr(screen().find('\f') + 1));
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(histogram_.width, static_cast<float>(-2.0L / 19));
  // The boundaries fall from 2, so 1 and 2 stay in the first class and 3 and 4 go to the last,
  // half the sample each.
  EXPECT_EQ(lines[1], " -OO  ,  2.00" + std::string(11, ' ') + std::string(50, '*'));
  // The six characters skipped are the last boundary, reached by steps of a rounded width and so
  // not necessarily an exact 0.
  EXPECT_EQ(lines[21].substr(6), ", +OO  " + std::string(11, ' ') + std::string(50, '*'));
}

TEST_F(HistogramScreen, NoValuesDrawNaNEndPointsAndEmptyBars) {
  // The values 3 and 4 are stored, but with N = 0 neither is scanned or counted.
  run(kRovak, {3, 4}, 0, {"n"});
  const std::vector<std::string> lines = lines_of(screen());
  ASSERT_EQ(lines.size(), 24u);
  const std::string blanks(11, ' ');
  EXPECT_EQ(lines[1], " -OO  ,   NaN" + blanks);
  EXPECT_EQ(lines[2], "   NaN,   NaN" + blanks);
  EXPECT_EQ(lines[21], "   NaN, +OO  " + blanks);
  for (std::size_t line = 1; line <= 21; ++line)
    EXPECT_EQ(lines[line].find('*'), std::string::npos) << line;
}

}  // namespace
}  // namespace wb
