#include "support/avchd_maker.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <fmt/format.h>

#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// The length is given explicitly because the bytes include a zero; measured as a C string, the
// view would stop after 11 bytes.
constexpr std::string_view kMdpmUuid("\x17\xee\x8c\x60\xf8\x4d\x11\xd9\x8c\xd6\x08\x00\x20\x0c\x9a\x66", 16);

// Holds two decimal digits, so the value must lie in 0 to 99: 24 becomes 0x24.
char bcd(int value) { return static_cast<char>(((value / 10) << 4) | (value % 10)); }

/// A payload type or size as SEI codes it: 0xFF for every 255, then the rest.
std::string sei_number(int value) {
  // 300 becomes FF 2D and 255 becomes FF 00. The last byte is written even when it is zero,
  // because the first byte other than FF ends the number.
  std::string coded(static_cast<std::size_t>(value / 255), '\xff');
  return coded + static_cast<char>(value % 255);
}

// Turns both ways of failing into an error: ffmpeg could not be run, or it ran and ended without
// success, in which case its error output becomes part of the message.
Result<void> run_ffmpeg(const std::vector<std::string>& args) {
  auto result = run_captured("ffmpeg", args);
  if (!result) return std::unexpected(result.error());
  if (!result->status.success()) return std::unexpected(Error::text("ffmpeg failed: " + result->err));
  return {};
}

/// The intermediate files beside the recording, removed when it is made.
struct Scratch {
  fs::path carrier, marked;
  ~Scratch() {
    // Removal reports through an error code, so nothing is thrown from the destructor. The marked
    // file does not exist when the recording has no date.
    std::error_code ignored;
    fs::remove(carrier, ignored);
    fs::remove(marked, ignored);
  }
};

}  // namespace

std::string sei_nal(const std::vector<SeiMessage>& messages) {
  std::string rbsp;
  for (const SeiMessage& message : messages) {
    rbsp += sei_number(message.type) + sei_number(static_cast<int>(message.payload.size())) + message.payload;
  }
  // The stop bit that ends the payload, followed by zero bits up to the byte boundary.
  rbsp += '\x80';
  std::string nal("\x00\x00\x00\x01\x06", 5);
  int zeros = 0;
  for (const char c : rbsp) {
    const auto byte = static_cast<unsigned char>(c);
    // Two zeros followed by a byte of 0 to 3 could be taken for a start code, so 00 00 01 is
    // written as 00 00 03 01. The count restarts after the inserted byte, and the current byte is
    // then counted itself: four zeros become 00 00 03 00 00.
    if (zeros >= 2 && byte <= 3) {
      nal += '\x03';
      zeros = 0;
    }
    nal += c;
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return nal;
}

std::string mdpm_payload(std::string_view date, int zone) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The view need not end in a null byte, so it is copied for sscanf. Fields that cannot be read
  // stay 0.
  std::sscanf(std::string(date).c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
  std::string payload(kMdpmUuid);
  payload += "MDPM";
  // The number of five-byte entries that follow; it must change when an entry is added or removed.
  payload += '\x04';
  payload += std::string("\x13\x00\x00\x00\x00", 5);  // time code 00:00:00:00
  // The year is split into two bytes: June 2024 with zone 0x68 gives 18 68 20 24 06.
  payload += {'\x18', static_cast<char>(zone), bcd(year / 100), bcd(year % 100), bcd(month)};
  payload += {'\x19', bcd(day), bcd(hour), bcd(minute), bcd(second)};
  payload += std::string("\xe0\x01\x08\x00\x00", 5);  // maker and model
  return payload;
}

std::string insert_before_slices(std::string_view stream, std::string_view nal, bool key_frames) {
  std::string out;
  std::size_t copied = 0;
  bool first = true;
  // The bound leaves room for the three-byte start code, the NAL header at i + 3 and the first
  // slice byte at i + 4, all read below.
  for (std::size_t i = 0; i + 4 < stream.size(); ++i) {
    if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
    const int type = stream[i + 3] & 0x1f;
    // A slice whose first_mb_in_slice is 0 (its first bit set) begins a picture.
    const bool starts_picture = type >= 1 && type <= 5 && (stream[i + 4] & 0x80) != 0;
    if (starts_picture && (first || (key_frames && type == 5))) {
      // A zero in front belongs to a four-byte start code, so the cut is made before it and the
      // slice keeps its start code whole.
      const std::size_t at = i > 0 && stream[i - 1] == 0 ? i - 1 : i;
      out += stream.substr(copied, at - copied);
      out += nal;
      copied = at;
      first = false;
    }
    // Together with the loop's own step this moves on to the NAL header, just past the start code.
    i += 2;
  }
  // Adds everything after the last insertion; a stream in which no picture begins comes back
  // unchanged.
  return out + std::string(stream.substr(copied));
}

Result<void> write_avchd(const fs::path& file, const AvchdParams& params) {
  Scratch scratch{fs::path(file) += ".carrier.h264", fs::path(file) += ".sei.h264"};
  const std::string seconds = fmt::format("{:.3f}", params.seconds);
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  if (params.picture_start > 0.0) args.insert(args.end(), {"-ss", fmt::format("{:.3f}", params.picture_start)});
  // Key frames at the same pictures in both encodes, so the SEI of each ends up in one.
  const std::vector<std::string> key_frames = {"-g", std::to_string(params.keyframe_interval), "-sc_threshold", "0"};
  args.insert(args.end(), {"-f", "lavfi", "-i", fmt::format("testsrc2=size={}:rate={}", params.size, params.rate),
                           "-t", seconds, "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0"});
  args.insert(args.end(), key_frames.begin(), key_frames.end());
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-f", "h264", "-y", scratch.carrier.string()});
  if (auto encoded = run_ffmpeg(args); !encoded) return encoded;

  fs::path source = scratch.carrier;
  if (!params.date.empty()) {
    const std::string nal = sei_nal({{5, mdpm_payload(params.date, params.zone)}});
    write_file(scratch.marked, insert_before_slices(read_file(scratch.carrier), nal, params.date_in_key_frames));
    source = scratch.marked;
  }

  args = {"-hide_banner", "-loglevel", "error", "-f", "h264", "-r", std::to_string(params.rate), "-i", source.string()};
  if (!params.audio_codec.empty()) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
  }
  args.insert(args.end(), {"-map", "0:v"});
  if (!params.audio_codec.empty()) args.insert(args.end(), {"-map", "1:a"});
  const std::string length = fmt::format("{:.3f}", params.seconds + params.video_delay);
  if (params.video_delay > 0.0) args.insert(args.end(), {"-vf", fmt::format("setpts=PTS+{:.6f}/TB", params.video_delay)});
  args.insert(args.end(), {"-t", length, "-c:v", "libx264", "-preset", "veryfast", "-bf",
                           std::to_string(params.b_frames), "-pix_fmt", "yuv420p"});
  args.insert(args.end(), key_frames.begin(), key_frames.end());
  if (!params.date.empty()) args.insert(args.end(), {"-udu_sei", "1"});
  if (!params.audio_codec.empty()) args.insert(args.end(), {"-c:a", params.audio_codec, "-ac", "2"});
  args.insert(args.end(), {"-f", "mpegts"});
  // Said either way: ffmpeg writes 192-byte packets to a file named .m2ts on
  // its own, as test_media_service's scratch files are.
  args.insert(args.end(), {"-mpegts_m2ts_mode", params.packet_size == 192 ? "1" : "0"});
  if (params.ts_offset != 0.0) args.insert(args.end(), {"-output_ts_offset", fmt::format("{:.6f}", params.ts_offset)});
  args.insert(args.end(), {"-y", file.string()});
  return run_ffmpeg(args);
}

