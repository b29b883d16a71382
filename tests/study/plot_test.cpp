// The box plot figures on small samples worked by hand, the panels and
// their titles, the request's checks, and the gnuplot script's quoting and
// pages.

#include "study/plot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "study/study_error.h"
#include "study/study_folder.h"
#include "tests/study/temporary_folder.h"

namespace wb::study {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(BoxFigures, HingesFollowTheWorkbenchRule) {
  // N = 10: median (X5 + X6)/2, hinges X3 and X8 of the sorted values.
  const BoxFigures box = box_figures({10, 1, 9, 2, 8, 3, 7, 4, 6, 5});
  EXPECT_EQ(box.median, 5.5f);
  EXPECT_EQ(box.lower_hinge, 3);
  EXPECT_EQ(box.upper_hinge, 8);
  EXPECT_EQ(box.low_whisker, 1);
  EXPECT_EQ(box.high_whisker, 10);
  EXPECT_TRUE(box.outliers.empty());
  // N = 7 (and a NaN left out): hinges (X2 + X3)/2 and (X5 + X6)/2; 100 is
  // beyond 1.5 hinge widths of the upper hinge.
  const BoxFigures wide = box_figures({1, 2, 3, 4, 5, 6, 100, kNaN});
  EXPECT_EQ(wide.non_finite, 1u);
  EXPECT_EQ(wide.lower_hinge, 2.5f);
  EXPECT_EQ(wide.upper_hinge, 5.5f);
  EXPECT_EQ(wide.high_whisker, 6);
  EXPECT_EQ(wide.outliers, std::vector<float>{100});
}

TEST(PlotScript, StudyTextsCannotReachGnuplotsCommandLine) {
  EXPECT_EQ(gnuplot_quoted("it's `rm -rf x` @macro\n"), "it''s `rm -rf x` @macro ");
  const PanelData panel{"c001: N=10", {{1, 2, 3}, {2, 3, 4}}};
  PlotRequest request;
  request.output = "a'b.svg";
  const std::string script = gnuplot_script({"mean", "o'brien"}, {panel}, request);
  EXPECT_NE(script.find("set output 'a''b.svg'"), std::string::npos) << script;
  EXPECT_NE(script.find("'o''brien' 2"), std::string::npos) << script;
  EXPECT_EQ(script.find('"'), std::string::npos) << "no double-quoted text: " << script;
  request.output = "a\nb.svg";
  EXPECT_THROW(gnuplot_script({"mean"}, {panel}, request), StudyError);
}

// Panels are titled as the summary names conditions: the planned seed left
// out, a distribution answer by its catalogue name, other factors as they
// are; a condition without results has no panel.
class PlotPanels : public TemporaryFolderTest {};

TEST_F(PlotPanels, ConditionsByTheirNames) {
  Study study;
  study.dir = dir_;
  study.edition = StudyEdition::rovin;
  study.labels = {"mean"};
  study.columns = {"N", "dist", "seed"};
  study.conditions = {
      {"c001", {"10", "3", "0"}}, {"c002", {"40", "8", "256"}}, {"c003", {"40", "3", "512"}}};
  for (const Condition& condition : study.conditions) {
    std::filesystem::create_directories(study.folder(condition));
    write_text_file(study.folder(condition) / kAnswersFile, "2\n" + condition.values[2] + "\n" +
                                                                condition.values[0] + "\n8\n" +
                                                                condition.values[1] + "\ny\n");
  }
  const ResultsData data{2, {{1.0, 2.0}}};
  const std::vector<PanelData> panels = plot_panels(study, {data, std::nullopt, data});
  std::filesystem::remove_all(study.dir);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].title, "c001: N=10, dist=Gaussian(0,1)");
  EXPECT_EQ(panels[1].title, "c003: N=40, dist=Gaussian(0,1)");
  EXPECT_EQ(panels[1].values, data.values);
  // Without answers to read, the values are shown as they are.
  EXPECT_EQ(plot_panels(study, {std::nullopt, data})[0].title, "c002: N=40, dist=8");
  EXPECT_THROW(plot_panels(study, {std::nullopt, std::nullopt, std::nullopt}), StudyError);
  study.columns = {"seed"};
  study.conditions = {{"c001", {"0"}}};
  EXPECT_EQ(plot_panels(study, {data})[0].title, "c001") << "no factor but the seed";
}

TEST(PlotRequestCheck, APictureIsASvgOrPngFileOrTheTerminal) {
  struct Case {
    std::optional<std::string> output;
    bool terminal;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"boxes.svg", false, nullptr},
      {"d.png/boxes.png", false, nullptr},
      {std::nullopt, true, nullptr},
      {"boxes.svg", true, nullptr},
      {std::nullopt, false, "plot needs -o FILE.svg|FILE.png or --terminal"},
      {"boxes.pdf", false, "-o boxes.pdf: the picture is a .svg or .png file"},
      {".svg", false, "-o .svg: the picture is a .svg or .png file"},
      {"boxes.SVG", true, "-o boxes.SVG: the picture is a .svg or .png file"},
  };
  for (const Case& c : cases) {
    PlotRequest request;
    request.output = c.output;
    request.terminal = c.terminal;
    std::string refusal;
    try {
      check_plot_request(request);
    } catch (const StudyError& error) {
      refusal = error.what();
    }
    EXPECT_EQ(refusal, c.refusal ? c.refusal : "") << c.output.value_or("(none)");
  }
}

TEST(PlotScript, ManyPanelsTakePagesOfAtMostThirty) {
  EXPECT_EQ(picture_files("a.svg", 30), std::vector<std::string>{"a.svg"});
  EXPECT_EQ(picture_files("a.svg", 61),
            (std::vector<std::string>{"a-1.svg", "a-2.svg", "a-3.svg"}));
  EXPECT_EQ(picture_files("d.x/pic", 31), (std::vector<std::string>{"d.x/pic-1", "d.x/pic-2"}));
  const std::vector<PanelData> panels(3000, PanelData{"c", {{1, 2, 3}}});
  PlotRequest request;
  request.output = "p.png";
  const std::string script = gnuplot_script({"mean"}, panels, request);
  std::size_t pages = 0;
  for (auto at = script.find("set terminal pngcairo size "); at != std::string::npos;
       at = script.find("set terminal pngcairo size ", at + 1)) {
    ++pages;
    int width = 0;
    int height = 0;
    std::sscanf(script.c_str() + at, "set terminal pngcairo size %d,%d", &width, &height);
    EXPECT_LE(width, 2520);
    EXPECT_LE(height, 1700);
  }
  EXPECT_EQ(pages, 100u);
  EXPECT_NE(script.find("set output 'p-100.png'"), std::string::npos);
}

}  // namespace
}  // namespace wb::study
