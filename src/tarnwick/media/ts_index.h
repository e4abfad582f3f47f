// The video frames of an MPEG transport stream (.ts, and the .mts/.m2ts files
// of AVCHD camcorders, which put a 4-byte time stamp before each 188-byte
// packet) and the camera's date, read from the packets in one pass without
// decoding a picture: ffprobe would read the whole file too, but far slower.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/media/avchd_date.h"
#include "tarnwick/media/mp4_boxes.h"
#include "tarnwick/media/video_frames.h"

namespace tarnwick {

struct TsIndex {
  /// The video frames in decoding order (file order).
  std::vector<VideoFrame> frames;
  /// The camera's date, from the MDPM SEI of the first H.264 frames (see read_ts_camera_date).
  std::optional<CameraDate> camera_date;
};

/// Whether the source starts with transport stream packets of 188 bytes, or
/// of 192 with the sync byte 4 bytes in. False too when it cannot be read.
bool is_transport_stream(ByteSource& source);

/// Reads the whole stream once, a megabyte a read: the PAT, the first
/// program's PMT, and that program's first video stream (H.264, HEVC or
/// MPEG-2), whose PES packets are its frames, one each.
///
/// A frame's size is the bytes of its PES payload, which is ffprobe's packet
/// size (but for HEVC, whose first and last frame ffmpeg 5.1's parser makes a
/// byte longer and shorter: it counts the zero that opens a four-byte start
/// code with the frame before). It is a key frame when its packet has the random access indicator or
/// its first picture is one decoding can start at, as ffprobe counts them: an
/// H.264 IDR slice or a recovery point SEI before it, an HEVC IRAP picture, an
/// MPEG-2 I picture. Its time is its presentation time stamp in seconds from
/// the file's start, which is the earliest first time stamp among the
/// program's video and audio streams: ffprobe's format start_time, where
/// `ffmpeg -ss 0` starts. So a frame's time is ffprobe's pts_time less the
/// start_time, and a cut made with `-ss T` begins at the frame of time T.
/// Time stamps count on across the wrap of their 33 bits; frames without one
/// are left out.
///
/// Not a transport stream, or no PAT, PMT or video stream in it, is an error
/// that names the file: "transport stream NAME: ...". Damage gives what can
/// still be read: a last packet cut short (a camera's interrupted last write)
/// is left out, the reading picks up again after bytes that are no packets,
/// and damaged PAT or PMT sections are passed over for the next good copy.
Result<TsIndex> read_ts_index(ByteSource& source, std::string_view name);

/// The camera's date alone, for opening a recording: the first MDPM SEI with
/// the date tags among the H.264 frames that begin in the file's first 4 MiB,
/// reading no further than needed. Nothing when there is none there, or its
/// digits make no date; an error, as read_ts_index gives, when the source is
/// no transport stream.
Result<std::optional<CameraDate>> read_ts_camera_date(ByteSource& source, std::string_view name);

}  // namespace tarnwick
