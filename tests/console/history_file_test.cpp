// The history file: its place, the folders and files it refuses, the last
// lines read from a file's end, and two programs appending to one file.

#include "terminal/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/console/console_fixture.h"

namespace wb {
namespace {

// A row gives the three environment values, null meaning unset. histfile wins when it holds a
// path, and an empty histfile switches the history off even with the other two set. Otherwise an
// absolute state_home is the base; null, empty or relative falls back to home plus /.local/state.
// With neither a usable state_home nor a home there is no history.
TEST(HistoryPlace, FromTheEnvironment) {
  struct Case {
    const char* histfile;
    const char* state_home;
    const char* home;
    bool enabled;
    const char* path;
    const char* state_directory;
  };
  const Case cases[] = {
      {nullptr, "/s", "/h", true, "/s/rovak/history", "/s"},
      {nullptr, nullptr, "/h", true, "/h/.local/state/rovak/history", "/h/.local/state"},
      {nullptr, "", "/h", true, "/h/.local/state/rovak/history", "/h/.local/state"},
      {nullptr, "relative", "/h", true, "/h/.local/state/rovak/history", "/h/.local/state"},
      {"/tmp/mine", "/s", "/h", true, "/tmp/mine", ""},
      {"", "/s", "/h", false, "", ""},
      {nullptr, nullptr, nullptr, false, "", ""},
  };
  for (const Case& c : cases) {
    HistoryPlace place = history_place("rovak", c.histfile, c.state_home, c.home);
    EXPECT_EQ(place.enabled, c.enabled) << c.path;
    // A disabled place makes no promise here about its path, so the table's "" is not compared.
    if (c.enabled) {
      EXPECT_EQ(place.path, c.path);
    }
    // Filled only when the path was built from state_home or home; a path taken from histfile
    // leaves it empty.
    EXPECT_EQ(place.state_directory, c.state_directory) << c.path;
  }
}

// The comparison is exact: "3 " with its trailing blank differs from "3" and is kept. A null
// previous means there is no earlier answer to repeat.
TEST(HistoryKeeping, NoEmptyAnswerAndNoRepeatOfThePrevious) {
  const std::string previous = "3";
  EXPECT_FALSE(worth_keeping("", nullptr));
  EXPECT_TRUE(worth_keeping("3", nullptr));
  EXPECT_FALSE(worth_keeping("3", &previous));
  EXPECT_TRUE(worth_keeping("3 ", &previous));
}

// Tests name files relative to the working directory, which is the temporary one. here() supplies
// the absolute form for state folders, because history_place passes over a relative state_home.
struct HistoryFiles : testing::InTempDirectory {
  std::string here() const { return directory_.string(); }
  // Stands for a path the user named, so state_directory stays as constructed.
  static HistoryPlace named(const std::string& path) {
    HistoryPlace place;
    place.enabled = true;
    place.path = path;
    return place;
  }
  // The home "/nowhere" would show up in the path if the state folder were not taken.
  HistoryPlace in_state(const std::string& state) const {
    return history_place("rovin", nullptr, (here() + "/" + state).c_str(), "/nowhere");
  }
  // lstat, so that a symbolic link reports itself and not the file it points to.
  static struct stat status(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
  }
  // Takes only lines closed by a line end: "1\n2" gives just "1", so an unfinished last line shows
  // up as a missing one.
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  static std::string numbered(int count, const char* stem) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += stem + std::to_string(i) + "\n";
    return text;
  }
};

TEST_F(HistoryFiles, LastLinesFromTheEnd) {
  // One byte over the limit, against longest, which is exactly at it: the first must be skipped,
  // the second returned.
  const std::string long_line(kLongestHistoryEntry + 1, 'x');
  const std::string longest(kLongestHistoryEntry, 'y');
  struct Case {
    std::string content;
    std::size_t count;
    std::vector<std::string> lines;
    bool more;
  };
  // Empty and over-long lines are dropped without using up the count: "a", an over-long line and
  // "b" still give both short ones. more tells that something before the returned lines was left
  // out, as with four lines and a count of 3. In the last row the z run is longer than two wanted
  // lines can need, so reading stops inside it: "a" is not found, although only one line was, and
  // more is true.
  const Case cases[] = {
      {"", 3, {}, false},
      {"a\n", 3, {"a"}, false},
      {"a\nb", 3, {"a", "b"}, false},  // a last line without its line end
      {"a\n\n\nb\n", 3, {"a", "b"}, false},
      {"a\nb\nc\nd\n", 3, {"b", "c", "d"}, true},
      {"a\nb\nc\n", 3, {"a", "b", "c"}, false},
      {"a\n" + long_line + "\nb\n", 3, {"a", "b"}, false},
      {longest + "\n" + long_line + long_line + "\n", 3, {longest}, false},
      // Past what the wanted lines can take, the beginning is not read.
      {"a\n" + std::string(4 * (kLongestHistoryEntry + 1), 'z') + "\nb\n", 2, {"b"}, true},
  };
  for (const Case& c : cases) {
    write_file("h", c.content);
    const int fd = ::open("h", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::vector<std::string> lines;
    bool more = false;
    EXPECT_EQ(read_last_lines(fd, c.count, lines, more), 0);
    ::close(fd);
    // The contents can be several entries long, so a failure message shows just their first 40
    // bytes.
    EXPECT_EQ(lines, c.lines) << c.content.substr(0, 40);
    EXPECT_EQ(more, c.more) << c.content.substr(0, 40);
  }
}

TEST_F(HistoryFiles, MissingFoldersAre0700AndExistingOnesStay) {
  ASSERT_EQ(::mkdir("state", 0755), 0);
  // Both deep and rovin are missing here, so load has two levels to create below the existing
  // state folder.
  HistoryFile history(history_place("rovin", nullptr, (here() + "/state/deep").c_str(), ""));
  std::vector<std::string> entries;
  // A history file that does not exist yet is no failure: load succeeds with no entries, and
  // append creates the file.
  ASSERT_TRUE(history.load(entries)) << history.problem().reason;
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(status("state").st_mode & 0777, 0755u);
  EXPECT_EQ(status("state/deep").st_mode & 0777, 0700u);
  EXPECT_EQ(status("state/deep/rovin").st_mode & 0777, 0700u);
  ASSERT_TRUE(history.append("3"));
  EXPECT_EQ(status("state/deep/rovin/history").st_mode & 0777, 0600u);
  EXPECT_EQ(read_file("state/deep/rovin/history"), "3\n");
  // A file where a folder should be is a refusal, not a crash.
  write_file("plain", "x");
  HistoryFile below_a_file(in_state("plain"));
  EXPECT_FALSE(below_a_file.load(entries));
  EXPECT_FALSE(below_a_file.usable());
}

// Each case is refused at load: one reason, no entry, nothing written, and
// what the name points to keeps its bytes and its mode.
TEST_F(HistoryFiles, RefusedFilesAndFoldersAreLeftAlone) {
  // Target of the links made below. chmod sets the mode outright, since the umask could narrow the
  // one asked for at creation.
  write_file("sample.dat", "precious\n");
  ::chmod("sample.dat", 0644);
  // Giving a file to another user takes root, so the rows that need it are skipped for anyone
  // else.
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::function<HistoryPlace()> place;
    const char* reason;
    bool needs_root;
  };
  // Modes that grant writing to others are set by chmod, because the umask would strip them from
  // mkdir. The sticky bit of 01777 does not excuse a folder. Where the program folder belongs to
  // another user, the file in it is a link too, yet the expected reason is the owner: the folder
  // is judged before the file.
  const Case cases[] = {
      {"relative link to a file of the working directory", [] { ::symlink("sample.dat", "link"); },
       [] { return named("link"); }, "a symbolic link", false},
      {"default file a link",
       [this] {
         ::mkdir("s", 0700);
         ::mkdir("s/rovin", 0700);
         ::symlink((here() + "/sample.dat").c_str(), "s/rovin/history");
       },
       [this] { return in_state("s"); }, "a symbolic link", false},
      {"FIFO", [] { ::mkfifo("fifo", 0600); }, [] { return named("fifo"); }, "not a regular file",
       false},
      {"directory", [] { ::mkdir("dir", 0700); }, [] { return named("dir"); }, "not a regular file",
       false},
      {"program folder a link",
       [] {
         ::mkdir("s", 0700);
         ::mkdir("elsewhere", 0700);
         ::symlink("../elsewhere", "s/rovin");
       },
       [this] { return in_state("s"); }, "a symbolic link", false},
      {"program folder writable by others",
       [] {
         ::mkdir("s", 0700);
         ::mkdir("s/rovin", 0700);
         ::chmod("s/rovin", 0770);
       },
       [this] { return in_state("s"); }, "writable by others", false},
      {"named file's folder writable by others",
       [] {
         ::mkdir("open", 0700);
         ::chmod("open", 01777);
       },
       [this] { return named(here() + "/open/history"); }, "writable by others", false},
      {"program folder of another user",
       [] {
         ::mkdir("s", 0777);
         ::mkdir("s/rovin", 0700);
         ::symlink("../../sample.dat", "s/rovin/history");
         ::lchown("s/rovin/history", kNobody, kNobody);
         ::chown("s/rovin", kNobody, kNobody);
       },
       [this] { return in_state("s"); }, "owned by another user", true},
      {"file of another user",
       [] {
         // A readable line, so that entries would not be empty if the file were loaded in spite of
         // its owner.
         write_file("theirs", "x\n");
         ::chown("theirs", kNobody, kNobody);
       },
       [] { return named("theirs"); }, "owned by another user", true},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !root) continue;
    // Several rows build their own "s", and the setups ignore errors, so a leftover would spoil
    // the next row. remove_all deletes links themselves and does not follow them, which leaves
    // sample.dat in place.
    std::filesystem::remove_all("s");
    c.setup();
    HistoryFile history(c.place());
    std::vector<std::string> entries;
    EXPECT_FALSE(history.load(entries)) << c.what;
    EXPECT_EQ(history.problem().reason, c.reason) << c.what;
    EXPECT_TRUE(entries.empty()) << c.what;
    EXPECT_FALSE(history.usable()) << c.what;
    // Writing or changing the mode through a link would show up here, on the target.
    EXPECT_EQ(read_file("sample.dat"), "precious\n") << c.what;
    EXPECT_EQ(status("sample.dat").st_mode & 0777, 0644u) << c.what;
  }
}

