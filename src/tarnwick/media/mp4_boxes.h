// The box structure of mp4 and mov files: byte ranges read at offsets, box
// headers, and big-endian fields. An index reader takes only the boxes it needs
// from a source, so a recording of many gigabytes is never loaded whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/error.h"

namespace tarnwick {

/// Bytes read at offsets: a file, or memory for tests and fuzzing.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  /// Fills `out` from `offset`; an error when the bytes cannot all be read.
  virtual Result<void> read(std::uint64_t offset, std::span<unsigned char> out) = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<void> read(std::uint64_t offset, std::span<unsigned char> out) override;

 private:
  std::string_view bytes_;
};

class FileSource final : public ByteSource {
 public:
  static Result<FileSource> open(const std::filesystem::path& file);
  std::uint64_t size() const override { return size_; }
  Result<void> read(std::uint64_t offset, std::span<unsigned char> out) override;

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  FileSource(std::unique_ptr<std::FILE, Closer> file, std::uint64_t size, std::string name)
      : file_(std::move(file)), size_(size), name_(std::move(name)) {}

  std::unique_ptr<std::FILE, Closer> file_;
  std::uint64_t size_;
  std::string name_;
};

/// Reads big-endian fields one after another. Reading past the end gives 0 and
/// marks the reader as failed, so a parser checks `ok()` once after a group of fields.
class FieldReader {
 public:
  explicit FieldReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::uint64_t u8() { return take(1); }
  std::uint64_t u16() { return take(2); }
  std::uint64_t u32() { return take(4); }
  std::uint64_t u64() { return take(8); }
  std::int64_t s32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(take(4))); }
  std::int64_t s64() { return static_cast<std::int64_t>(take(8)); }
  void skip(std::size_t count);
  std::size_t remaining() const { return bytes_.size() - at_; }
  std::span<const unsigned char> rest() const { return bytes_.subspan(at_); }
  bool ok() const { return ok_; }

 private:
  std::uint64_t take(std::size_t count);

  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

struct Box {
  std::string type;  ///< four characters
  std::span<const unsigned char> payload;
};

/// The boxes laid end to end in a box's payload (or any byte range held in memory).
class BoxList {
 public:
  explicit BoxList(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  /// The next box; an empty type at the end. An error when a header is cut
  /// short or a size does not fit the bytes that are left.
  Result<Box> next();

 private:
  std::span<const unsigned char> bytes_;
};

/// Where a top-level box lies in a source: header and payload.
struct BoxPlace {
  std::string type;
  std::uint64_t offset = 0;          ///< of the header
  std::uint64_t payload_offset = 0;  ///< of the payload
  std::uint64_t payload_size = 0;
};

/// The header of the box at `offset` in `source`, with 32-bit, 64-bit (size 1)
/// and to-the-end (size 0) sizes; an error when it is cut short or runs past the end.
Result<BoxPlace> read_box_header(ByteSource& source, std::uint64_t offset);

}  // namespace tarnwick
