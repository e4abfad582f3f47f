// Clip file names: free text from the service reduced to characters that are
// safe in a file name on every platform the clips may be copied to, and cut
// short where needed so that every name fits the file system.
#include "tarnwick/cutting/naming.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"
#include "tarnwick/text.h"

namespace tarnwick {

namespace {

/// Calls `visit(code, bytes)` for each character of `text`.
template <typename Visit>
void for_each_char(std::string_view text, Visit visit) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char decoded = decode_utf8_at(text, at);
    visit(decoded.code, text.substr(at, decoded.length));
    at += decoded.length;
  }
}

bool is_white_space(std::optional<char32_t> code) {
  if (!code) return false;
  const char32_t c = *code;
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

struct FoldRange {
  char32_t first;
  char32_t last;
  char letter;
};

// Accented Latin letters that have a plain letter everyone agrees on.
constexpr std::array kFoldTable{
    FoldRange{0x00C0, 0x00C5, 'a'}, FoldRange{0x00E0, 0x00E5, 'a'}, FoldRange{0x0100, 0x0105, 'a'},
    FoldRange{0x00C7, 0x00C7, 'c'}, FoldRange{0x00E7, 0x00E7, 'c'}, FoldRange{0x0106, 0x010D, 'c'},
    FoldRange{0x00C8, 0x00CB, 'e'}, FoldRange{0x00E8, 0x00EB, 'e'}, FoldRange{0x0112, 0x011B, 'e'},
    FoldRange{0x1EBC, 0x1EBD, 'e'}, FoldRange{0x00CC, 0x00CF, 'i'}, FoldRange{0x00EC, 0x00EF, 'i'},
    FoldRange{0x0128, 0x012F, 'i'}, FoldRange{0x0131, 0x0131, 'i'}, FoldRange{0x00D1, 0x00D1, 'n'},
    FoldRange{0x00F1, 0x00F1, 'n'}, FoldRange{0x0143, 0x0144, 'n'}, FoldRange{0x0147, 0x0148, 'n'},
    FoldRange{0x00D2, 0x00D6, 'o'}, FoldRange{0x00D8, 0x00D8, 'o'}, FoldRange{0x00F2, 0x00F6, 'o'},
    FoldRange{0x00F8, 0x00F8, 'o'}, FoldRange{0x014C, 0x0151, 'o'}, FoldRange{0x00DF, 0x00DF, 's'},
    FoldRange{0x00D9, 0x00DC, 'u'}, FoldRange{0x00F9, 0x00FC, 'u'}, FoldRange{0x0168, 0x0173, 'u'},
    FoldRange{0x00DD, 0x00DD, 'y'}, FoldRange{0x00FD, 0x00FD, 'y'}, FoldRange{0x00FF, 0x00FF, 'y'},
    FoldRange{0x0176, 0x0178, 'y'},
};

std::optional<char> folded_letter(char32_t code) {
  for (const FoldRange& range : kFoldTable) {
    if (code >= range.first && code <= range.last) return range.letter;
  }
  return std::nullopt;
}

/// The last piece of `name` between white space, or empty text.
std::string_view last_word(std::string_view name) {
  std::string_view last;
  std::size_t word_start = 0;
  bool in_word = false;
  std::size_t at = 0;
  for_each_char(name, [&](std::optional<char32_t> code, std::string_view bytes) {
    if (is_white_space(code)) {
      if (in_word) last = name.substr(word_start, at - word_start);
      in_word = false;
    } else if (!in_word) {
      word_start = at;
      in_word = true;
    }
    at += bytes.size();
  });
  if (in_word) last = name.substr(word_start);
  return last;
}

std::string batter_part(std::string_view batter_name) {
  std::string part;
  for (char c : fold_accents(last_word(batter_name))) {
    if (is_ascii_alnum(c)) part += c;
  }
  return part;
}

/// Cuts the parts so that together they take at most `budget` bytes. Each part
/// is entitled to an equal share; what a short part leaves of its share goes to
/// the longer ones. Cuts fall between characters, so a part may end a little
/// under its share.
template <std::size_t N>
void fit_parts(std::array<std::string_view, N>& parts, std::size_t budget) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  if (total <= budget) return;

  std::array<std::size_t, N> order{};
  for (std::size_t i = 0; i < N; ++i) order[i] = i;
  // Shortest first; equal lengths keep their order, so the result is the same every time.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return parts[a].size() < parts[b].size(); });
  std::size_t left = budget;
  for (std::size_t rank = 0; rank < N; ++rank) {
    std::string_view& part = parts[order[rank]];
    const std::size_t share = left / (N - rank);
    if (part.size() > share) part = utf8_prefix(part, share);
    left -= part.size();
  }
}

}  // namespace

std::string play_part(std::string_view play_id) {
  // Every character replaced here is ASCII, and UTF-8 never uses ASCII bytes
  // inside a longer sequence, so working on bytes is exact. Control characters
  // go too: a NUL would cut the name short and a line break would split it.
  constexpr std::string_view kReserved = "\\/:*?\"<>|";
  std::string part(play_id);
  for (char& c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (kReserved.find(c) != std::string_view::npos || byte < 0x20 || byte == 0x7F) c = '-';
  }
  return part;
}

std::string fold_accents(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for_each_char(text, [&](std::optional<char32_t> code, std::string_view) {
    if (!code) return;
    if (*code < 0x80) {
      folded += static_cast<char>(*code);
    } else if (auto letter = folded_letter(*code)) {
      folded += *letter;
    }
  });
  return folded;
}

std::string sanitize_part(std::string_view text) {
  std::string sanitized;
  bool in_run = false;
  for_each_char(text, [&](std::optional<char32_t> code, std::string_view bytes) {
    if (code && bytes.size() == 1 && is_ascii_alnum(bytes[0])) {
      sanitized += bytes[0];
      in_run = false;
    } else if (!in_run) {
      sanitized += '-';
      in_run = true;
    }
  });
  const auto first = sanitized.find_first_not_of('-');
  if (first == std::string::npos) return {};
  const auto last = sanitized.find_last_not_of('-');
  return sanitized.substr(first, last - first + 1);
}

std::string clip_file_name(std::uint64_t k, const ApiClip& clip) {
  const std::string pitch = clip.pitch_number ? fmt::format("{}", *clip.pitch_number) : "NA";
  const std::string batter = batter_part(clip.batter_name);
  const std::string result = clip.pitch_result ? sanitize_part(*clip.pitch_result) : "";
  const std::string play = play_part(clip.play_id);
  const std::string number = fmt::format("{}", k);

  // "{k}_" + pitch + "_" + "_" + ".mp4" never shrink; at most 20 + 10 + 7 bytes,
  // which leaves the free parts well over 200 bytes.
  const std::size_t fixed = number.size() + pitch.size() + 7;
  std::array<std::string_view, 3> parts{batter, result, play};
  fit_parts(parts, kMaxClipNameBytes - fixed);
  return fmt::format("{}_{}{}_{}_{}.mp4", number, parts[0], pitch, parts[1], parts[2]);
}

std::string concat_list_name(std::size_t position, std::string_view play_id) {
  std::string name = fmt::format("concat_list_{}_{}.txt", position, play_part(play_id));
  if (name.size() <= kMaxFileNameBytes) return name;
  return fmt::format("concat_list_{}.txt", position);
}

std::filesystem::path clip_output_path(const std::filesystem::path& output, const ApiClip& clip,
                                       std::uint64_t k) {
  return output / fmt::format("inning_{}", clip.inning) / text_path(clip_file_name(k, clip));
}

}  // namespace tarnwick
