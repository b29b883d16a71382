#include "terminal/key_filter.h"

namespace wb {

namespace {

constexpr unsigned char kEscape = 0x1b;
// Longer parameter strings are no key of any terminal.
constexpr std::size_t kLongestParameters = 16;

const char* cursor_key(unsigned char final_byte) {
  switch (final_byte) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    default:
      return nullptr;
  }
}

}  // namespace

void KeyFilter::feed(unsigned char byte, std::string& out) {
  switch (state_) {
    case State::idle:
      if (byte == kEscape)
        state_ = State::escape;
      else
        out.push_back(static_cast<char>(byte));
      return;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        parameters_.clear();
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else if (byte == kEscape) {
        out.push_back(static_cast<char>(kEscape));  // Escape typed alone, then another
      } else {
        // Escape then a key: the editor's meta bindings.
        out.push_back(static_cast<char>(kEscape));
        out.push_back(static_cast<char>(byte));
        state_ = State::idle;
      }
      return;
    case State::csi:
      if (is_sequence_inner_byte(byte)) {
        // No key is this long: the sequence is still read to its end,
        // then dropped.
        if (parameters_.size() <= kLongestParameters)
          parameters_.push_back(static_cast<char>(byte));
        return;
      }
      state_ = State::idle;
      if (is_sequence_final_byte(byte)) {
        if (parameters_.size() <= kLongestParameters) finish_csi(byte, out);
      } else {
        // A control character cuts the sequence short: drop what came and
        // take the character as typed.
        feed(byte, out);
      }
      return;
    case State::ss3:
      state_ = State::idle;
      if (const char* key = cursor_key(byte)) out += key;
      return;
  }
}

void KeyFilter::finish_csi(unsigned char final_byte, std::string& out) {
  if (final_byte == '~') {
    if (parameters_ == "1" || parameters_ == "7")
      out += keys::kHome;
    else if (parameters_ == "4" || parameters_ == "8")
      out += keys::kEnd;
    else if (parameters_ == "3")
      out += keys::kDelete;
    return;  // Insert, Page Up/Down, function keys, paste brackets
  }
  const char* key = cursor_key(final_byte);
  if (key == nullptr) return;
  // Plain, or "1;m" with a modifier m: Ctrl (5) moves Left/Right by words.
  if (parameters_.empty() || parameters_ == "1") {
    out += key;
  } else if (parameters_.size() == 3 && parameters_.compare(0, 2, "1;") == 0) {
    if (parameters_[2] == '5' && final_byte == 'C')
      out += keys::kWordRight;
    else if (parameters_[2] == '5' && final_byte == 'D')
      out += keys::kWordLeft;
    else
      out += key;
  }
}

}  // namespace wb
