// The clip-data service's answer as the client reads it: bytes decoded in the
// charset the response names, then read as a clip list. The first byte picks
// the charset, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "tarnwick/clip_error.h"
#include "tarnwick/cutting/naming.h"
#include "tarnwick/datetime.h"
#include "tarnwick/service/charset.h"
#include "tarnwick/service/clip_answer.h"
#include "tarnwick/text.h"

using namespace tarnwick;

namespace {

bool has_raw_controls(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char next = decode_utf8_at(text, at);
    if (!next.code) return true;
    const char32_t c = *next.code;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
    at += next.length;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::string_view kCharsets[] = {"", "utf-8", "iso-8859-1", "windows-1252", "koi8-r"};
  const std::string_view charset = kCharsets[data[0] % std::size(kCharsets)];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string body = decode_text(bytes, charset);
  FUZZ_CHECK(is_valid_utf8(body));

  // What the console gets of an error body: printable, and short whatever the body.
  const std::string shown = console_body(bytes);
  FUZZ_CHECK(is_valid_utf8(shown));
  FUZZ_CHECK(!has_raw_controls(shown));
  FUZZ_CHECK(shown.size() <= 4 * 2000 + 64);
  const std::string diagnostic = ClipFetchError::server(500, std::string(bytes)).diagnostic();
  FUZZ_CHECK(!has_raw_controls(diagnostic));

  auto clips = read_clip_answer(body);
  if (!clips) return 0;
  std::uint64_t k = 0;
  for (const ApiClip& clip : *clips) {
    FUZZ_CHECK(is_valid_utf8(clip.play_id) && is_valid_utf8(clip.batter_name));
    FUZZ_CHECK(!has_raw_controls(escape_controls(clip.play_id)));
    const std::string name = clip_file_name(k++, clip);
    FUZZ_CHECK(name.size() <= kMaxClipNameBytes);
    FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    FUZZ_CHECK(concat_list_name(k, clip.play_id).size() <= kMaxFileNameBytes);
    // Instants the reader accepted print back to themselves.
    FUZZ_CHECK(parse_rfc3339_strict(format_rfc3339(clip.start_time)) == clip.start_time);
  }
  return 0;
}
