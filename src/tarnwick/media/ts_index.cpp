#include "tarnwick/media/ts_index.h"

#include "tarnwick/media/ts_packets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace tarnwick {

namespace {

using Bytes = std::span<const unsigned char>;

// A megabyte a read keeps the pass at the disk's speed, and the block in the
// processor's cache while its packets are read; the date needs only the first
// frames, so it reads smaller blocks.
constexpr std::size_t kIndexBlock = std::size_t{1} << 20;
constexpr std::size_t kDateBlock = std::size_t{256} << 10;
/// The camera date is taken from the frames that begin in the first 4 MiB.
constexpr std::uint64_t kDateWindow = std::uint64_t{4} << 20;
/// The bytes of a frame before its first picture (delimiter, parameter sets,
/// SEI) that are kept to read; a real frame has a few hundred.
constexpr std::size_t kHeadLimit = std::size_t{64} << 10;
constexpr std::size_t kMaxPesHeader = 9 + 255;
constexpr std::int64_t kPtsWrap = std::int64_t{1} << 33;
constexpr double kTicksPerSecond = 90000.0;
/// Frames reserved at most ahead of reading them: a day of video at 60 a second.
constexpr std::size_t kMaxReserved = std::size_t{60} * 60 * 60 * 24;

/// A source read in large blocks, each from the offset first asked for.
class BlockReader {
 public:
  BlockReader(ByteSource& source, std::size_t block) : source_(source), block_(block) {}

  /// The bytes from `offset` to the end of the block: at least `count` of
  /// them, unless the source ends sooner.
  Result<Bytes> at(std::uint64_t offset, std::size_t count) {
    const std::uint64_t end = start_ + buffer_.size();
    if (offset < start_ || offset > end || (offset + count > end && end < source_.size())) {
      const std::uint64_t left = source_.size() - std::min(offset, source_.size());
      buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(block_, count), left)));
      if (auto read = source_.read(offset, buffer_); !read) return std::unexpected(read.error());
      start_ = offset;
    }
    return Bytes(buffer_).subspan(static_cast<std::size_t>(offset - start_));
  }

 private:
  ByteSource& source_;
  std::size_t block_;
  std::vector<unsigned char> buffer_;
  std::uint64_t start_ = 0;
};

/// The SEI NAL units of an H.264 frame's head (the bytes before its first picture).
template <typename Visit>
void for_each_sei(Bytes head, Visit visit) {
  std::size_t begin = std::string::npos;
  auto finish = [&](std::size_t end) {
    if (begin == std::string::npos || begin >= end || (head[begin] & 0x1f) != 6) return;
    while (end > begin && head[end - 1] == 0) --end;  // the zero of a four-byte start code
    visit(head.subspan(begin, end - begin));
  };
  for (std::size_t i = 0; i + 2 < head.size(); ++i) {
    if (head[i + 2] != 1 || head[i + 1] != 0 || head[i] != 0) continue;
    finish(i);
    begin = i + 3;
    i += 2;
  }
  finish(head.size());
}

/// One pass over the packets: the tables, the video stream's frames, the
/// other streams' first time stamps, and the camera date.
class Reader {
 public:
  Reader(ByteSource& source, TsLayout layout, bool date_only)
      : source_(source), layout_(layout), date_only_(date_only) {}

  Result<void> run() {
    BlockReader blocks(source_, date_only_ ? kDateBlock : kIndexBlock);
    const std::uint64_t end = date_only_ ? std::min(source_.size(), kDateWindow + kHeadLimit) : source_.size();
    std::uint64_t offset = 0;
    while (offset + layout_.stride <= end && !done()) {
      auto window = blocks.at(offset, layout_.stride);
      if (!window) return std::unexpected(window.error());
      const std::size_t usable = static_cast<std::size_t>(std::min<std::uint64_t>(window->size(), end - offset));
      std::size_t at = 0;
      for (; at + layout_.stride <= usable && !done(); at += layout_.stride) {
        const unsigned char* packet = window->data() + at + layout_.sync_at;
        if (packet[0] != kTsSync) break;
        // Most packets carry on the video frame being counted with a payload
        // alone (no unit start, no adaptation field): their length is all they change.
        const unsigned pid_and_start = ((packet[1] & 0x5fu) << 8) | packet[2];
        if (pid_and_start == counting_pid_ && (packet[3] & 0x30) == 0x10) {
          frame_.size += kTsPacketSize - 4;
          continue;
        }
        read_packet(packet, offset + at);
      }
      offset += at;
      if (!reserved_ && !date_only_ && offset >= kIndexBlock) reserve_frames(offset);
      if (at + layout_.stride <= usable && !done()) {
        auto next = resync(blocks, offset + 1, end);
        if (!next) return std::unexpected(next.error());
        offset = *next;
      }
    }
    finish_frame();
    return {};
  }

