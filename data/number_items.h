#pragma once

// The items of a number file, as the programs read them and wbstudy reads
// the results files they write: blanks are skipped; an item runs to a
// blank, comma or carriage return (a line feed belongs to the item, and a
// carriage return right after it is dropped); then blanks, and one comma
// or one carriage return with its line feed. The source is anything with
// peek() (the next byte, -1 at the end) and advance(): a file channel, or
// a text in memory.

#include <cstddef>
#include <string>
#include <string_view>

namespace wb {

// An item keeps at most this many characters; the rest of a longer one is
// read and dropped, so a file or device that never ends an item (a stream
// of NUL bytes) cannot use up the memory.
inline constexpr std::size_t kLongestItem = 1 << 16;

// What ended an item: a comma, a carriage return with its line feed, a
// carriage return alone, or the end of the data (or another item after
// blanks).
enum class ItemEnd { comma, line_end, carriage_return, none };

template <class Source>
void skip_item_blanks(Source& source) {
  while (source.peek() == ' ') source.advance();
}

// Reads the item that starts here (blanks before it already skipped) into
// `item`, and what ends it.
template <class Source>
ItemEnd take_number_item(Source& source, std::string& item) {
  item.clear();
  const auto ends_item = [](int c) { return c < 0 || c == ' ' || c == ',' || c == '\r'; };
  for (int c = source.peek(); !ends_item(c); c = source.peek()) {
    if (item.size() < kLongestItem) item.push_back(static_cast<char>(c));
    source.advance();
    if (c == '\n' && source.peek() == '\r') source.advance();
  }
  skip_item_blanks(source);
  if (source.peek() == ',') {
    source.advance();
    return ItemEnd::comma;
  }
  if (source.peek() == '\r') {
    source.advance();
    if (source.peek() != '\n') return ItemEnd::carriage_return;
    source.advance();
    return ItemEnd::line_end;
  }
  return ItemEnd::none;
}

// A number file's text in memory as a source; like a file channel it ends
// at a Ctrl-Z.
class TextItemSource {
 public:
  explicit TextItemSource(std::string_view text) : text_(text.substr(0, text.find(kCtrlZ))) {}
  int peek() const {
    return position_ < text_.size() ? static_cast<unsigned char>(text_[position_]) : -1;
  }
  void advance() { ++position_; }
  std::size_t left() const { return text_.size() - position_; }

 private:
  static constexpr char kCtrlZ = 26;
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace wb
