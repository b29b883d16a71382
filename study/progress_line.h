#pragma once

// One line on a terminal that a long wait rewrites in place ("Slurm job 12:
// 2 running, 1 pending"), erased before anything else is written.

#include <ostream>
#include <string>

namespace wb::study {

class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool shown) : out_(out), shown_(shown) {}
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void show(const std::string& text) {
    if (!shown_) return;
    out_ << "\r" << text << "\x1b[K" << std::flush;
    drawn_ = true;
  }
  void clear() {
    if (!drawn_) return;
    out_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

 private:
  std::ostream& out_;
  bool shown_;
  bool drawn_ = false;
};

}  // namespace wb::study
