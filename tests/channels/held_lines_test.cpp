// A file channel that hands its lines over in blocks: the lines a signal
// finds held are written out whole and only whole, a full block goes out
// at its line end, and a block that fails is cut back to its last whole
// line with the failing line's tag, as line by line.

#include "channels/held_lines.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "channels/file_channel.h"

namespace wb {
namespace {

std::string read_all(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HeldLines : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/held_lines_XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    name_ = pattern;
  }
  void TearDown() override { std::remove(name_.c_str()); }
  std::string name_;
};

void write_line(FileChannel& channel, const std::string& text, std::uint32_t tag) {
  channel.append(text);
  ASSERT_EQ(channel.line_end(tag), 0);
}

TEST_F(HeldLines, ASignalWritesTheWholeLinesHeldAndNoPartLine) {
  FileChannel channel;
  ASSERT_EQ(channel.open(name_, false), 0);
  channel.hand_over_in_blocks();
  write_line(channel, " 1 ", 7);
  write_line(channel, " 2 ", 7);
  channel.append(" 3");            // no line end yet
  EXPECT_EQ(read_all(name_), "");  // held, not handed over
  write_held_lines();              // what the handler of SIGINT does before the exit
  EXPECT_EQ(read_all(name_), " 1 \r\n 2 \r\n");
  channel.abandon();
}

TEST_F(HeldLines, TheCloseHandsOverEverything) {
  FileChannel channel;
  ASSERT_EQ(channel.open(name_, false), 0);
  channel.hand_over_in_blocks();
  write_line(channel, " 1 ", 7);
  channel.append(" 2");
  ASSERT_EQ(channel.close(), 0);
  EXPECT_EQ(read_all(name_), " 1 \r\n 2");
  write_held_lines();  // nothing is held any more
  EXPECT_EQ(read_all(name_), " 1 \r\n 2");
}

TEST_F(HeldLines, AFullBlockGoesOutAtItsLineEnd) {
  FileChannel channel;
  ASSERT_EQ(channel.open(name_, false), 0);
  channel.hand_over_in_blocks();
  const std::string line = " 1.234567E-01 ";
  std::size_t written = 0;
  while (read_all(name_).empty()) {
    write_line(channel, line, 1);
    written += line.size() + 2;
    ASSERT_LT(written, std::size_t{1} << 20);
  }
  EXPECT_EQ(read_all(name_).size(), written);
  write_line(channel, line, 1);
  ASSERT_EQ(channel.close(), 0);
  EXPECT_EQ(read_all(name_).size(), written + line.size() + 2);
}

// Beyond a file size limit of 1 KiB, in a child process (the limit is the
// process's): the block stops in a line of tag 2, which is taken off again.
TEST_F(HeldLines, AFailedBlockEndsTheFileAtItsLastWholeLine) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    FileChannel channel;
    if (channel.open(name_, false) != 0) ::_exit(11);
    channel.hand_over_in_blocks();
    channel.append(" 3 ");
    if (channel.line_end(1) != 0) ::_exit(12);
    int error = 0;
    for (int k = 0; k < 200 && error == 0; ++k) {
      channel.append(" 12345.67 ");
      error = channel.line_end(2);
    }
    if (error == 0) error = channel.close();
    if (error != EFBIG) ::_exit(13);
    if (!channel.held_line_failed() || channel.failed_tag() != 2) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string text = read_all(name_);
  // 1024 bytes hold " 3 " and 84 whole lines of 12 bytes; the 85th is cut.
  EXPECT_EQ(text.size(), 5u + 84u * 12u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Lines laid out whole (the results file's, made on other threads) go
// out as line by line would write them, held or not, and a size limit stops
// them at the same line with the same tag: the file ends at its last whole
// line, whatever the lines came in.
TEST_F(HeldLines, WholeLinesWriteWhatLineByLineWrites) {
  std::string lines;
  for (int k = 0; k < 300; ++k) lines += " " + std::to_string(k * 37 % 1000) + ".5 \r\n";
  struct Case {
    const char* what;
    bool held;
    rlim_t size_limit;  // 0: none
  } const cases[] = {{"held", true, 0},
                     {"line by line", false, 0},
                     {"held, beyond a size limit", true, 1000},
                     {"line by line, beyond a size limit", false, 1000}};
  for (const Case& c : cases) {
    std::string written[2];
    for (int whole = 0; whole < 2; ++whole) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.size_limit, c.size_limit};
        if (c.size_limit != 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        FileChannel channel;
        if (channel.open(name_, false) != 0) ::_exit(11);
        if (c.held) channel.hand_over_in_blocks();
        channel.append(" 3 ");
        if (channel.line_end(1) != 0) ::_exit(12);
        int error = 0;
        if (whole == 1) {
          // In two parts, as the results file's blocks come.
          error = channel.whole_lines(std::string_view(lines).substr(0, 120), 2);
          if (error == 0) error = channel.whole_lines(std::string_view(lines).substr(120), 2);
        } else {
          for (std::string_view rest = lines; !rest.empty() && error == 0;) {
            const std::size_t end = rest.find("\r\n");
            channel.append(rest.substr(0, end));
            error = channel.line_end(2);
            rest.remove_prefix(end + 2);
          }
        }
        if (error == 0) error = channel.close();
        if (c.size_limit == 0) ::_exit(error == 0 ? 0 : 13);
        if (error != EFBIG) ::_exit(14);
        if (c.held && (!channel.held_line_failed() || channel.failed_tag() != 2)) ::_exit(15);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << c.what;
      ASSERT_EQ(WEXITSTATUS(status), 0) << c.what << (whole ? ", whole lines" : "");
      written[whole] = read_all(name_);
    }
    EXPECT_EQ(written[1], written[0]) << c.what;
    if (c.size_limit == 0) {
      EXPECT_EQ(written[1], " 3 \r\n" + lines) << c.what;
    } else {
      EXPECT_LE(written[1].size(), c.size_limit) << c.what;
      EXPECT_EQ(written[1].substr(written[1].size() - 2), "\r\n") << c.what;
    }
  }
}

TEST_F(HeldLines, ASignalWritesWholeLinesHeldTogether) {
  FileChannel channel;
  ASSERT_EQ(channel.open(name_, false), 0);
  channel.hand_over_in_blocks();
  ASSERT_EQ(channel.whole_lines(" 1 \r\n 2 \r\n", 7), 0);
  EXPECT_EQ(read_all(name_), "");  // held
  write_held_lines();
  EXPECT_EQ(read_all(name_), " 1 \r\n 2 \r\n");
  channel.abandon();
}

}  // namespace
}  // namespace wb