  bool done() const { return date_only_ && (date_decided_ || (video_pid_ && codec_ != VideoCodec::H264)); }

  Result<TsIndex> index(std::string_view name) && {
    if (!program_) return fail(name, "no program association table (PAT) with a program", pat_problem_);
    if (!video_pid_ && !pmt_seen_) {
      return fail(name, fmt::format("no program map table (PMT) for program {} on PID {}", program_->number,
                                    program_->pmt_pid),
                  pmt_problem_);
    }
    if (!video_pid_) {
      return fail(name, fmt::format("program {} has no H.264, HEVC or MPEG-2 video", program_->number), {});
    }
    TsIndex index;
    index.camera_date = camera_date_;
    if (frames_.empty()) return index;
    // The first time stamp of each stream, unwrapped near the first frame's.
    const auto first = static_cast<std::int64_t>(frames_.front().time);
    std::int64_t start = first;
    for (const std::uint64_t pts : first_pts_) {
      if (pts != kNone) start = std::min(start, first + signed_distance(first, pts));
    }
    for (VideoFrame& frame : frames_) frame.time = (frame.time - static_cast<double>(start)) / kTicksPerSecond;
    index.frames = std::move(frames_);
    return index;
  }

  std::optional<CameraDate> camera_date() const { return camera_date_; }

 private:
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  static constexpr unsigned kNotCounting = 0xffff;  // no PID with its unit start bit reads so

  static std::unexpected<Error> fail(std::string_view name, const std::string& what, const std::string& problem) {
    const std::string detail = problem.empty() ? std::string() : fmt::format(" (one was damaged: {})", problem);
    return std::unexpected(Error::text(fmt::format("transport stream {}: {}{}", name, what, detail)));
  }

  /// `pts` as the nearest value to `reference` across the 33-bit wrap, as a distance.
  static std::int64_t signed_distance(std::int64_t reference, std::uint64_t pts) {
    std::int64_t distance = (static_cast<std::int64_t>(pts) - reference) % kPtsWrap;
    if (distance < 0) distance += kPtsWrap;
    return distance >= kPtsWrap / 2 ? distance - kPtsWrap : distance;
  }

  /// The next offset from `from` on where a sync byte stands with another a
  /// stride later (or with the end of the stream before that).
  Result<std::uint64_t> resync(BlockReader& blocks, std::uint64_t from, std::uint64_t end) {
    const std::size_t next_sync = layout_.stride + layout_.sync_at;
    while (from + layout_.stride <= end) {
      auto window = blocks.at(from, next_sync + 1);
      if (!window) return std::unexpected(window.error());
      const Bytes bytes = window->first(static_cast<std::size_t>(std::min<std::uint64_t>(window->size(), end - from)));
      const bool to_the_end = from + bytes.size() == end;
      std::size_t k = 0;
      for (; k + layout_.stride <= bytes.size(); ++k) {
        if (k + next_sync >= bytes.size() && !to_the_end) break;  // read on from here
        if (bytes[k + layout_.sync_at] != kTsSync) continue;
        if (k + next_sync >= bytes.size() || bytes[k + next_sync] == kTsSync) return from + k;
      }
      if (k == 0) break;
      from += k;
    }
    return end;
  }

  /// Room for as many frames as the stream holds at the rate of its first
  /// `read` bytes: growing the vector instead would copy it and touch twice
  /// the memory, whose fresh pages cost more than the copies.
  void reserve_frames(std::uint64_t read) {
    reserved_ = true;
    const double rate = static_cast<double>(frames_.size() + 1) / static_cast<double>(read);
    const double expected = rate * static_cast<double>(source_.size()) * 1.05;
    frames_.reserve(static_cast<std::size_t>(std::min(expected, static_cast<double>(kMaxReserved))));
  }