std::vector<std::pair<std::string, std::string>> avchd_query(const AvchdParams& params) {
  // The times keep as many decimals as write_avchd prints for them. The names must match those
  // read in avchd_params_from.
  return {{"seconds", fmt::format("{:.3f}", params.seconds)},
          {"rate", std::to_string(params.rate)},
          {"size", params.size},
          {"picture_start", fmt::format("{:.3f}", params.picture_start)},
          {"keyframe_interval", std::to_string(params.keyframe_interval)},
          {"b_frames", std::to_string(params.b_frames)},
          {"date", params.date},
          {"zone", std::to_string(params.zone)},
          {"date_in_key_frames", params.date_in_key_frames ? "1" : "0"},
          {"audio_codec", params.audio_codec},
          {"packet_size", std::to_string(params.packet_size)},
          {"ts_offset", fmt::format("{:.6f}", params.ts_offset)},
          {"video_delay", fmt::format("{:.6f}", params.video_delay)}};
}

AvchdParams avchd_params_from(const std::function<std::string(const std::string&)>& field) {
  AvchdParams params;
  // stod and stoi throw when the text holds no number, so the numeric fields must all be present.
  // Date and audio codec may be empty, which turns them off.
  params.seconds = std::stod(field("seconds"));
  params.rate = std::stoi(field("rate"));
  params.size = field("size");
  params.picture_start = std::stod(field("picture_start"));
  params.keyframe_interval = std::stoi(field("keyframe_interval"));
  params.b_frames = std::stoi(field("b_frames"));
  params.date = field("date");
  params.zone = std::stoi(field("zone"));
  params.date_in_key_frames = field("date_in_key_frames") == "1";
  params.audio_codec = field("audio_codec");
  params.packet_size = std::stoi(field("packet_size"));
  params.ts_offset = std::stod(field("ts_offset"));
  params.video_delay = std::stod(field("video_delay"));
  return params;
}

void make_avchd(const fs::path& file, const AvchdParams& params) {
#ifdef _WIN32
  if (auto recording = media_service_get("/avchd", avchd_query(params))) write_file(file, *recording);
#else
  // A failure is recorded without stopping the test, so the caller goes on even when no recording
  // was made.
  if (auto written = write_avchd(file, params); !written) ADD_FAILURE() << written.error().display();
#endif
}

}  // namespace tarnwick::testing
