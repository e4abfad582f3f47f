// Splitting CSV text into records of fields, as spreadsheets and tracking
// units write it: quoted fields with doubled quotes and line breaks inside,
// CRLF, LF or CR line ends. A pure function over memory, fed directly by the
// tests and the fuzz target.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"

namespace tarnwick {

/// Most bytes one field may hold: a longer one is no tracking unit's field.
inline constexpr std::size_t kMaxCsvFieldBytes = 64 * 1024;
/// Most fields one record may hold (a current export writes under 200).
inline constexpr std::size_t kMaxCsvFields = 4096;

struct CsvRecord {
  std::vector<std::string> fields;
  std::size_t line = 0;  ///< the 1-based line the record starts on
};

/// The records of `text` in order; blank lines give none. A quote inside an
/// unquoted field is kept as it stands, and so is text after a closing quote.
/// An unterminated quote, or a field or record past the limits above, is an
/// error naming its line.
Result<std::vector<CsvRecord>> split_csv(std::string_view text);

}  // namespace tarnwick