  void read_packet(const unsigned char* packet, std::uint64_t offset) {
    const bool unit_start = (packet[1] & 0x40) != 0;
    const unsigned pid = ((packet[1] & 0x1fu) << 8) | packet[2];
    const unsigned control = (packet[3] >> 4) & 0x03;
    if (control == 0) return;  // reserved: ffmpeg drops such packets too
    std::size_t start = 4;
    bool random_access = false;
    if ((control & 0x02) != 0) {
      const std::size_t length = packet[4];
      if (length > kTsPacketSize - 5) return;
      random_access = length > 0 && (packet[5] & 0x40) != 0;
      start = 5 + length;
    }
    const Bytes payload = (control & 0x01) != 0 ? Bytes(packet + start, kTsPacketSize - start) : Bytes();
    if (video_pid_ && pid == *video_pid_) {
      read_video(payload, unit_start, random_access, offset);
    } else if (pid == 0 && !program_) {
      auto program = gather(pat_, payload, unit_start, pat_problem_, [](Bytes section) { return read_pat(section); });
      if (program) program_ = *program;
    } else if (program_ && pid == program_->pmt_pid && !video_pid_) {
      auto map = gather(pmt_, payload, unit_start, pmt_problem_,
                        [&](Bytes section) { return read_pmt(section, program_->number); });
      if (map) use_map(std::move(*map));
    } else if (unit_start && !date_only_) {
      for (std::size_t i = 0; i < timed_pids_.size(); ++i) {
        if (timed_pids_[i] != pid || first_pts_[i] != kNone) continue;
        if (const PesHeader header = read_pes_header(payload); header.pts) first_pts_[i] = *header.pts;
      }
    }
  }

  /// What a table's section says once `payload` completes it; its damage is
  /// kept in `problem` for the error, should no good copy follow.
  template <typename Read, typename Table = typename std::invoke_result_t<Read, Bytes>::value_type>
  Table gather(SectionGatherer& gatherer, Bytes payload, bool unit_start, std::string& problem, Read read) {
    auto section = gatherer.feed(payload, unit_start);
    if (!section) problem = section.error().display();
    if (!section || !*section) return std::nullopt;
    auto table = read(**section);
    if (!table) problem = table.error().display();
    return table ? std::move(*table) : std::nullopt;
  }

  void use_map(ProgramMap map) {
    pmt_seen_ = true;
    if (!map.video_pid) return;
    video_pid_ = map.video_pid;
    codec_ = map.codec;
    timed_pids_ = std::move(map.timed_pids);
    first_pts_.assign(timed_pids_.size(), kNone);
  }

  void read_video(Bytes payload, bool unit_start, bool random_access, std::uint64_t offset) {
    if (unit_start) {
      finish_frame();
      frame_ = Frame{};
      frame_.open = true;
      frame_.offset = offset;
      header_size_ = 0;
      head_.clear();
      scanned_ = 0;
    }
    if (!frame_.open) return;  // the rest of a PES begun before the PMT
    frame_.key = frame_.key || random_access;
    if (!frame_.header) {
      const std::size_t take = std::min(payload.size(), kMaxPesHeader - header_size_);
      std::copy_n(payload.begin(), take, header_bytes_.begin() + static_cast<std::ptrdiff_t>(header_size_));
      const std::size_t before = header_size_;
      header_size_ += take;
      const PesHeader header = read_pes_header(Bytes(header_bytes_).first(header_size_));
      if (header.size == 0) {
        if (header_size_ == kMaxPesHeader) frame_.open = false;
        return;
      }
      if (!header.valid) {
        frame_.open = false;
        return;
      }
      frame_.header = header;
      payload = payload.subspan(header.size - before);
    }
    const std::uint64_t room = frame_.header->payload_limit - frame_.size;
    if (payload.size() > room) payload = payload.first(static_cast<std::size_t>(room));
    frame_.size += payload.size();
    if (frame_.head_open) add_to_head(payload);
    const bool counting = !frame_.head_open && frame_.header->payload_limit == kNoPesLimit;
    counting_pid_ = counting ? *video_pid_ : kNotCounting;
  }

