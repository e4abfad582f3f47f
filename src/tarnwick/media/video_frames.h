// The frames of a file's video track: when each is shown, how many bytes it
// takes and whether it is a key frame. Encoders spend their bytes on motion,
// so this is what the offset search measures a game's motion with, without
// decoding a single picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

struct VideoFrame {
  /// presentation time in seconds from the file's start: ffprobe's pts_time, less
  /// ffprobe's start_time for a transport stream (see ts_index.h)
  double time = 0.0;
  std::uint64_t size = 0;  ///< bytes
  bool key = false;
};

/// What a frame is to the frames around it, as far as the offset search needs
/// to know: a key frame; an anchor (a P frame, or an I frame that is no key
/// frame), shown after every frame decoded before it; or a reordered frame, a
/// B-frame, shown before a frame decoded earlier (the anchor it leans on).
enum class FrameType { Key, Anchor, Reordered };

/// The type of each of `frames`, which are in decoding order, told from their
/// presentation times alone: so it holds for every container whose frames
/// carry times (mp4/mov through `ctts`, transport streams through their PES
/// time stamps) without reading a byte of the pictures.
std::vector<FrameType> frame_types(std::span<const VideoFrame> frames);

/// Reads the packet list that `ffprobe -select_streams v:0 -show_entries
/// packet=pts_time,size,flags -of csv=p=0` writes: "pts_time,size,flags" per
/// line, in decoding order. Packets without a time are left out.
Result<std::vector<VideoFrame>> parse_packet_list(std::string_view csv);

/// Asks ffprobe for the first video stream's packet list. ffprobe reads the
/// whole file for it, so this is the way in only where the index does not serve.
/// A requested `stop` ends that reading with an error.
Result<std::vector<VideoFrame>> probe_video_frames(const std::filesystem::path& file,
                                                   const StopSignal* stop = nullptr);

/// The video frames of one source file: from its mp4/mov index where it has
/// one with a video track, from its packets when it is a transport stream
/// (ts_index.h), from ffprobe's packet list otherwise. A damaged index is an
/// error ("index of FILE: ..."), not a reason to ask ffprobe.
Result<std::vector<VideoFrame>> read_video_frames(const std::filesystem::path& file,
                                                  const StopSignal* stop = nullptr);

}  // namespace tarnwick
