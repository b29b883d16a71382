#pragma once

#include <string>
#include <string_view>

#include "channels/channels.h"
#include "channels/error_sites.h"
#include "channels/printer.h"
#include "console/program_end.h"
#include "console/screen.h"

namespace wb {

// What stands between the message and the module name in the report line;
// wbstudy finds the report on a saved screen by it.
inline constexpr std::string_view kFatalReportModule = " in module ";

// The fatal error report: after a line end (always written, so a report
// after a finished line shows an empty line first)
//   <message> in module <NAME, 8 wide> at address SSSS:OOOO
// an empty line, "Hit any key to return to system" and a key; then every
// channel and the printer close, keeping what they hold, and ProgramExit{1}
// ends the program. A failure met while reporting ends it at once.
class FatalReport {
 public:
  FatalReport(Screen& screen, Channels& channels, Printer& printer, std::string_view program_name)
      : screen_(screen), channels_(channels), printer_(printer), program_name_(program_name) {}

  [[noreturn]] void report(std::string_view message, Site site);
  // Closes every channel and the printer with what they hold, reporting
  // nothing.
  void close_all_quietly();

 private:
  Screen& screen_;
  Channels& channels_;
  Printer& printer_;
  std::string program_name_;
  bool reporting_ = false;
};

}  // namespace wb
