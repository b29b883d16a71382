#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "terminal/scripted_terminal.h"

namespace wb::testing {

// Runs each test in a directory of its own, so printer.txt and the number
// files of one test never meet another's.
class InTempDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wb-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  std::filesystem::path directory_;
  std::filesystem::path previous_;
};

// The exit status a statement ended the program with, or -1 when it did not.
inline int exit_status_of(const std::function<void()>& statement) {
  try {
    statement();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return -1;
}

}  // namespace wb::testing
