// What a condition's run records: SHA-256 of its files, the run's facts,
// the study's commands.

#include "study/run_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "study/build_info.h"
#include "study/study_error.h"
#include "study/study_folder.h"
#include "tests/study/temporary_folder.h"

namespace wb::study {
namespace {

// FIPS 180-2's examples and the empty message.
TEST(Sha256, KnownDigests) {
  // The lengths try the padding: 56 bytes leave no room for the end mark and the eight length
  // bytes in one 64-byte block, so a second is needed, and 1,000,000 bytes are exactly 15,625
  // blocks, so the padding stands in one of its own.
  const struct {
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // A failure prints the length, since one message is a million characters long.
  for (const auto& c : cases) EXPECT_EQ(text_sha256(c.bytes), c.digest) << c.bytes.size();
}

TEST(CommandText, QuotesOnlyWhereAShellMust) {
  // An empty argument becomes '' so that it is not lost. A single quote closes the quoting, is
  // escaped and opens it again. Control characters are written as hex escapes, which keeps a
  // command on one line.
  const struct {
    std::vector<std::string> argv;
    const char* text;
  } cases[] = {
      {{"wbstudy", "grid", "t.txt", "N=10,40", "-o", "out/dir"},
       "wbstudy grid t.txt N=10,40 -o out/dir"},
      {{"wbstudy", "summary", "s", "--test", "t={tq}"}, "wbstudy summary s --test 't={tq}'"},
      {{"a b", "it's", ""}, "'a b' 'it'\\''s' ''"},
      {{"two\nlines", "tab\there"}, "$'two\\x0alines' $'tab\\x09here'"},
      {{"$HOME", "a;b", "x*"}, "'$HOME' 'a;b' 'x*'"},
  };
  for (const auto& c : cases) EXPECT_EQ(command_text(c.argv), c.text);
}

TEST(Checksums, ReadBackWhatTheyWriteAndRefuseAnythingElse) {
  // The separator is two blanks, so the second name checks that a line is split after the digest
  // and not at a later pair of blanks.
  const std::vector<FileChecksum> files{{"results.txt", std::string(64, 'a')},
                                        {"name with  two blanks", std::string(64, '0')}};
  EXPECT_EQ(parse_checksums(checksums_text(files), "s"), files);
  // In turn: a digest too short, letters that are no hex digits, one blank where two belong, and a
  // missing name.
  for (const char* bad : {"abc  results.txt\n",
                          "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ  f\n",
                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa f\n",
                          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa  \n"}) {
    EXPECT_THROW(parse_checksums(bad, "c001/sha256sums.txt"), StudyError) << bad;
  }
}

TEST(BuildInfo, NamesTheVersionAndTheCommit) {
  EXPECT_EQ(workbench_version(), WORKBENCH_VERSION);
  const std::string build = wbstudy_build();
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(build.rfind(std::string(WORKBENCH_VERSION) + ", ", 0), 0u) << build;
  // The commit may be empty; then only the version is checked.
  if (!build_commit().empty()) {
    EXPECT_EQ(build_commit().size(), 40u);
    EXPECT_NE(build.find("commit " + std::string(build_commit())), std::string::npos);
  }
}

class RunRecordTest : public TemporaryFolderTest {
 protected:
};

TEST_F(RunRecordTest, RecordsEveryFileOfTheFolderButLinksFoldersAndItself) {
  write_text_file(dir_ / "answers.txt", "2\n");
  write_text_file(dir_ / "results.txt", "abc");
  std::filesystem::create_directory(dir_ / "sub");
  std::filesystem::create_symlink(dir_ / "results.txt", dir_ / "link.txt");
  // The program lies in the folder, so its digest appears in the file list and in the run record.
  // An empty file will do, as only its path and bytes matter here.
  const auto program = dir_ / "program";
  write_text_file(program, "");
  // Before a run is recorded, both readers return an empty optional and do not throw.
  EXPECT_FALSE(read_checksums(dir_));
  EXPECT_FALSE(read_run_record(dir_));
  record_condition_run(
      dir_, {{"WORKBENCH_DRAWS=/a b/draws.txt"}, {program.string(), "--clock", "12:00:00"}},
      std::chrono::system_clock::now());
  const auto files = read_checksums(dir_);
  ASSERT_TRUE(files);
  // The comparison is ordered: the list is by name, although program was written after
  // results.txt.
  EXPECT_EQ(*files, (std::vector<FileChecksum>{
                        {"answers.txt", text_sha256("2\n")},
                        {"program", text_sha256("")},
                        {"results.txt", text_sha256("abc")},
                    }));
  const auto run = read_run_record(dir_);
  ASSERT_TRUE(run);
  // The setting is quoted as a whole because of its blank. The program's path is expected bare, so
  // the temporary folder's path must need no quoting.
  EXPECT_EQ(run->command, "'WORKBENCH_DRAWS=/a b/draws.txt' " + program.string() +
                              " --clock 12:00:00 < answers.txt");
  EXPECT_EQ(run->program_sha256, text_sha256(""));
  EXPECT_EQ(run->wbstudy, wbstudy_build());
  EXPECT_EQ(run->started.size(), 20u);  // 2025-01-31T12:00:00Z
  EXPECT_FALSE(run->machine.empty());
  EXPECT_FALSE(run->threads.empty());
}

TEST_F(RunRecordTest, AFileIsNotFollowedThroughALink) {
  write_text_file(dir_ / "real.txt", "x");
  std::filesystem::create_symlink(dir_ / "real.txt", dir_ / "link.txt");
  EXPECT_EQ(file_sha256(dir_ / "real.txt"), text_sha256("x"));
  // The link is refused although its target was just read; a folder and a missing path end in the
  // same error type.
  EXPECT_THROW(file_sha256(dir_ / "link.txt"), StudyError);
  EXPECT_THROW(file_sha256(dir_), StudyError);
  EXPECT_THROW(file_sha256(dir_ / "missing"), StudyError);
}

TEST_F(RunRecordTest, CommandsAreAppendedWithTheirTimeAndFolder) {
  log_command(dir_, {"wbstudy", "grid", "t.txt", "-o", "s"});
  log_command(dir_, {"wbstudy", "run", "s"});
  const auto text = read_text_file(dir_ / kCommandsFile);
  ASSERT_TRUE(text);
  // The pattern runs on into the next entry's "# ", which shows that the second call appended and
  // did not overwrite.
  EXPECT_NE(text->find(" && wbstudy grid t.txt -o s\n# "), std::string::npos) << *text;
  EXPECT_NE(text->find(" && wbstudy run s\n"), std::string::npos) << *text;
  EXPECT_EQ(text->rfind("# ", 0), 0u);
}

}  // namespace
}  // namespace wb::study
