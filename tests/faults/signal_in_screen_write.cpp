// Preloaded into a program under test: once the screen (standard output)
// has been handed WB_SIGNAL_AFTER_SCREEN_BYTES bytes, the next write to it
// raises WB_SIGNAL_NUMBER first, so the signal lands exactly inside the
// hand-over of the screen text.

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

long long from_environment(const char* name, long long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoll(text) : otherwise;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  static long long written = 0;
  static bool raised = false;
  if (fd == STDOUT_FILENO && !raised &&
      written >= from_environment("WB_SIGNAL_AFTER_SCREEN_BYTES", 200000)) {
    raised = true;
    raise(static_cast<int>(from_environment("WB_SIGNAL_NUMBER", SIGHUP)));
  }
  const ssize_t n = real(fd, data, size);
  if (fd == STDOUT_FILENO && n > 0) written += n;
  return n;
}
