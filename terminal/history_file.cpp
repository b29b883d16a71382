#include "terminal/history_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace wb {

HistoryPlace history_place(std::string_view program, const char* histfile, const char* state_home,
                           const char* home) {
  HistoryPlace place;
  if (histfile != nullptr) {
    place.enabled = histfile[0] != '\0';
    place.path = histfile;
    return place;
  }
  std::string base;
  if (state_home != nullptr && state_home[0] == '/') {
    base = state_home;
  } else if (home != nullptr && home[0] != '\0') {
    base = home;
    base += "/.local/state";
  } else {
    return place;
  }
  place.enabled = true;
  place.make_directories = true;
  place.path = base + "/" + std::string(program) + "/history";
  return place;
}

std::string history_variable(std::string_view program) {
  std::string variable(program);
  std::transform(variable.begin(), variable.end(), variable.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return variable + "_HISTFILE";
}

HistoryPlace history_place_from_environment(std::string_view program) {
  return history_place(program, std::getenv(history_variable(program).c_str()),
                       std::getenv("XDG_STATE_HOME"),
                       std::getenv("HOME"));
}

int make_history_directories(const std::string& file_path) {
  std::size_t slash = file_path.find('/', 1);
  while (slash != std::string::npos) {
    std::string directory = file_path.substr(0, slash);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    slash = file_path.find('/', slash + 1);
  }
  return 0;
}

}  // namespace wb
