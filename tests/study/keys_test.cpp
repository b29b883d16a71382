// The long stream in studies: the directives, the keys planned for the
// conditions (against a real registry in a scratch folder), keys that are
// shared, and the draws check, which a key's stream never fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "study/draws_check.h"
#include "study/grid.h"
#include "study/registry.h"
#include "study/stream_planner.h"
#include "study/study_error.h"
#include "study/study_template.h"
#include "tests/study/grid_helpers.h"
#include "tests/study/temporary_folder.h"

namespace wb::study {
namespace {

// Covers studies whose conditions are told apart by a key of the long stream instead of by a seed
// or clock. Template tests check the generator and key directives, grid tests the keys given to
// conditions, and registry tests plan several studies in turn against one registry, where the
// order of calls decides which keys are free. The last tests call first_shared and plan_streams
// directly with hand-made streams. Throughout, a key belongs to a whole condition with all its
// passes and carries no planned length.
constexpr const char* kKeyTemplate = "# labels: mean\n# generator: philox\n# key: {key}\n"
                                     "2\n{seed}\n{N}\n50\n3\nn\n1\n1\nn\n";

// The result of value() is dereferenced unchecked, so this is for studies whose conditions have a
// value under "key".
std::vector<std::string> keys_of(const Study& study) {
  std::vector<std::string> keys;
  for (const Condition& condition : study.conditions)
    keys.push_back(*study.value(condition, "key"));
  return keys;
}

TEST(LongStreamTemplate, ReadsTheGeneratorAndTheKey) {
  const StudyTemplate t = parse_template(kKeyTemplate, "t.txt");
  EXPECT_TRUE(t.long_stream);
  EXPECT_TRUE(t.plans_key());
  EXPECT_EQ(t.edition(), StudyEdition::rovin);  // {seed} still says the edition
  // This is 2^64 - 1, the largest key accepted; the refusals below try the next number up. A
  // number in the directive leaves nothing to plan, so plans_key() is false.
  const StudyTemplate fixed =
      parse_template("# labels: a\n# generator: philox\n# key: 18446744073709551615\n", "t.txt");
  EXPECT_FALSE(fixed.plans_key());
  EXPECT_EQ(fixed.key_text(), "18446744073709551615");
  // Without a key directive the programs' default, key 0.
  EXPECT_EQ(parse_template("# labels: a\n# generator: philox\n", "t.txt").key_text(), "0");
}

TEST(LongStreamTemplate, RefusesWhatTheProgramsWouldNotTake) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The rows cover other generators, a key without the generator line, numbers outside the range,
  // and {key} or {clock} in the wrong place. Repeating a directive is refused even when both lines
  // say the same, as with the generator.
  const Case cases[] = {
      {"# labels: a\n# generator: mt19937\n", "'# generator: philox' draws from the long stream"},
      {"# labels: a\n# generator: {g}\n", "is not one a study can choose"},
      {"# labels: a\n# key: {key}\n", "add the line '# generator: philox'"},
      {"# labels: a\n# generator: philox\n# key: -1\n", "is not a whole number from 0 to"},
      {"# labels: a\n# generator: philox\n# key: 18446744073709551616\n", "is not a whole number"},
      {"# labels: a\n# generator: philox\n# key: {key}0\n", "the whole directive"},
      {"# labels: a\n# generator: philox\n2\n{key}\n", "{key} is not an answer"},
      {"# labels: a\n# generator: philox\n# clock: {key}\n", "write it as '# key: {key}'"},
      {"# labels: a\n# generator: philox\n# key: {clock}\n", "write it as '# clock: {clock}'"},
      {"# labels: a\n# generator: philox\n# generator: philox\n", "a second '# generator:'"},
      {"# labels: a\n# generator: philox\n# key: 1\n# key: 2\n", "a second '# key:'"},
  };
  for (const Case& c : cases) {
    const std::string message = refusal([&] { parse_template(c.text, "t.txt"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
  }
}

TEST(LongStreamGrid, EachConditionItsOwnKeyAndNoSeedOrClockPlanned) {
  const GridPlan plan =
      plan_grid({grid_template(kKeyTemplate)}, request_of({"N=10,20,1000000"}), "dir");
  const Study& study = plan.study;
  EXPECT_EQ(study.columns, (std::vector<std::string>{"N", "key"}));
  // Planned keys count up from 1, so none of them is key 0, which a template without a key
  // directive would use.
  EXPECT_EQ(keys_of(study), (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_EQ(study.streams.size(), 3u);
  // A key is every pass's and has no planned stretch: N = 10^6, M = 50 fits.
  EXPECT_EQ(study.streams[2],
            (PlannedStream{"c003", kEveryPass, StreamKind::philox_key, "3", 0, 0}));
  // The program still asks for a seed, so {seed} is filled with 0. The seed has no effect worth
  // recording here and gets no column; the directive lines are not answers and drop out.
  EXPECT_EQ(plan.answers[1], "2\n0\n20\n50\n3\nn\n1\n1\nn\n");
  EXPECT_EQ(study.edition, StudyEdition::rovin);
  EXPECT_EQ(planned_streams_text(study), "long stream keys");

  // Poisson draws what its values ask, and no --draws is needed for it.
  const GridPlan poisson = plan_grid(
      {grid_template("# labels: a\n# generator: philox\n# key: {key}\n2\n{seed}\n10\n{M}\n17\n"
                     "4\nn\n1\n1\nn\n")},
      request_of({"M=10,20"}), "dir");
  EXPECT_EQ(keys_of(poisson.study), (std::vector<std::string>{"1", "2"}));
  // A key's stream has length 0 in the plan, which stands for no stated length and not for a pass
  // without draws.
  EXPECT_EQ(poisson.study.streams[1].draws, 0u);

  // ROVAK: the clock seeds nothing, so a planned one is one fixed reading.
  const GridPlan rovak =
      plan_grid({grid_template("# labels: a\n# clock: {clock}\n# generator: philox\n# key: {key}\n"
                               "2\n{N}\n20000000\n3\nn\n1\n1\nn\n")},
                request_of({"N=1000,2000"}), "dir");
  EXPECT_EQ(rovak.study.columns, (std::vector<std::string>{"N", "clock", "key"}));
  // The second condition shows the same 12:00:00 a first one would get, while its key is its own:
  // the key alone keeps the streams apart. At N=2000 the run would draw 2000 x 20000000 x 2
  // uniforms.
  EXPECT_EQ(rovak.study.conditions[1].values, (std::vector<std::string>{"2000", "12:00:00", "2"}));
  EXPECT_EQ(rovak.study.edition, StudyEdition::rovak);

  // With --same-seed every condition draws under one key.
  GridRequest same = request_of({"N=10,20"});
  // Without this the two conditions would get keys 1 and 2.
  same.same_seed = true;
  EXPECT_EQ(keys_of(plan_grid({grid_template(kKeyTemplate)}, same, "dir").study),
            (std::vector<std::string>{"1", "1"}));
}

// Keys that the template or a factor fixes are checked like planned ones: two conditions on one
// key would draw the same uniforms, so the grid is refused unless a shared seed was asked for.
TEST(LongStreamGrid, RefusesKeysTheConditionsShareAndTemplatesThatDisagree) {
  const GridTemplate no_key = grid_template("# labels: mean\n# generator: philox\n2\n{seed}\n{N}\n"
                                            "50\n3\nn\n1\n1\nn\n");
  const GridTemplate own_key = grid_template(
      "# labels: mean\n# generator: philox\n# key: {k}\n2\n{seed}\n{N}\n50\n3\nn\n1\n1\nn\n");
  const GridTemplate edition_own =
      grid_template("# labels: mean\n2\n{seed}\n{N}\n50\n3\nn\n1\n1\nn\n", "own.txt");
  struct Case {
    std::vector<const GridTemplate*> templates;
    std::vector<std::string> factors;
    const char* message;
  };
  // Without a key directive both conditions fall on key 0. Keys are compared as numbers, so 7 and
  // 007 are the same key although their texts differ.
  const Case cases[] = {
      {{&no_key}, {"N=10,20"}, "long stream's key 0"},
      {{&own_key}, {"N=10,20", "k=7,007"}, "long stream's key 7"},
      {{&own_key}, {"N=10", "k=x"}, "c001 (N=10, k=x): 'x' is not a long stream key"},
      {{&no_key, &edition_own}, {"N=10"}, "the templates of one study agree on '# generator:'"},
  };
  for (const Case& c : cases) {
    std::vector<GridTemplate> templates;
    for (const GridTemplate* t : c.templates) templates.push_back(*t);
    const std::string message =
        refusal([&] { plan_grid(templates, request_of(c.factors), "dir"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " / got: " << message;
  }
  // Linking k to N gives each sample size a key of its own. Crossing the two factors instead would
  // use key 7 for both N=10 and N=20.
  EXPECT_EQ(keys_of(plan_grid({own_key}, request_of({"N:k=10:7,20:8"}), "dir").study),
            (std::vector<std::string>{"7", "8"}));
}

// Each call of grid() plans a further study in the test's scratch folder against the same
// registry, so earlier calls determine which keys a later one gets.
class KeyRegistryTest : public TemporaryFolderTest {
 protected:
  // The keys of a new study of `conditions` conditions, planned against the
  // registry (none: --no-registry).
  std::vector<std::string> grid(const std::string& name, int conditions, bool registered = true,
                                const char* text = kKeyTemplate) {
    std::string values = "N=";
    // Three conditions give "N=10,20,30". At least one is needed, since an empty value list is
    // refused.
    for (int i = 1; i <= conditions; ++i) values += (i > 1 ? "," : "") + std::to_string(10 * i);
    std::optional<std::filesystem::path> registry;
    // Left empty, the optional tells grid_study to plan without a registry.
    if (registered) registry = dir_ / "state" / "wbstudy";
    return keys_of(
        grid_study({grid_template(text)}, request_of({values}), dir_ / name, registry).study);
  }
  void release(const std::string& name) {
    Registry registry(dir_ / "state" / "wbstudy", Registry::Access::change);
    // Registered folders are compared as text, so the path has to be absolute and normalized to
    // match.
    const std::string path = std::filesystem::absolute(dir_ / name).lexically_normal().string();
    for (const RegisteredStudy& study : registry.studies()) {
      if (study.dir == path) registry.remove(study.id);
    }
  }
};

TEST_F(KeyRegistryTest, KeysPlanAfterTheKeysRegisteredStudiesHold) {
  using Keys = std::vector<std::string>;
  EXPECT_EQ(grid("fresh", 3), (Keys{"1", "2", "3"})) << "a fresh registry";
  EXPECT_EQ(grid("second", 2), (Keys{"4", "5"})) << "keys another study holds";
  release("fresh");
  // Releasing "fresh" frees 1 to 3, while "second" still holds 4 and 5, so the fourth condition
  // moves on to 6.
  EXPECT_EQ(grid("after-release", 4), (Keys{"1", "2", "3", "6"})) << "a released study's keys";
  // Keys 1 and 2 are held by "after-release" at this point; without the registry the planner does
  // not see that and starts from 1 again.
  EXPECT_EQ(grid("bypass", 2, false), (Keys{"1", "2"})) << "--no-registry";
  // A key the template fixes is refused where a registered study holds it.
  const std::string fixed = "# labels: mean\n# generator: philox\n# key: 5\n2\n0\n{N}\n50\n3\nn\n"
                            "1\n1\nn\n";
  const std::string message = refusal([&] { grid("fixed", 1, true, fixed.c_str()); });
  EXPECT_NE(message.find("second c002 and c001 (N=10) both draw from the long stream's key 5"),
            std::string::npos)
      << message;
  // The refusal comes before the study's folder is created, so a refused grid leaves nothing
  // behind under that name.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "fixed"));
}

// The stream's planned length is 0, yet a record of 30000000000 uniforms is no overdraw, because a
// key's stream has no planned end to pass.
TEST_F(KeyRegistryTest, AKeysStreamIsNeverDrawnBeyond) {
  Study study;
  study.dir = dir_;
  study.conditions = {{"c001", {}}};
  study.streams = {{"c001", kEveryPass, StreamKind::philox_key, "1", 0, 0}};
  std::filesystem::create_directories(dir_ / "c001");
  write_text_file(dir_ / "c001" / kDrawsRecordFile,
                  "pass 1 uniforms 30000000000\npass 2 uniforms 7\n");
  const DrawsVerdict verdict = check_draws(study, study.conditions[0]);
  EXPECT_FALSE(verdict.overdrew) << verdict.message;
  EXPECT_EQ(verdict.message, "");
  // The index is the pass number, so [1] is the first pass and not the 7 of the second. The count
  // is above 2^32 and needs a 64-bit type.
  EXPECT_EQ((*recorded_draws(study, study.conditions[0]))[1], 30000000000u);
}

TEST(LongStreamStreams, SharedKeysAreFoundWhateverTheEditionAndOtherKindsNever) {
  const auto key = [](std::string owner, std::string start, std::string group = "") {
    return HeldStream{owner, group, {"c001", kEveryPass, StreamKind::philox_key, start, 0, 0}};
  };
  // This seed has the same start text "1" as key a below, but its kind differs, so the two are not
  // compared as one stream.
  const HeldStream seed{"s c001 pass 1", "", {"c001", 1, StreamKind::rovin_seed, "1", 0, 1000}};
  EXPECT_FALSE(first_shared({key("a", "1"), key("b", "2"), seed}));
  // Both 9 and 3 occur twice. The pair reported is b and c, whose repeat is complete at the third
  // entry, before d repeats 9.
  const auto shared = first_shared({key("a", "9"), key("b", "3"), key("c", "3"), key("d", "9")});
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->what, "b and c both draw from the long stream's key 3, so every sampling of "
                          "theirs draws the same uniforms");
  // One group (common random numbers) may share; held ones are not checked
  // against each other.
  EXPECT_FALSE(first_shared({key("a", "3", "g"), key("b", "3", "g")}));
  // The 2 marks the first two entries as held already, so their common key 3 is passed over and
  // only c is checked against the others.
  EXPECT_FALSE(first_shared({key("a", "3"), key("b", "3"), key("c", "4")}, 2));
  // A start that is not a number cannot be compared as a key and is refused, even with no second
  // stream present.
  EXPECT_THROW(first_shared({key("a", "x")}), StudyError);
}

TEST(LongStreamStreams, PlannedKeysSkipEveryHeldKey) {
  const auto need = [](std::string condition) {
    return StreamNeed{condition, condition, kEveryPass, StreamKind::philox_key, std::nullopt, 0, 0};
  };
  const auto held = [](std::string start) {
    return HeldStream{"other", "", {"c001", kEveryPass, StreamKind::philox_key, start, 0, 0}};
  };
  // The held keys leave gaps: 2 is free between 1 and 3, and after 4 the next free ones are 5 and
  // 6. The three needs take them in the order they are listed.
  StreamRequest request{
      {need("c001"), need("c002"), need("c003")}, false, {held("1"), held("3"), held("4")}, {}};
  std::vector<std::string> starts;
  for (const PlannedStream& s : plan_streams(request)) starts.push_back(s.start);
  EXPECT_EQ(starts, (std::vector<std::string>{"2", "5", "6"}));
}

}  // namespace
}  // namespace wb::study
