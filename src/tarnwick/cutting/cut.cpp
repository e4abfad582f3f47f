#include "tarnwick/cutting/cut.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/mp4_check.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

Result<void> write_concat_list(const fs::path& list_path, const std::string& text) {
  std::FILE* list = open_file(list_path, "wb");
  if (list == nullptr) {
    return std::unexpected(Error::os(fmt::format("failed to create {}", path_text(list_path)), errno));
  }
  if (std::fwrite(text.data(), 1, text.size(), list) != text.size()) {
    const int code = errno;
    std::fclose(list);
    return std::unexpected(Error::os(fmt::format("failed to write {}", path_text(list_path)), code));
  }
  if (std::fclose(list) != 0) {
    return std::unexpected(Error::os(fmt::format("failed to write {}", path_text(list_path)), errno));
  }
  return {};
}

/// What the inpoint keeps short of a whole frame: more than the rounding of
/// its six decimals and of a 90 kHz time stamp.
constexpr double kInpointMargin = 0.0001;

// A transport stream has no index: ffmpeg's seek searches its packets by
// decoding time stamps and lands on one after the key frame before the seek
// point, and a stream copy starts at the next key frame, up to a GOP after
// the pitch (a concat list's inpoint seeks the same way). An mp4 cut instead
// starts at the key frame before and its edit list hides the frames ahead of
// the seek. So a transport stream's cut seeks to its key frame less
// kKeyFrameLead, which keeps the demuxer before that frame, and moves the
// time stamps back with -itsoffset so that the pitch's start is the clip's
// zero: the frames before it come out at negative times, which the mp4 muxer
// hides with an edit list, audio and video alike. Measured with ffmpeg 5.1 on
// H.264 with B-frames: the clip's first shown frame is the source's at the
// pitch's start and both streams start at 0. Joined files take -copyts: the
// concat demuxer's own start time is the earliest packet after its seek (the
// sound begins before the key frame), which without -copyts is taken off
// every time stamp as well. An output -ss in place of -itsoffset drops the
// packets before the pitch, so the picture starts at the next key frame
// again. Encoded audio is trimmed at the clip's zero: the encoder
// takes the trim of -t from its first sample, which would end the sound early.

/// More than the lead of a key frame's decoding time over its presentation
/// time that B-frames give (a few frames, at most 16), and short enough that
/// the seek rarely goes back a whole GOP.
constexpr double kKeyFrameLead = 0.5;

/// Where a transport stream's cut seeks, in seconds into its first source.
double key_frame_seek(const CutRequest& request) { return std::max(0.0, *request.key_frame - kKeyFrameLead); }

/// The -itsoffset that puts the pitch's start at the clip's time zero.
std::string pitch_at_zero(const CutRequest& request) {
  return fmt::format("{:.6f}", -(request.offset - key_frame_seek(request)));
}

// The audio codecs that ffmpeg's mp4 muxer writes without being asked for
// experimental support: its mp4 tag table less flac and truehd. Everything
// else, the whole PCM family first of all (camcorders and mirrorless cameras
// record it), makes the muxer refuse to start: "Could not find tag for codec".
constexpr std::string_view kMp4AudioCodecs[] = {
    "aac", "mp3", "mp2", "ac3", "eac3", "alac", "opus", "vorbis", "dts", "mp4als", "qcelp", "evrc", "mpegh_3d_audio",
};

}  // namespace

std::string concat_file_line(const fs::path& path) {
  // The list format reads paths relative to the list itself.
  std::error_code ignored;
  const fs::path full = fs::absolute(path, ignored);
  std::string line = "file '";
  for (char c : path_text(full.empty() ? path : full)) {
    if (c == '\'') {
      line += "'\\''";
    } else {
      line += c;
    }
  }
  line += "'\n";
  return line;
}

bool audio_copies_into_mp4(std::string_view codec) {
  return codec.empty() || std::ranges::find(kMp4AudioCodecs, codec) != std::end(kMp4AudioCodecs);
}

