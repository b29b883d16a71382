#pragma once

#include <stdexcept>

namespace wb::study {

// A study that cannot go on: the message names what is wrong and where
// (condition, file, line), ready for the user.
class StudyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace wb::study