  void add_to_head(Bytes bytes) {
    const std::size_t take = std::min(bytes.size(), kHeadLimit - head_.size());
    head_.insert(head_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    if (const auto picture = find_picture(codec_, head_, scanned_)) {
      frame_.key = frame_.key || picture->key;
      close_head(picture->at);
    } else if (head_.size() == kHeadLimit) {
      close_head(head_.size());
    }
  }

  /// Reads the SEI before the first picture, which starts at `picture`.
  void close_head(std::size_t picture) {
    frame_.head_open = false;
    if (codec_ != VideoCodec::H264) return;
    const bool date_wanted = !date_decided_ && frame_.offset < kDateWindow;
    for_each_sei(Bytes(head_).first(picture), [&](Bytes nal) {
      const SeiFacts facts = read_h264_sei(nal);
      frame_.key = frame_.key || facts.recovery_point;
      if (date_wanted && facts.has_mdpm_date && !date_decided_) {
        date_decided_ = true;
        camera_date_ = facts.camera_date;
      }
    });
  }

  void finish_frame() {
    if (!frame_.open) return;
    frame_.open = false;
    counting_pid_ = kNotCounting;
    if (frame_.head_open) close_head(head_.size());
    if (!frame_.header || !frame_.header->pts || frame_.size == 0) return;
    // Unwrapped from the frame before, so hours of video count on across any number of wraps.
    const std::uint64_t pts = *frame_.header->pts;
    last_pts_ = frames_.empty() ? static_cast<std::int64_t>(pts) : last_pts_ + signed_distance(last_pts_, pts);
    frames_.push_back({static_cast<double>(last_pts_), frame_.size, frame_.key});
  }

  struct Frame {
    bool open = false;
    std::uint64_t offset = 0;
    std::optional<PesHeader> header;
    std::uint64_t size = 0;
    bool key = false;
    bool head_open = true;
  };

  ByteSource& source_;
  TsLayout layout_;
  bool date_only_;

  SectionGatherer pat_, pmt_;
  std::string pat_problem_, pmt_problem_;
  std::optional<TsProgram> program_;
  bool pmt_seen_ = false;
  std::optional<unsigned> video_pid_;
  VideoCodec codec_ = VideoCodec::H264;
  std::vector<unsigned> timed_pids_;
  std::vector<std::uint64_t> first_pts_;  ///< per timed stream, as read

  Frame frame_;
  /// The video PID while the open frame only counts its bytes (see run), else kNotCounting.
  unsigned counting_pid_ = kNotCounting;
  std::array<unsigned char, kMaxPesHeader> header_bytes_{};
  std::size_t header_size_ = 0;
  std::vector<unsigned char> head_;
  std::size_t scanned_ = 0;
  std::vector<VideoFrame> frames_;  ///< times in unwrapped ticks until index()
  std::int64_t last_pts_ = 0;
  bool reserved_ = false;

  bool date_decided_ = false;
  std::optional<CameraDate> camera_date_;
};

Result<TsLayout> layout_of(ByteSource& source, std::string_view name) {
  const auto layout = detect_ts_layout(source);
  if (!layout) {
    return std::unexpected(Error::text(fmt::format(
        "transport stream {}: not one: no sync byte 0x47 at every 188 or 192 bytes from the start", name)));
  }
  return *layout;
}

Error named(Error error, std::string_view name) {
  if (error.kind() == ErrorKind::Os) return error;  // it names the file already
  return Error::text(fmt::format("transport stream {}: {}", name, error.display()));
}

}  // namespace

bool is_transport_stream(ByteSource& source) { return detect_ts_layout(source).has_value(); }

Result<TsIndex> read_ts_index(ByteSource& source, std::string_view name) {
  auto layout = layout_of(source, name);
  if (!layout) return std::unexpected(layout.error());
  Reader reader(source, *layout, false);
  if (auto run = reader.run(); !run) return std::unexpected(named(run.error(), name));
  return std::move(reader).index(name);
}

Result<std::optional<CameraDate>> read_ts_camera_date(ByteSource& source, std::string_view name) {
  auto layout = layout_of(source, name);
  if (!layout) return std::unexpected(layout.error());
  Reader reader(source, *layout, true);
  if (auto run = reader.run(); !run) return std::unexpected(named(run.error(), name));
  return reader.camera_date();
}

}  // namespace tarnwick
