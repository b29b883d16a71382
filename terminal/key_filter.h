#pragma once

#include <string>

namespace wb {

// Stands between the keyboard and a line editor: the escape sequences of
// the editing keys (arrows, Home, End, Delete, Ctrl with Left/Right) come
// out in one fixed form the editor binds, and every other sequence a
// terminal sends for a key (function keys, Insert, Page Up, a paste
// bracket) is dropped whole, so no part of it can become an answer.
class KeyFilter {
 public:
  // One byte from the keyboard; appends what the editor is to read.
  void feed(unsigned char byte, std::string& out);
  // Whether a sequence has begun and waits for more bytes.
  bool inside_sequence() const { return state_ != State::idle; }

 private:
  enum class State { idle, escape, csi, ss3 };
  void finish_csi(unsigned char final_byte, std::string& out);
  State state_ = State::idle;
  std::string parameters_;
};

// The bytes of a control sequence after ESC [: parameters and intermediates,
// then the final byte that ends it (ECMA-48).
constexpr bool is_sequence_inner_byte(int byte) { return byte >= 0x20 && byte <= 0x3f; }
constexpr bool is_sequence_final_byte(int byte) { return byte >= 0x40 && byte <= 0x7e; }

// The fixed forms handed to the editor.
namespace keys {
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kDelete = "\x1b[3~";
inline constexpr const char* kWordRight = "\x1b"
                                          "f";
inline constexpr const char* kWordLeft = "\x1b"
                                         "b";
}  // namespace keys

}  // namespace wb