TEST_F(HistoryFiles, AppendsAndRewritesOnlyToTrim) {
  // Fewer than kHistoryEntries: appended in place, a cut last line ended.
  write_file("h", "1\n2");
  // The inode number tells an append in place, which keeps it, from a new file put under the same
  // name.
  const ino_t first = status("h").st_ino;
  HistoryFile history(named("h"));
  std::vector<std::string> entries;
  ASSERT_TRUE(history.load(entries));
  EXPECT_EQ(entries, (std::vector<std::string>{"1", "2"}));
  ASSERT_TRUE(history.append("3"));
  // The file ended in "2" without a line end, so append has to close that line first; otherwise
  // the last line would read "23".
  EXPECT_EQ(read_file("h"), "1\n2\n3\n");
  EXPECT_EQ(status("h").st_ino, first);
  // At kHistoryEntries the oldest goes, through a new file under the name.
  write_file("h", numbered(kHistoryEntries, "old "));
  // The same object goes on after the file changed beneath it: it loaded two entries, yet trimming
  // has to follow what the file holds now.
  ASSERT_TRUE(history.append("new"));
  const std::vector<std::string> kept = lines_of(read_file("h"));
  ASSERT_EQ(kept.size(), static_cast<std::size_t>(kHistoryEntries));
  // One answer more than fits: "old 1" goes, "old 2" becomes the first.
  EXPECT_EQ(kept.front(), "old 2");
  EXPECT_EQ(kept.back(), "new");
  EXPECT_NE(status("h").st_ino, first);
  EXPECT_EQ(status("h").st_mode & 0777, 0600u);
  // No temporary file stays behind.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++files;
  EXPECT_EQ(files, 1u);
}