void discard(const fs::path& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

fs::path partial_path(const fs::path& output_path) {
  fs::path partial = output_path;
  partial.replace_extension(".partial.mp4");
  return partial;
}

std::vector<std::string> cut_arguments(const CutRequest& request, const fs::path& written, const SideOutput* side) {
  std::vector<std::string> args{"-hide_banner", "-nostats", "-loglevel", "error"};
  if (request.key_frame && request.sources.size() > 1) {
    args.insert(args.end(), {"-copyts", "-itsoffset", pitch_at_zero(request), "-f", "concat", "-safe", "0", "-i",
                             path_text(request.list_path)});
  } else if (request.key_frame) {
    args.insert(args.end(), {"-ss", fmt::format("{:.6f}", key_frame_seek(request)), "-itsoffset",
                             pitch_at_zero(request), "-i", path_text(request.sources.front())});
  } else if (request.sources.size() > 1) {
    args.insert(args.end(), {"-f", "concat", "-safe", "0", "-i", path_text(request.list_path)});
  } else {
    // The seek stands before the input so ffmpeg seeks in the input instead of decoding up to it.
    args.insert(args.end(), {"-ss", format_seconds(request.offset), "-i", path_text(request.sources.front())});
  }
  if (side != nullptr) args.insert(args.end(), side->input.begin(), side->input.end());
  args.insert(args.end(), {"-t", format_seconds(request.duration)});
  if (request.encode_audio) {
    if (request.key_frame) args.insert(args.end(), {"-af", "atrim=start=0"});
    args.insert(args.end(), {"-c:v", "copy", "-c:a", "aac", "-b:a", "192k"});
  } else {
    args.insert(args.end(), {"-c", "copy"});
  }
  args.insert(args.end(), {"-y", path_text(written)});
  if (side != nullptr) args.insert(args.end(), side->output.begin(), side->output.end());
  return args;
}

std::optional<std::string> unjoinable(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    if (path_text(file).find_first_of("\n\r") != std::string::npos) {
      return fmt::format("source path {} contains a line break and cannot be joined", path_text(file));
    }
  }
  return std::nullopt;
}

std::optional<std::string> ffmpeg_failure(const ExitStatus& status, const fs::path& written) {
  if (!status.success()) return fmt::format("ffmpeg exited with {}", status.render());
  if (!is_whole_mp4(written)) return fmt::format("ffmpeg exited with {} but the file is incomplete", status.render());
  return std::nullopt;
}

std::string concat_list_text(const CutRequest& request) {
  std::string text;
  for (const std::string& id : request.stream_ids) text += fmt::format("stream\nexact_stream_id {}\n", id);
  for (std::size_t i = 0; i < request.sources.size(); ++i) {
    text += concat_file_line(request.sources[i]);
    // A seek given to ffmpeg before a concat input keeps every packet from the
    // start of the first file; an inpoint drops them.
    if (i == 0 && request.key_frame) {
      text += fmt::format("inpoint {:.6f}\n", request.first_start_time + key_frame_seek(request));
    } else if (i == 0) {
      // Counted from the file's start, the earliest stream's, as -ss counts
      // (a camcorder's sound may begin before its picture). The list's seek
      // lands on the frame at or before the inpoint, -ss starts on the frame
      // at or after its point: just short of a frame later, the joined clip
      // starts on the frame a clip from one file would.
      const double nudge = std::max(0.0, request.frame_interval - kInpointMargin);
      const double inpoint = request.first_start_time + request.offset + nudge;
      // A transport stream starts between milliseconds (1.4 s, its frames
      // 1.405333 s on): rounded, the inpoint would miss the frame it means.
      text += request.first_start_time == 0.0 && nudge == 0.0 ? fmt::format("inpoint {}\n", format_seconds(inpoint))
                                                                : fmt::format("inpoint {:.6f}\n", inpoint);
    }
  }
  return text;
}

Result<CutOutcome> cut_clip(const CutRequest& request, const StopSignal* stop, FfmpegOutput output,
                            const SideOutput* side) {
  const bool joining = request.sources.size() > 1;
  if (joining) {
    if (auto written = write_concat_list(request.list_path, concat_list_text(request)); !written) {
      discard(request.list_path);
      return std::unexpected(written.error());
    }
  }
  const std::vector<std::string> args = cut_arguments(request, request.written_path, side);
  CutOutcome outcome;
  Result<ExitStatus> status = std::unexpected(Error::text("ffmpeg was not run"));
  if (output == FfmpegOutput::Captured || side != nullptr) {
    Result<CapturedOutput> captured = run_captured(find_ffmpeg(), args, stop);
    if (captured) {
      status = captured->status;
      (side != nullptr ? outcome.side_out : outcome.ffmpeg_out) = std::move(captured->out);
      outcome.ffmpeg_err = std::move(captured->err);
    } else {
      status = std::unexpected(captured.error());
    }
  } else {
    status = run_inherited(find_ffmpeg(), args, stop);
  }
  if (joining) discard(request.list_path);

  if (!status) {
    discard(request.written_path);
    return std::unexpected(status.error());
  }
  if (stop != nullptr && stop->requested()) {
    outcome.kind = CutOutcome::Kind::Interrupted;
  } else if (std::optional<std::string> failure = ffmpeg_failure(*status, request.written_path)) {
    outcome.reason = std::move(*failure);
  } else {
    outcome.kind = CutOutcome::Kind::Whole;
  }
  if (outcome.kind != CutOutcome::Kind::Whole) discard(request.written_path);
  return outcome;
}

Result<void> commit_clip(const fs::path& written, const fs::path& final_path) {
  std::error_code error;
  fs::rename(written, final_path, error);
  if (error) {
    discard(written);
    return std::unexpected(Error::os(fmt::format("cannot rename {} to {}", path_text(written), path_text(final_path)),
                                     error));
  }
  return {};
}

}  // namespace tarnwick
