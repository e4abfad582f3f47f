/*
 * Steps through length-prefixed boxes at two levels: read_box_header looks at one box in a
 * ByteSource and reads at most 16 bytes for it, while BoxList cuts up a payload already in memory.
 * Both refuse a size that does not fit the bytes left, so a caller that moves on by it stays
 * inside the range. Fields within a payload go through FieldReader, which remembers a failure
 * instead of returning an error. Payload spans point into the caller's buffer, which has to
 * outlive them.
 */
#include "tarnwick/media/mp4_boxes.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "tarnwick/platform/path_text.h"

namespace tarnwick {

namespace {

// 64-bit seeks: recordings pass 4 GiB, where long offsets stop on Windows.
int seek_to(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET);
#else
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

// Takes at most eight bytes, since more would shift the first ones out. The bytes 00 00 01 02 give
// 258.
std::uint64_t big_endian(std::span<const unsigned char> bytes) {
  std::uint64_t value = 0;
  for (unsigned char byte : bytes) value = (value << 8) | byte;
  return value;
}

// Unprintable bytes become '?', so a damaged type can stand in an error message and four bytes
// always give four characters. An empty type is thus free to mean the end of a BoxList.
std::string box_type(std::span<const unsigned char> bytes) {
  std::string type;
  for (unsigned char c : bytes) type += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  return type;
}

Error past_end(const std::string& type, std::uint64_t offset, std::uint64_t size, std::uint64_t left) {
  return Error::text(
      fmt::format("{} box at offset {} claims {} bytes, but only {} are left", type, offset, size, left));
}

}  // namespace

Result<void> MemorySource::read(std::uint64_t offset, std::span<unsigned char> out) {
  // The offset is tested first so that the subtraction cannot wrap, as offset + size could. In 10
  // bytes, reading 3 at offset 8 fails because only 2 are left.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    return std::unexpected(Error::text(fmt::format("cannot read {} bytes at offset {}", out.size(), offset)));
  }
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return {};
}

Result<FileSource> FileSource::open(const std::filesystem::path& file) {
  const std::string name = path_text(file);
  std::unique_ptr<std::FILE, Closer> handle(open_file(file, "rb"));
  if (!handle) return std::unexpected(Error::os(fmt::format("failed to open {}", name), errno));
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return std::unexpected(Error::os(fmt::format("failed to read the size of {}", name), error));
  return FileSource(std::move(handle), size, name);
}

Result<void> FileSource::read(std::uint64_t offset, std::span<unsigned char> out) {
  // size_ is the length found at opening, so a file that shrinks afterwards passes this test and
  // fails in fread.
  if (offset > size_ || out.size() > size_ - offset) {
    return std::unexpected(Error::text(fmt::format("cannot read {} bytes at offset {}", out.size(), offset)));
  }
  // A short read at the end of the file need not set errno, so it is cleared here and EIO stands
  // in when it is still 0.
  errno = 0;
  if (seek_to(file_.get(), offset) != 0 || std::fread(out.data(), 1, out.size(), file_.get()) != out.size()) {
    const int code = errno != 0 ? errno : EIO;
    return std::unexpected(Error::os(fmt::format("failed to read {} at offset {}", name_, offset), code));
  }
  return {};
}

// Going past the end also moves to the end, so later reads of one byte or more fail too, and ok_
// does not become true again.
void FieldReader::skip(std::size_t count) {
  if (count > remaining()) {
    ok_ = false;
    at_ = bytes_.size();
  } else {
    at_ += count;
  }
}

// With 3 bytes left, take(4) drops them and gives 0, not a value made from part of a field.
std::uint64_t FieldReader::take(std::size_t count) {
  if (count > remaining()) {
    ok_ = false;
    at_ = bytes_.size();
    return 0;
  }
  const std::uint64_t value = big_endian(bytes_.subspan(at_, count));
  at_ += count;
  return value;
}

// bytes_ moves on only after all the checks, so a call after an error fails again in the same way.
Result<Box> BoxList::next() {
  if (bytes_.empty()) return Box{};
  if (bytes_.size() < 8) {
    return std::unexpected(Error::text(fmt::format("a box header is cut short after {} bytes", bytes_.size())));
  }
  std::uint64_t size = big_endian(bytes_.first(4));
  std::string type = box_type(bytes_.subspan(4, 4));
  std::size_t header = 8;
  if (size == 1) {
    if (bytes_.size() < 16) return std::unexpected(Error::text(fmt::format("{} box header is cut short", type)));
    size = big_endian(bytes_.subspan(8, 8));
    header = 16;
  } else if (size == 0) {
    size = bytes_.size();
  }
  // Catches sizes 2 to 7 and 64-bit sizes below 16. It also means each box uses up at least 8
  // bytes, so a loop over next() comes to an end.
  if (size < header) {
    return std::unexpected(Error::text(fmt::format("{} box claims {} bytes, less than its header", type, size)));
  }
  if (size > bytes_.size()) {
    return std::unexpected(Error::text(
        fmt::format("{} box claims {} bytes, but only {} are left in the box around it", type, size, bytes_.size())));
  }
  Box box{std::move(type), bytes_.subspan(header, static_cast<std::size_t>(size) - header)};
  bytes_ = bytes_.subspan(static_cast<std::size_t>(size));
  return box;
}

// The offset must not lie beyond the source's size, or the unsigned `left` would wrap around.
Result<BoxPlace> read_box_header(ByteSource& source, std::uint64_t offset) {
  const std::uint64_t left = source.size() - offset;
  if (left < 8) return std::unexpected(Error::text(fmt::format("a box header at offset {} is cut short", offset)));
  std::array<unsigned char, 16> header{};
  // Sixteen bytes cover both header forms in one read. With 12 bytes left only 8 are read, enough
  // for a small last box.
  const std::size_t wanted = left < 16 ? 8 : 16;
  if (auto read = source.read(offset, std::span(header).first(wanted)); !read) return std::unexpected(read.error());
  BoxPlace place;
  place.type = box_type(std::span(header).subspan(4, 4));
  place.offset = offset;
  std::uint64_t size = big_endian(std::span(header).first(4));
  std::uint64_t header_size = 8;
  if (size == 1) {
    if (wanted < 16) {
      return std::unexpected(Error::text(fmt::format("{} box header at offset {} is cut short", place.type, offset)));
    }
    size = big_endian(std::span(header).subspan(8, 8));
    header_size = 16;
  } else if (size == 0) {
    size = left;
  }
  if (size < header_size) {
    return std::unexpected(Error::text(
        fmt::format("{} box at offset {} claims {} bytes, less than its header", place.type, offset, size)));
  }
  // Keeps payload_offset + payload_size within the source, so a caller can use the sum as the next
  // offset without overflow.
  if (size > left) return std::unexpected(past_end(place.type, offset, size, left));
  place.payload_offset = offset + header_size;
  place.payload_size = size - header_size;
  return place;
}

}  // namespace tarnwick
