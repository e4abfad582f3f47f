// Clip and concat-list names from arbitrary service text. The input is split
// at the first two NUL bytes into batter name, pitch result and play id; the
// last input bytes (when there are eight) give the clip number and pitch.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "tarnwick/cutting/naming.h"
#include "tarnwick/service/clip.h"
#include "tarnwick/text.h"

using namespace tarnwick;

namespace {

std::string_view take_field(std::string_view& rest) {
  const auto end = rest.find('\0');
  const std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return field;
}

bool is_safe_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::uint64_t k = 0;
  std::uint32_t pitch = 0;
  if (rest.size() >= 12) {
    std::memcpy(&k, rest.data() + rest.size() - 12, sizeof k);
    std::memcpy(&pitch, rest.data() + rest.size() - 4, sizeof pitch);
    rest.remove_suffix(12);
  }

  ApiClip clip;
  clip.batter_name = std::string(take_field(rest));
  const std::string_view result = take_field(rest);
  if (!result.empty()) clip.pitch_result = std::string(result);
  clip.play_id = std::string(rest);
  if (pitch % 7 != 0) clip.pitch_number = pitch;

  const std::string folded = fold_accents(clip.batter_name);
  for (char c : folded) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
  const std::string sanitized = sanitize_part(clip.batter_name);
  FUZZ_CHECK(sanitized.empty() || (sanitized.front() != '-' && sanitized.back() != '-'));
  FUZZ_CHECK(sanitized.find("--") == std::string::npos);
  for (char c : sanitized) FUZZ_CHECK(c == '-' || std::isalnum(static_cast<unsigned char>(c)));

  const std::string name = clip_file_name(k, clip);
  FUZZ_CHECK(name == clip_file_name(k, clip));  // a rerun writes the same names
  FUZZ_CHECK(name.size() <= kMaxClipNameBytes);
  FUZZ_CHECK(name.size() + kPartialNameExtraBytes <= kMaxFileNameBytes);
  FUZZ_CHECK(name.ends_with(".mp4"));
  FUZZ_CHECK(name.starts_with(std::to_string(k) + "_"));
  FUZZ_CHECK(is_safe_component(name));
  // Text the service sends is valid UTF-8, and the cuts never break a character.
  if (is_valid_utf8(clip.play_id)) FUZZ_CHECK(is_valid_utf8(name));
  if (clip.pitch_number) {
    FUZZ_CHECK(name.find(std::to_string(*clip.pitch_number) + "_") != std::string::npos);
  }

  const std::string list = concat_list_name(k, clip.play_id);
  FUZZ_CHECK(list.size() <= kMaxFileNameBytes && is_safe_component(list));
  return 0;
}
