// The RFC 3339 reader, both forms: whatever parses prints back (in the strict
// form with all nine fraction digits) to text that parses to the same instant.
// The creation-date form takes all the strict form does, with the same meaning.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "tarnwick/datetime.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto strict = parse_rfc3339_strict(text);
  const auto lenient = parse_rfc3339_lenient(text);
  // The lenient form accepts everything the strict one does, with the same meaning.
  if (strict) FUZZ_CHECK(lenient && *lenient == *strict);
  const auto dated = parse_creation_date(text);
  if (strict) FUZZ_CHECK(dated && dated->instant == *strict);
  if (dated) FUZZ_CHECK(dated->offset > -std::chrono::hours(24) && dated->offset < std::chrono::hours(24));
  if (!lenient) return 0;

  const std::string printed = format_rfc3339(*lenient);
  const auto again = parse_rfc3339_strict(printed);
  FUZZ_CHECK(again && *again == *lenient);
  FUZZ_CHECK(format_rfc3339(*again) == printed);
  const std::string shown = format_utc(*lenient);
  FUZZ_CHECK(shown.size() >= 23 && shown.ends_with(" UTC"));
  return 0;
}
