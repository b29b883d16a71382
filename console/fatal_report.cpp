/*
 * A report closes the channels and printer before it throws ProgramExit{1}, even when the screen
 * is lost halfway; reporting_ is set before any output, so a report raised inside a report skips
 * the text.
 */
#include "console/fatal_report.h"

#include <cstdio>

namespace wb {

namespace {

constexpr std::size_t kModuleWidth = 8;

}  // namespace

void FatalReport::close_all_quietly() {
  channels_.close_quietly();
  printer_.close_quietly();
}

void FatalReport::report(std::string_view message, Site site) {
  if (reporting_) {
    close_all_quietly();
    throw ProgramExit{1};
  }
  reporting_ = true;
  try {
    screen_.line_end();
    char address[16];
    // Two groups of four hex digits: kSourceValue gives 2B20:01A2, nine characters and the
    // terminating zero within the 16.
    std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(site.segment),
                  static_cast<unsigned>(site.offset));
    std::string module = program_name_;
    // Pads only: a four-letter name gets four blanks, a name over eight characters stays whole.
    if (module.size() < kModuleWidth) module.resize(kModuleWidth, ' ');
    std::string line(message);
    line += kFatalReportModule;
    line += module;
    line += " at address ";
    line += address;
    screen_.chars(line);
    screen_.line_end();
    screen_.line_end();
    screen_.chars("Hit any key to return to system");
    screen_.flush();
    screen_.terminal().wait_for_key();
    screen_.line_end();
    screen_.flush();
  } catch (const ScreenLost&) {
    // The report could not be shown; the files are still closed below.
  }
  close_all_quietly();
  throw ProgramExit{1};
}

}  // namespace wb
