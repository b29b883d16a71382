/*
 * Writes and reads CSV text. csv_record joins fields that csv_field has quoted where needed;
 * parse_csv goes the other way in one pass over the characters, building one field and one record
 * at a time. A comma closes the field, and a line feed closes both.
 */
#include "study/csv.h"

#include "study/study_error.h"

namespace wb::study {

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  // A quote inside the text is written twice: a"b becomes "a""b".
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string csv_record(const std::vector<std::string>& fields) {
  std::string record;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) record += ',';
    record += csv_field(fields[i]);
  }
  record += "\r\n";
  return record;
}

std::vector<std::vector<std::string>> parse_csv(std::string_view text, std::string_view source) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t line = 1;
  std::size_t i = 0;
  // The line number counts line feeds, those inside quoted fields included. An unclosed quote
  // swallows the rest of the text, so its error names the last line reached, not the line where
  // the quote opened.
  const auto fail = [&](const char* what) {
    throw StudyError(std::string(source) + " line " + std::to_string(line) + ": " + what);
  };
  while (i < text.size()) {
    // A quote opens a quoted field only at the field's start; in ab"c it is an ordinary character.
    if (text[i] == '"' && field.empty()) {
      ++i;
      for (;;) {
        if (i >= text.size()) fail("a quoted field is not closed");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        fail("text follows a closing quote");
      }
      continue;
    }
    const char c = text[i++];
    if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i < text.size() && text[i] == '\n') {
      // CR LF: the LF ends the record below.
    } else if (c == '\n') {
      // A blank line gives a record of one empty field. The clear() calls matter because a
      // moved-from string or vector has no specified content.
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      ++line;
    } else {
      field += c;
    }
  }
  // Ends a last record that has no line end. After "a," the field is empty but the record is not,
  // so the trailing empty field is kept; after a final line feed both are empty and no extra
  // record appears.
  if (!field.empty() || !record.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace wb::study
