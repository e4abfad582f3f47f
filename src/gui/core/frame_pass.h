// Many preview frames of one file from one ffmpeg run: one seek, one decode
// over the stretch, and the frames that separate grabs at the same seeks pick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tarnwick/cutting/cache.h"
#include "tarnwick/error.h"

namespace tarnwick::gui {

/// How ffmpeg counts a file's time: the first video stream's time base and the
/// file's start time, as ffprobe reports them.
struct StreamClock {
  std::int64_t tb_num = 1;
  std::int64_t tb_den = 1;
  std::int64_t start_us = 0;  ///< the container's start time in microseconds, 0 when it has none
};

/// Reads `ffprobe -show_entries stream=time_base:format=start_time,format_name
/// -of default=noprint_wrappers=1`: "time_base=1/15360", "start_time=0.000000"
/// and the container's name. An error for a transport stream, whose frames
/// extract_frame grabs one by one from a decode that starts before the seek.
Result<StreamClock> parse_stream_clock(std::string_view report);

/// The first tick of `clock` a grab seeking to `seek` seconds keeps: ffmpeg
/// reads the seek to whole milliseconds, adds the file's start time, and
/// rounds into the stream's ticks to the nearest, halves away from zero.
std::int64_t first_kept_tick(const StreamClock& clock, double seek);

/// Cuts the output of `-f image2pipe -vcodec png` into its pictures, by the
/// PNG chunks' own lengths up to each IEND. An error for bytes that are no
/// whole PNG.
Result<std::vector<FrameBytes>> split_png_stream(std::string_view bytes);

/// The pts of every frame that showinfo logged, in its order; none when a
/// line names no pts it can read.
std::optional<std::vector<std::int64_t>> parse_showinfo_pts(std::string_view log);

/// The frames at every one of `seeks` (seconds inside input_files[file_index])
/// from one ffmpeg run, in the order of `seeks`, each the very PNG extract_frame
/// returns for that seek: the first frame shown at or after it, 320 pixels wide.
/// A seek past the file's last frame gets the empty picture extract_frame gets
/// there. Decodes from the earliest seek to the frame of the latest, so the
/// seeks should lie close together. Refuses a transport stream (see
/// parse_stream_clock). Safe to call from several threads at once.
Result<std::vector<FrameBytes>> extract_frames(const std::vector<std::filesystem::path>& input_files,
                                               std::size_t file_index, std::span<const double> seeks);

}  // namespace tarnwick::gui