// A history of 3 GB (sparse) with answers at its end: only the end is read,
// and the first answer kept makes it the last entries.
TEST_F(HistoryFiles, HugeFileReadsOnlyItsEnd) {
  const int fd = ::open("h", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  constexpr off_t kSize = 3LL << 30;
  // Extending by ftruncate leaves a hole that reads as zero bytes, one enormous line without a
  // line end.
  ASSERT_EQ(::ftruncate(fd, kSize), 0);
  // The leading line end closes the run of zeros, so that "x" stands on a line of its own.
  ASSERT_EQ(::pwrite(fd, "\nx\ny\n", 5, kSize), 5);
  ::close(fd);
  HistoryFile history(named("h"));
  std::vector<std::string> entries;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(history.load(entries));
  ASSERT_TRUE(history.append("z"));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // The clock covers load and append together, as either could be the one to read through the
  // whole file.
  EXPECT_LT(took.count(), 2.0);
  EXPECT_EQ(entries, (std::vector<std::string>{"x", "y"}));
  // The zeros are gone: append replaced the file with the entries from its end plus the new one.
  EXPECT_EQ(read_file("h"), "x\ny\nz\n");
}

// Two programs appending at once to a full history: every answer of both
// is kept, each program's in its order, and the file holds the last
// kHistoryEntries.
TEST_F(HistoryFiles, TwoProgramsKeepEachOthersAnswers) {
  // Starting full makes the appends trim, so the two programs keep replacing the file under each
  // other.
  write_file("h", numbered(kHistoryEntries, "old "));
  // Both programs' answers together, 600, must fit in kHistoryEntries, or the earliest would be
  // trimmed and the count below would fail.
  constexpr int kAnswers = 300;
  const char* stems[] = {"a", "b"};
  std::vector<pid_t> children;
  for (const char* stem : stems) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, so it runs neither the rest of the test nor the fixture's
    // cleanup, which would remove the folder the others still use. The first failed call stops its
    // loop and becomes exit status 1.
    if (child == 0) {
      HistoryFile history(named("h"));
      std::vector<std::string> entries;
      bool all = history.load(entries);
      for (int i = 1; i <= kAnswers && all; ++i) all = history.append(stem + std::to_string(i));
      ::_exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> kept = lines_of(read_file("h"));
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(kHistoryEntries));
  for (const char* stem : stems) {
    int next = 1;
    // next moves on only at the answer it waits for; old lines and the other program's are passed
    // over. The lines a1, b1, a2 take it from 1 to 3 for "a". A lost or misplaced answer leaves it
    // standing there, which names the culprit.
    for (const std::string& line : kept)
      if (line == stem + std::to_string(next)) ++next;
    EXPECT_EQ(next, kAnswers + 1) << stem << ": answer " << next << " missing or out of order";
  }
}

}  // namespace
}  // namespace wb
