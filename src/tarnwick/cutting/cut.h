// One clip's ffmpeg run: the arguments, the concat list that joins files, and
// the temporary file that only becomes the clip once it is whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/error.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {

struct CutRequest {
  std::vector<std::filesystem::path> sources;  ///< one file, or the files a spanning clip joins
  double offset = 0.0;                         ///< seconds into the first source
  double duration = 0.0;                       ///< seconds
  std::filesystem::path list_path;             ///< the concat list, used when joining files
  std::filesystem::path written_path;          ///< where ffmpeg writes: a partial_path
  /// The sources' audio cannot be copied into mp4: the video is copied and the
  /// audio encoded to AAC.
  bool encode_audio = false;
  /// Where the first source's time stamps begin (VideoInfo::file_start_times):
  /// a concat list's inpoint is a time stamp, not seconds into the file.
  double first_start_time = 0.0;
  /// Seconds between the video's frames (VideoStream::frame_rate); 0: not known.
  double frame_interval = 0.0;
  /// The ids of the streams a joined clip takes (VideoInfo::file_stream_ids):
  /// the other tracks cameras write (time codes, sensor data) would shift
  /// the joined streams' time stamps. Empty: every stream the files have.
  std::vector<std::string> stream_ids;
  /// In a transport stream, the key frame at or before `offset` (seconds into
  /// the first source, as `offset` counts them): the cut starts there and the
  /// clip hides the frames before `offset`, as ffmpeg's cut of an mp4 does.
  /// None: the container's own seek serves (mp4, mov).
  std::optional<double> key_frame;
};

/// A second input and output the cut's ffmpeg run takes beside the clip's
/// (the clip sheet's picture), its output written to standard output.
struct SideOutput {
  std::vector<std::string> input;   ///< options and -i, after the clip's input
  std::vector<std::string> output;  ///< options and file, after the clip's file
};

struct CutOutcome {
  enum class Kind { Whole, Failed, Interrupted };
  Kind kind = Kind::Failed;
  std::string reason;      ///< why a cut failed: "ffmpeg exited with Some(1)"
  std::string ffmpeg_out;  ///< what ffmpeg printed, when it was captured
  std::string ffmpeg_err;
  std::string side_out;    ///< with a side output: what it wrote, in place of ffmpeg_out
};

/// How ffmpeg's own messages reach the console.
enum class FfmpegOutput { Inherited, Captured };

/// Whether ffmpeg's mp4 muxer takes audio of this codec (ffprobe's codec_name)
/// by stream copy. No audio at all ("") copies too.
bool audio_copies_into_mp4(std::string_view codec);

/// Where ffmpeg writes a clip before it is known to be whole: the final name
/// with ".partial.mp4" for ".mp4", so ffmpeg still picks the mp4 muxer.
std::filesystem::path partial_path(const std::filesystem::path& output_path);

/// The ffmpeg arguments of a cut. A spanning cut seeks inside its concat list
/// (an inpoint on the first file), so the clip holds only its own stretch.
/// A cut with a key frame seeks just before it and sets the clip's time zero
/// at `offset`.
/// `side` (may be null) adds its input and output.
std::vector<std::string> cut_arguments(const CutRequest& request, const std::filesystem::path& written,
                                       const SideOutput* side = nullptr);

/// One concat list line naming `path` by its full path, "file '...'": a
/// quote closes the quoted text, is escaped, and reopens it.
std::string concat_file_line(const std::filesystem::path& path);

/// Why `files` cannot be named in a concat list, if they cannot: a line break
/// would end a line early and name another file.
std::optional<std::string> unjoinable(const std::vector<std::filesystem::path>& files);

/// Why the file ffmpeg wrote to `written` is no whole mp4, or nothing when it
/// is one: ffmpeg's exit, or a file left incomplete despite it.
std::optional<std::string> ffmpeg_failure(const ExitStatus& status, const std::filesystem::path& written);

/// The concat list's text: one "file '...'" line per source with its full path,
/// the first followed by its inpoint.
std::string concat_list_text(const CutRequest& request);

/// Runs ffmpeg for one clip into its written path. Unless the outcome is
/// Whole, nothing of the cut is left on disk; the concat list never is. The
/// error is fatal to the run: ffmpeg could not be started, or the concat list
/// could not be written. A `side` output (may be null) takes Captured output.
Result<CutOutcome> cut_clip(const CutRequest& request, const StopSignal* stop, FfmpegOutput output,
                            const SideOutput* side = nullptr);

/// Moves a whole cut to the clip's final name, replacing an older clip in one
/// step. On failure the cut is removed and the error says why.
Result<void> commit_clip(const std::filesystem::path& written, const std::filesystem::path& final_path);

/// Removes a file if it is there; used for cuts that will never be committed.
void discard(const std::filesystem::path& path);

}  // namespace tarnwick
