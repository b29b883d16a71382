// How the figures arrange a study's factors: the x factor, the panels or
// the nested loops, linked factors as one.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "study/study_error.h"
#include "studyreport/figures.h"

namespace wb::studyreport {
namespace {

// A study of the factors' columns and each condition's values, every
// factor shown as it is, one statistic with results in every condition.
struct Fixture {
  study::Study study;
  summary::Summary summary;
  Fixture(std::vector<std::string> columns, std::vector<std::vector<std::string>> conditions) {
    study.columns = std::move(columns);
    study.labels = {"mean"};
    for (std::size_t i = 0; i < study.columns.size(); ++i) summary.shown.columns.push_back(i);
    for (std::size_t c = 0; c < conditions.size(); ++c) {
      study.conditions.push_back({study::condition_id(c + 1, conditions.size()), conditions[c]});
      summary.shown.values.push_back(conditions[c]);
      summary.statistics.push_back({c, 0, {}});
    }
  }
  FactorLayout layout(const std::optional<std::string>& against = std::nullopt) const {
    return factor_layout(study, summary, against);
  }
};

std::vector<std::string> names(const std::vector<PlotFactor>& factors) {
  std::vector<std::string> found;
  for (const PlotFactor& f : factors) found.push_back(f.name);
  return found;
}

TEST(FactorLayout, NAgainstTheOtherFactorWhoseValuesAreNotNumbers) {
  const Fixture f({"dist", "N"}, {{"3", "10"}, {"3", "40"}, {"8", "10"}, {"8", "40"}});
  const FactorLayout layout = f.layout();
  ASSERT_TRUE(layout.x);
  EXPECT_EQ(layout.x->name, "N");
  EXPECT_EQ(layout.x->numbers, (std::vector<double>{10, 40}));
  EXPECT_EQ(names(layout.others), (std::vector<std::string>{"dist"}));
  EXPECT_EQ(layout.conditions, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(FactorLayout, LinkedFactorsAreOneAndTheXFactorIsTheInnermostLoop) {
  const Fixture f({"template", "N", "t", "k"}, {{"g", "10", "2.262", ""},
                                                {"g", "20", "2.093", ""},
                                                {"c", "10", "2.262", "3"},
                                                {"c", "20", "2.093", "3"},
                                                {"c", "10", "2.262", "10"},
                                                {"c", "20", "2.093", "10"}});
  const FactorLayout layout = f.layout();
  ASSERT_TRUE(layout.x);
  EXPECT_EQ(layout.x->name, "N:t");
  EXPECT_EQ(layout.x->levels, (std::vector<std::string>{"10:2.262", "20:2.093"}));
  EXPECT_EQ(names(layout.others), (std::vector<std::string>{"template", "k"}));
  EXPECT_EQ(layout.linked, (std::vector<std::pair<std::string, std::string>>{{"N", "t"}}));
  // The nested order: template, then k, then N.
  EXPECT_EQ(layout.conditions, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(f.layout("t").x->name, "N:t");
  EXPECT_EQ(f.layout("k").x->name, "k");
}

TEST(FactorLayout, ChosenFactorsAndNone) {
  const Fixture f({"rep", "note"}, {{"1", "a"}, {"2", "a"}});
  EXPECT_EQ(f.layout().x->name, "rep");         // the first whose values are numbers
  EXPECT_EQ(f.layout("note").x->name, "note");  // one level, chosen anyway
  EXPECT_THROW(f.layout("mu"), study::StudyError);
  const Fixture none({}, {{}, {}});
  EXPECT_FALSE(none.layout().x);
  EXPECT_TRUE(none.layout().others.empty());
}

}  // namespace
}  // namespace wb::studyreport
