// What `wbstudy grid` reads from its command line and what it says when
// done.

#include "study/grid_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "study/study_error.h"
#include "study/study_folder.h"

namespace wb::study {
namespace {

// Turns command-line arguments into a grid request and a planned study into the closing message,
// and compares both with exact expectations. The first test writes real template files to a
// scratch folder, because read_grid_input opens them, and then asks for a path that does not
// exist. The second fills studies in memory with just an edition, counts and a stream kind, which
// is enough for grid_outcome to word its sentence.
TEST(GridCommand, ArgumentsAreTemplatesOrFactorsInTheirOrder) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("wbstudy-grid-command-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = "# labels: mean\n2\n{N}\n";
  write_text_file(dir / "t.txt", text);
  // The '=' in this name must not turn the argument into a factor: what stands before it is a path
  // with separators, which is no placeholder name.
  write_text_file(dir / "u=v.txt", text);
  GridCommand command;
  command.arguments = {(dir / "t.txt").string(), "N=10,40", (dir / "u=v.txt").string(), "dist=3"};
  command.exclusions = {"N=10,dist=3"};
  command.draws = 5000;
  command.same_seed = true;
  const GridInput input = read_grid_input(command);
  ASSERT_EQ(input.templates.size(), 2u);
  EXPECT_EQ(input.templates[0].text, text);
  ASSERT_EQ(input.request.factors.size(), 2u);
  EXPECT_EQ(input.request.factors[1].names, std::vector<std::string>{"dist"});
  EXPECT_EQ(input.request.exclusions.size(), 1u);
  EXPECT_EQ(input.request.draws, 5000u);
  EXPECT_TRUE(input.request.same_seed);

  command.arguments = {(dir / "missing.txt").string()};
  try {
    read_grid_input(command);
    // Reached only when nothing was thrown; without it a template that was silently accepted would
    // pass the test.
    ADD_FAILURE() << "a missing template was read";
  } catch (const StudyError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot read the template " + command.arguments[0]);
  }
  std::filesystem::remove_all(dir);
}

TEST(GridCommand, TheOutcomeSaysWhatWasPlanned) {
  struct Case {
    StudyEdition edition;
    std::size_t conditions, streams;
    bool same_seed, no_registry;
    const char* text;
    // Last and defaulted, so rows about seeds and clocks can leave it out. The ROVAK rows keep
    // this default and still expect "clocks", while the philox_key row overrides the edition's
    // wording.
    StreamKind kind = StreamKind::rovin_seed;
  };
  // Zero streams drop everything after the semicolon, a count of 1 takes the singular, and
  // no_registry drops the claim about registered studies.
  const Case cases[] = {
      {StudyEdition::unplanned, 1, 0, false, false, "wrote 1 condition to s (conditions.csv)"},
      {StudyEdition::rovin, 4, 4, false, false,
       "wrote 4 conditions to s (conditions.csv); 4 streams of ROVIN seed answers that share no "
       "uniform with each other or a registered study's"},
      {StudyEdition::rovak, 2, 1, true, false,
       "wrote 2 conditions to s (conditions.csv); 1 stream of ROVAK clocks, one for every "
       "condition"},
      {StudyEdition::rovak, 2, 2, false, true,
       "wrote 2 conditions to s (conditions.csv); 2 streams of ROVAK clocks that share no "
       "uniform"},
      {StudyEdition::rovin, 3, 3, false, false,
       "wrote 3 conditions to s (conditions.csv); 3 streams of long stream keys that share no "
       "uniform with each other or a registered study's",
       StreamKind::philox_key},
  };
  for (const Case& c : cases) {
    Study study;
    study.dir = "s";
    study.edition = c.edition;
    study.conditions.resize(c.conditions);
    study.streams.resize(c.streams);
    for (PlannedStream& stream : study.streams) stream.kind = c.kind;
    GridCommand command;
    command.same_seed = c.same_seed;
    command.no_registry = c.no_registry;
    EXPECT_EQ(grid_outcome(study, command), c.text);
  }
  EXPECT_EQ(clock_progress_text(400, 3, 30, 2),
            "planning ROVAK clocks: 3 of 30 found, 400 of the day's seconds tried, 2 s");
}

}  // namespace
}  // namespace wb::study
