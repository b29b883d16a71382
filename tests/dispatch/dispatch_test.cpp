// Starting programs without a shell, quoting for the one script that has
// one, the Slurm job array's script and the marker of a running condition.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dispatch/process.h"
#include "dispatch/running_marker.h"
#include "dispatch/slurm.h"
#include "study/quoting.h"
#include "study/study_error.h"
#include "study/study_folder.h"
#include "study/text.h"
#include "tests/study/temporary_folder.h"

namespace wb::study {
namespace {

// Runs real child processes and compares what they print, write and return with what the dispatch
// and quoting code promises. The fixture adds a helper that runs a script through /bin/sh with the
// temporary folder as its working directory; the aliases further down give that one fixture a
// suite name per subject. The quoting tests send texts through the shell and back, the process
// tests fill in requests directly where they need files, a long input or a failing start, and the
// script and marker tests inspect text and state without starting a child.
class InTemporaryFolder : public TemporaryFolderTest {
 protected:
  // The script is a single argument after -c, so only the child shell parses it. Relative paths in
  // it land in dir_, and the environment entries are NAME=value texts.
  ProcessOutcome shell(const std::string& script, std::vector<std::string> environment = {}) {
    ProcessRequest request;
    request.argv = {"/bin/sh", "-c", script};
    request.cwd = dir_;
    request.environment = std::move(environment);
    request.capture_output = true;
    return run_process(request);
  }
};

// Texts a shell would otherwise run or split; the file PWNED appears if
// one of them runs.
const std::vector<std::string> kHostile = {"",
                                           "plain",
                                           "sp ace",
                                           "it's",
                                           "''",
                                           "'\\''",
                                           "$(touch PWNED)",
                                           "`touch PWNED`",
                                           "\"$(touch PWNED)\"",
                                           "${HOME}",
                                           ";touch PWNED;",
                                           "a\nb\ntouch PWNED",
                                           "-x",
                                           "*",
                                           "x{}y{=system(\"touch PWNED\")=}",
                                           "\\",
                                           "!1",
                                           "a\tb\r",
                                           "~root"};

using ShellQuoted = InTemporaryFolder;

TEST_F(ShellQuoted, EveryTextComesBackAsItWas) {
  for (const std::string& text : kHostile) {
    // printf %s adds no newline, so the output can be compared byte for byte, the empty text and
    // trailing blanks included.
    const ProcessOutcome outcome = shell("printf %s " + shell_quoted(text));
    EXPECT_EQ(outcome.status, 0) << text;
    EXPECT_EQ(outcome.output, text);
    // One word however many blanks it holds.
    EXPECT_EQ(shell("set -- " + shell_quoted(text) + "; printf %s $#").output, "1") << text;
  }
  // The scripts ran in dir_, so a touch that got through in any round of the loop would have left
  // its file here.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "PWNED"));
}

TEST(Visible, ControlCharactersAreShownAsEscapes) {
  EXPECT_EQ(visible("a\nb\tc\rd\x01\x7f"), "a\\nb\\tc\\rd\\x01\\x7f");
  EXPECT_TRUE(has_control_character("a\nb"));
  // The last two bytes are one UTF-8 letter. Both lie above 0x7f and would be negative in a signed
  // char, so a bare "less than a blank" test would wrongly count them as control characters.
  EXPECT_FALSE(has_control_character("a b {} $() 'q' \xc3\xa9"));
}

using Process = InTemporaryFolder;

TEST_F(Process, EnvironmentIsAddedOrReplaced) {
  const ProcessOutcome added =
      shell("printf '%s|%s' \"$WB_ONE\" \"$HOME\"", {"WB_ONE=a b", "HOME=/x"});
  EXPECT_EQ(added.output, "a b|/x");
  // With no entries given, the child sees this process's own HOME; an unset one expands to
  // nothing.
  EXPECT_EQ(shell("printf %s \"$HOME\"").output, std::getenv("HOME") ? std::getenv("HOME") : "");
}

TEST_F(Process, OutputAndErrorsAreKeptApartAndTheStatusIsTheProgramsOrTheSignals) {
  const ProcessOutcome outcome = shell("echo out; echo err >&2; exit 3");
  EXPECT_EQ(outcome.output, "out\n");
  EXPECT_EQ(outcome.errors, "err\n");
  EXPECT_EQ(outcome.status, 3);
  // $$ is the shell's own pid, so the shell itself dies of SIGTERM, and the status is 128 plus the
  // signal number: 143.
  EXPECT_EQ(shell("kill -TERM $$").status, 128 + 15);
}

TEST_F(Process, ALongInputAndALongOutputAtOnceDoNotWaitOnEachOther) {
  ProcessRequest request;
  request.argv = {"cat"};
  request.search_path = true;
  // 3 MiB is far more than a pipe holds. If the input were written in full before any output was
  // read, cat would block on its full output and this process on cat's full input, for good.
  request.stdin_text = std::string(3 << 20, 'x');
  request.capture_output = true;
  const ProcessOutcome outcome = run_process(request);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output.size(), std::size_t{3} << 20);
}

TEST_F(Process, AProgramThatCannotStartSaysWhy) {
  ProcessRequest missing;
  missing.argv = {(dir_ / "no-such-program").string()};
  EXPECT_EQ(run_process(missing).start_error, ENOENT);
  ProcessRequest nowhere;
  nowhere.argv = {"/bin/true"};
  nowhere.cwd = dir_ / "no-such-folder";
  // The program exists here; the error comes from the working directory, and the caller gets the
  // same ENOENT for either cause.
  EXPECT_EQ(run_process(nowhere).start_error, ENOENT);
  int error = 0;
  // start_process reports the failure by a negative result and puts the errno in its second
  // argument.
  EXPECT_LT(start_process(missing, error), 0);
  EXPECT_EQ(error, ENOENT);
}

TEST_F(Process, FilesAreTheProgramsStandardStreams) {
  write_text_file(dir_ / "in.txt", "answers\n");
  ProcessRequest request;
  request.argv = {"/bin/sh", "-c", "cat; echo said >&2"};
  request.cwd = dir_;
  request.stdin_file = dir_ / "in.txt";
  request.stdout_file = dir_ / "out.txt";
  request.stderr_file = dir_ / "err.txt";
  EXPECT_EQ(run_process(request).status, 0);
  EXPECT_EQ(read_text_file(dir_ / "out.txt"), "answers\n");
  EXPECT_EQ(read_text_file(dir_ / "err.txt"), "said\n");
}

TEST(TaskRanges, ConsecutiveTasksJoinInRanges) {
  struct Case {
    std::vector<std::size_t> tasks;
    const char* ranges;
  };
  // No tasks give an empty text, a lone task stands without a dash, and two neighbours already
  // form a range, as 7 and 8 do in "7-8".
  const Case cases[] = {
      {{}, ""}, {{4}, "4"}, {{1, 2, 3, 4}, "1-4"}, {{1, 2, 3, 5, 7, 8, 10}, "1-3,5,7-8,10"}};
  for (const Case& c : cases) EXPECT_EQ(task_ranges(c.tasks), c.ranges);
}

using BatchScript = InTemporaryFolder;

TEST_F(BatchScript, PathsAreQuotedWordsAndOptionsOnlyWhatTheirSyntaxNeeds) {
  Study study;
  study.dir = dir_ / "it's {} $(x)";
  study.conditions = {{"c001", {}}, {"c002", {}}, {"c003", {}}};
  const std::string script = sbatch_script(study, "/opt/p q/rovin", {"debug", "1-00:00:00", 2});
  // Three conditions become tasks 1 to 3, counted from 1; the 2 in the options follows the percent
  // sign, where Slurm reads how many tasks may run at once.
  EXPECT_NE(script.find("#SBATCH --array=1-3%2\n"), std::string::npos) << script;
  EXPECT_NE(script.find("#SBATCH --partition=debug\n"), std::string::npos) << script;
  EXPECT_NE(script.find("#SBATCH --time=1-00:00:00\n"), std::string::npos) << script;
  // The folder's name holds a quote, a blank, braces and a command substitution, so it must appear
  // after "--" exactly as shell_quoted writes it.
  EXPECT_NE(script.find(" -- " + shell_quoted(study.dir.string()) + " "), std::string::npos)
      << script;
  EXPECT_NE(script.find("--program '/opt/p q/rovin'"), std::string::npos) << script;
  EXPECT_NO_THROW(sbatch_script(study, "/bin/rovin", {std::nullopt, "UNLIMITED", std::nullopt}));

  // A newline would end the #SBATCH line and turn the rest of the value into a line of its own, as
  // in the fourth case, which would add a --wrap option.
  const std::vector<SlurmOptions> refused = {{"a b", std::nullopt, std::nullopt},
                                             {"-x", std::nullopt, std::nullopt},
                                             {"a\n#SBATCH", std::nullopt, std::nullopt},
                                             {std::nullopt, "5\n#SBATCH --wrap=x", std::nullopt},
                                             {std::nullopt, "5 min", std::nullopt}};
  for (const SlurmOptions& options : refused) {
    EXPECT_THROW(sbatch_script(study, "/bin/rovin", options), StudyError)
        << options.partition.value_or("") << options.time_limit.value_or("");
  }
  study.dir = dir_ / "new\nline";
  try {
    sbatch_script(study, "/bin/rovin", {});
    ADD_FAILURE() << "a folder with a newline went into a batch script";
  } catch (const StudyError& error) {
    // The message shows the newline as a backslash and an n, so the report itself stays on one
    // line.
    EXPECT_NE(std::string(error.what()).find("new\\nline' holds a newline"), std::string::npos)
        << error.what();
  }
}

using Marker = InTemporaryFolder;

TEST_F(Marker, ARunIsAliveWhileItsProcessIsAndElsewhereOnAnotherHost) {
  write_running_marker(dir_);
  auto marker = read_running_marker(dir_);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->pid, static_cast<long>(getpid()));
  // The marker holds this test's own pid, which is certainly running during the check.
  EXPECT_EQ(liveness(*marker), Liveness::alive);
  EXPECT_NE(describe_marker(*marker).find("(wbstudy pid " + std::to_string(getpid()) + ") since "),
            std::string::npos);
  RunningMarker reused = *marker;
  // A pid can be given out again after its process ends, so the start time must match as well
  // before a run counts as alive.
  reused.start_ticks = "1";  // the same pid, another process
  EXPECT_EQ(liveness(reused), Liveness::gone);
  RunningMarker far = *marker;
  // The pid is still that of a live process here, yet the answer is elsewhere: a pid says nothing
  // about another host's processes, so the host outweighs it.
  far.host = "another-host";
  EXPECT_EQ(liveness(far), Liveness::elsewhere);
  remove_running_marker(dir_);
  EXPECT_FALSE(read_running_marker(dir_));
}

}  // namespace
}  // namespace wb::study
