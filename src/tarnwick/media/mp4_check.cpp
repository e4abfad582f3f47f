/*
 * Steps from one top-level box header to the next by the sizes they claim, reading the headers
 * alone, so the cost grows with the number of boxes and not with the file's length. Any failure,
 * from an unreadable file to a size that does not fit, gives false without a reason. An empty file
 * is false too, as it has no moov.
 */
#include "tarnwick/media/mp4_check.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <system_error>

namespace tarnwick {
namespace {

std::uint64_t big_endian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool is_whole_mp4(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t file_size = std::filesystem::file_size(file, error);
  if (error) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;

  bool has_moov = false;
  std::uint64_t at = 0;
  while (at < file_size) {
    if (file_size - at < 8) return false;
    std::array<unsigned char, 16> header{};
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(header.data()), 8)) return false;
    std::uint64_t size = big_endian(header.data(), 4);
    std::uint64_t header_size = 8;
    if (size == 1) {
      if (file_size - at < 16 || !in.read(reinterpret_cast<char*>(header.data() + 8), 8)) return false;
      size = big_endian(header.data() + 8, 8);
      header_size = 16;
    } else if (size == 0) {
      size = file_size - at;
    }
    // The lower bound moves `at` forward each time and the upper one stops it from passing
    // file_size. In a 100-byte file, a box of 90 bytes at offset 20 fails because 80 are left.
    if (size < header_size || size > file_size - at) return false;
    if (std::string_view(reinterpret_cast<const char*>(header.data() + 4), 4) == "moov") has_moov = true;
    at += size;
  }
  return has_moov;
}

}  // namespace tarnwick
