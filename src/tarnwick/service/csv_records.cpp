// The CSV splitter: one pass over the bytes, a field at a time.
#include "tarnwick/service/csv_records.h"

#include <fmt/format.h>

namespace tarnwick {
namespace {

/// Consumes one line end at `at` (CRLF, LF or CR); false when there is none.
bool take_line_end(std::string_view text, std::size_t& at) {
  if (at >= text.size()) return false;
  if (text[at] == '\r') {
    ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    return true;
  }
  if (text[at] == '\n') {
    ++at;
    return true;
  }
  return false;
}

}  // namespace

Result<std::vector<CsvRecord>> split_csv(std::string_view text) {
  std::vector<CsvRecord> records;
  std::size_t at = 0;
  std::size_t line = 1;
  while (at < text.size()) {
    CsvRecord record;
    record.line = line;
    std::string field;
    bool quoted = false;      // inside a quoted stretch
    bool record_done = false;
    while (!record_done) {
      if (at >= text.size()) {
        if (quoted) return std::unexpected(Error::text(fmt::format("line {}: a quoted field is never closed", record.line)));
        record_done = true;
        break;
      }
      const char c = text[at];
      if (quoted) {
        if (c == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            at += 2;
          } else {
            quoted = false;
            ++at;
          }
        } else {
          if (c == '\n' || (c == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n'))) ++line;
          field += c;
          ++at;
        }
      } else if (c == '"' && field.empty()) {
        quoted = true;
        ++at;
      } else if (c == ',') {
        if (record.fields.size() + 1 >= kMaxCsvFields) {
          return std::unexpected(Error::text(fmt::format("line {}: more than {} fields", record.line, kMaxCsvFields)));
        }
        record.fields.push_back(std::move(field));
        field.clear();
        ++at;
      } else if (take_line_end(text, at)) {
        ++line;
        record_done = true;
      } else {
        field += c;
        ++at;
      }
      if (field.size() > kMaxCsvFieldBytes) {
        return std::unexpected(
            Error::text(fmt::format("line {}: a field holds more than {} bytes", record.line, kMaxCsvFieldBytes)));
      }
    }
    record.fields.push_back(std::move(field));
    // A blank line is one empty field: no record.
    if (record.fields.size() == 1 && record.fields.front().empty()) continue;
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace tarnwick
