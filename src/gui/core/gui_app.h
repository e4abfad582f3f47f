// The desktop program's whole state: one record owned by the window's thread.
// Background threads never touch it; they get copies and answer through queues.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gui/core/calibration.h"
#include "gui/core/export_job.h"
#include "gui/core/frame_cache.h"
#include "gui/core/preview_worker.h"
#include "gui/core/motion_strip.h"
#include "gui/core/preview_times.h"
#include "tarnwick/alignment/offset_search.h"
#include "tarnwick/media/video_frames.h"
#include "tarnwick/alignment/recording.h"
#include "tarnwick/camera_clock.h"
#include "tarnwick/channel.h"
#include "tarnwick/clip_error.h"
#include "tarnwick/datetime.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/service/clip.h"
#include "tarnwick/service/pitch_file.h"
#include "tarnwick/timeline_mode.h"

namespace tarnwick::gui {

inline constexpr std::size_t kFrameCacheEntries = 150;
inline constexpr std::size_t kFrameCacheBytes = 25'165'824;
inline constexpr std::size_t kPreviewQueueCapacity = 64;
inline constexpr std::size_t kPreviewWorkers = 4;
/// Seconds between two frames of a file beyond which they are grabbed in two passes.
inline constexpr double kMaxPassGap = 4.0;

/// What the offset search thread hands back: its result, or why it could not finish.
using OffsetSearchAnswer = Result<OffsetSearchResult>;

/// The recording's frames as its indexes list them, laid on the timeline, and
/// the motion series over them: read once per source and timeline, drawn by
/// the strip and searched by "Find offset".
struct MotionReading {
  /// The recording whose files were read, on the starts it lays them at.
  std::shared_ptr<const Recording> recording;
  std::vector<VideoFrame> frames;
  std::vector<double> series;  ///< one value per kOffsetStep
};
using MotionAnswer = Result<std::shared_ptr<const MotionReading>>;

/// Whether two recordings lay the same files at the same starts, so that one's
/// frames on the timeline are the other's; false when either is missing.
bool same_laying(const std::shared_ptr<const Recording>& a, const std::shared_ptr<const Recording>& b);

/// How a clip job ended short of its last clip, told to the window before its final progress.
struct ClipJobEnd {
  enum class Kind { Failed, Stopped, Done };
  Kind kind = Kind::Failed;
  std::string text;  ///< the run's error, or how many clips were saved where
  std::optional<std::filesystem::path> sheet;  ///< Done: the clip sheet the run wrote, if it wrote one
};

/// Settings that differ between the program and its tests.
struct GuiOptions {
  /// Base URL of the clip-data service; none means the library's configured one.
  std::optional<std::string> api_base_url;
  std::chrono::milliseconds fetch_timeout = kDefaultFetchTimeout;
  /// The preview workers take no job until release_preview_workers(): a test
  /// then sees exactly what the queue and the backlog were given, however fast
  /// the workers would have been.
  bool hold_preview_workers = false;
};

class GuiApp {
 public:
  /// Creates the frame cache and the preview queues and starts the four preview workers.
  explicit GuiApp(GuiOptions options = {});
  /// Closes the job queue, joins the workers in start order, stops a running
  /// clip job's cut and waits for it, and waits for a load or fetch under way.
  ~GuiApp();
  /// Lets workers held by GuiOptions::hold_preview_workers start; nothing once they run.
  void release_preview_workers();
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;
  GuiApp(GuiApp&&) = delete;
  GuiApp& operator=(GuiApp&&) = delete;

  // Previews (previews.cpp). `offset` is a slider value; the previews are of
  // the base plus that value.
  PreviewTimes preview_times(std::int32_t offset) const;
  /// Queues a job for every slot of `offset` that has a time and is neither cached nor in flight.
  void request_previews(std::int32_t offset);
  /// request_previews for `offset`, then the frames of its neighbours that are
  /// neither cached nor in flight, in one-pass grabs (one per file and
  /// stretch) queued behind the six of `offset`.
  void request_previews_around(std::int32_t offset);
  /// Starts a new generation: forgets every cached, queued and waiting preview.
  void reset_previews();

  // The source (source.cpp).
  /// Lists and probes `source` on a thread of its own, reading its creation
  /// time on `camera_clock`; called right after the user picked it. The old
  /// recording goes at once; poll_source_load takes the new one. Ignored while
  /// a load is under way.
  void load_source();
  bool loading_source() const { return source_load_.has_value(); }
  /// Every frame: takes the opened recording once its load has answered.
  void poll_source_load();
  /// A new choice in "Camera clock": the recording start is worked out again
  /// from the creation time already read, and the previews start over.
  void set_camera_clock(CameraClock clock);
  /// A new "Recording start" (none: the files' own dates): the starts are
  /// worked out again without probing, and the previews start over.
  void set_given_start(std::optional<GivenStart> start);
  /// Text typed into "Recording start": empty takes the files' own dates, a
  /// whole start is taken at once, half-typed text changes nothing yet.
  void set_recording_start_text(std::string text);
  /// A new choice in "Timeline": the files are laid again and the previews start over.
  void set_timeline(TimelineMode mode);
  /// Takes every finished preview of the current generation into the cache.
  void collect_preview_results();
  /// Offers the backlog to the job queue, oldest first, until the queue is full.
  void dispatch_pending_jobs();

  // The calibration offset (calibration.cpp).
  /// "Base (s)" changed: rounded to 0.1 s and kept within ±21600; a new value
  /// requests the previews around the slider, and the cache keeps the old ones.
  void set_calibration_base(double seconds);
  /// Base plus the slider value `slider`, in milliseconds: the frame keys' offset.
  std::int32_t effective_offset_ms(std::int32_t slider) const;
  /// Base plus slider in seconds: what the previews show and "Clip!" cuts with.
  double effective_offset() const;

  // "Find offset" (find_offset.cpp).
  /// A source is loaded, clips are fetched and no search is running.
  bool find_offset_enabled() const;
  bool finding_offset() const { return offset_search_.has_value(); }
  /// The "Find offset" click: searches copies of the loaded files and clips on a
  /// thread of its own, on the strip's reading of the frames once that is there
  /// (it waits for a reading under way). A reset of the previews (new source,
  /// fetch, "Reset Previews", camera clock) before it answers makes the answer stale.
  void start_offset_search();
  /// Every frame: starts a search asked for by the opening arguments once it
  /// can run, and takes a running search's answer when it is there.
  void poll_offset_search();

  // Fetch and the "Clip!" row (fetch.cpp).
  /// The "Fetch" click: loads the clips of `game_pk` on a thread of its own
  /// unless they are loaded already. Ignored while a fetch is under way.
  void fetch();
  bool fetching() const { return clip_fetch_.has_value(); }
  /// Every frame: takes the fetch's answer once it is there.
  void poll_fetch();
  bool clip_enabled() const;
  /// The "Pitch file…" pick (pitch_file_load.cpp): reads the list of `file`
  /// (a pitch list .json or a tracking export .csv) on a thread of its own,
  /// as a fetch loads one. Ignored while a fetch or another load is under way.
  void load_pitch_file(std::filesystem::path file);
  bool loading_pitch_file() const { return pitch_file_load_.has_value(); }
  /// Every frame: takes the loaded list once it is there.
  void poll_pitch_file();
  /// The line under the source when the pitches miss the recording at the
  /// offset in use: none inside (nothing to clip), or fewer than half;
  /// none when most fall inside or nothing is loaded (coverage_line.cpp).
  std::optional<std::string> coverage_line() const;
  /// What a list that misses the recording tells the user to check, in the
  /// window's own words: the field or file the pitches came from, the
  /// recording start and the camera clock.
  std::string what_to_check() const;
  /// Whether to explain that an output folder is needed before clipping.
  bool show_output_hint() const;

  // "Export…" (export_job.cpp): the timeline and, of several files, the movie, into the output folder.
  bool export_enabled() const;
  void start_export();

  // Clip job (clip_job.cpp).
  /// The "Clip!" click: starts one clip job on copies of the loaded source and clips.
  void start_clipping();
  /// Takes the clip job's progress; joins the job once it is done.
  void poll_clip_progress();
  bool clip_job_running() const { return clipping; }
  /// The "Stop" click: the running cut ends as Ctrl-C ends it on the command
  /// line (its ffmpeg ended, its partial file removed); the clips saved stay.
  void stop_clipping();
  /// "Stop" was clicked and the job has not ended yet.
  bool stopping_clips() const { return clipping && clip_stop_ && clip_stop_->requested(); }

  /// Everything a frame does before it draws: takes in what the background
  /// threads answered (previews, clip progress, source load, fetch, search,
  /// motion) and hands the preview workers what waits. The window and the
  /// tests both run it.
  void step();

  // The motion strip (motion.cpp).
  /// Every frame: takes the motion reading once it is there.
  void poll_motion_read();
  /// Makes pitch `index` (in the list) the middle pair of previews until the
  /// next reset; an index past the list changes nothing.
  void pick_pitch(std::size_t index);
  /// The key of `slot`'s frame at slider value `offset`, the picked pitch included.
  FrameKey preview_key(std::size_t slot, std::int32_t offset) const;
  bool reading_motion() const { return motion_read_ != nullptr; }
  /// How many times the files' indexes have been read for their frames, by
  /// the strip and by searches that had no reading of the strip to take.
  std::size_t frame_readings() const { return frame_readings_; }
  /// The 1-based place of the picked pitch, 0 for none.
  std::uint32_t picked_place() const { return picked_pitch ? static_cast<std::uint32_t>(*picked_pitch + 1) : 0; }

  /// True once after something asked for another frame: an accepted preview,
  /// and every poll while a clip job, a load, a fetch, a search or a motion reading runs.
  bool take_repaint_request() { return std::exchange(repaint_requested_, false); }

  // Preview machinery.
  Sender<PreviewJob> preview_jobs;
  Receiver<PreviewResult> preview_results;
  std::vector<std::thread> preview_workers;
  std::deque<PreviewJob> pending_jobs;
  FrameCache frame_cache{kFrameCacheEntries, kFrameCacheBytes};
  std::unordered_set<FrameKey, FrameKeyHash> in_flight;
  std::uint64_t preview_generation = 0;

  // The loaded recording, read through these where no recording means none.
  /// The loaded files in the timeline's order; empty while nothing is loaded.
  const std::vector<std::filesystem::path>& input_files() const;
  /// Seconds of each loaded file, in the order of input_files().
  const std::vector<double>& file_durations() const;
  /// The recording's start on the chosen clock and start; none while nothing
  /// is loaded or the files' dates give no start on them.
  std::optional<UtcInstant> recording_start() const;
  /// Seconds from the recording start to each file's start on the chosen
  /// timeline; empty while the files have no start or cannot be laid on it.
  const std::vector<double>& file_starts() const;
  /// Why the files cannot be laid on the chosen timeline (overlapping files).
  std::optional<std::string> timeline_error() const;

  // Source and its timeline.
  std::optional<std::filesystem::path> source;
  std::optional<std::filesystem::path> output_dir;
  CameraClock camera_clock;
  /// The text beside "Camera clock" while a fixed offset is chosen; it may be
  /// half typed, camera_clock keeps the last offset that was whole.
  std::string fixed_offset_text = "+00:00";
  /// The text of "Recording start", as typed; empty takes the files' own dates.
  std::string recording_start_text;
  /// The start that text gives, once it is whole; none for an empty field.
  std::optional<GivenStart> given_start;
  /// How the files are laid on the timeline: the "Timeline" choice.
  TimelineMode timeline = TimelineMode::EndToEnd;
  /// Text of the last failed source load; cleared by a successful one.
  std::optional<std::string> source_error;
  /// The recording's warnings (a gap between files), or else a start taken
  /// from a file's modification time, in one line under the source.
  std::optional<std::string> source_warning;
  /// The source as it was opened: its files and the creation times read from
  /// them, kept so that another clock or timeline needs no new probe. Jobs
  /// share it rather than copy it; it is replaced, never changed.
  std::shared_ptr<const Recording> recording;

  // Clips.
  std::uint32_t game_pk = 0;
  std::vector<ApiClip> clips;
  std::optional<std::uint32_t> loaded_game_pk;
  std::optional<std::uint32_t> fetched_game_pk;
  std::optional<ClipFetchError> fetch_error;
  /// "Loaded 40 pitches from game.csv" after a pitch file loaded; cleared by a fetch.
  std::optional<std::string> pitch_file_status;
  /// Why the last pitch file could not be read; the clips loaded earlier stay.
  std::optional<std::string> pitch_file_error;
  /// The loaded pitch file's identity for the folder's settings; empty for a fetched list.
  std::string loaded_pitch_list;
  /// The "Offset (s)" slider, whole seconds counted from calibration_base.
  std::int32_t calibration_offset = 0;
  /// "Base (s)": seconds, on 0.1 s steps within ±21600; set with set_calibration_base.
  double calibration_base = 0.0;

  // "Find offset".
  /// "--calibration-offset auto": run the search as soon as it is enabled.
  bool find_offset_when_ready = false;
  /// The last search's outcome, as the window shows it beside the button.
  std::optional<std::string> offset_status;
  /// Why the last search could not run to its end (a file that cannot be read).
  std::optional<std::string> offset_error;

  // The motion strip.
  /// The reading of the loaded source on its timeline, once it is done.
  std::shared_ptr<const MotionReading> motion;
  /// Why the source's frames cannot be read from its index, in one line.
  std::optional<std::string> motion_error;
  /// The stretch of the recording the strip shows; empty for all of it.
  StripView strip_view;
  /// A pitch the user picked on the strip: the middle previews show it.
  std::optional<std::size_t> picked_pitch;
  /// The last search's answer, found or refused, for its curve.
  std::optional<OffsetSearchResult> last_search;

  // Clip job.
  /// "Keep clips already cut": the next job keeps the clips an earlier run with
  /// the same settings cut into the output folder.
  bool keep_earlier_clips = false;
  bool clipping = false;
  float progress = 0.0f;
  std::optional<Receiver<float>> clip_progress;
  std::optional<std::thread> clip_thread;
  /// "Clipping stopped: ..." after a job the engine gave up on; cleared by the next "Clip!".
  std::optional<std::string> clip_error;
  /// "Stopped: 3 clips saved in DIR" after a job "Stop" or closing ended; cleared by the next "Clip!".
  std::optional<std::string> clip_stopped;
  ExportJob export_job;
  /// The clip sheet a finished clip job wrote, which "Open clip sheet" opens (clip_sheet.cpp).
  std::optional<std::filesystem::path> clip_sheet;
  void open_clip_sheet();

 private:
  using JobChannel = std::pair<Sender<PreviewJob>, Receiver<PreviewJob>>;
  using ResultChannel = std::pair<Sender<PreviewResult>, Receiver<PreviewResult>>;
  GuiApp(GuiOptions options, JobChannel jobs, ResultChannel results);

  /// A running search: asked to stop and joined when it is dropped.
  struct OffsetSearch {
    OffsetSearch() = default;
    OffsetSearch(const OffsetSearch&) = delete;
    OffsetSearch& operator=(const OffsetSearch&) = delete;
    ~OffsetSearch();
    std::uint64_t generation = 0;  ///< preview_generation when it started
    std::unique_ptr<StopSignal> stop;
    /// None while it waits for the strip's reading of the frames.
    std::optional<Receiver<OffsetSearchAnswer>> answer;
    std::thread thread;
  };

  /// The running reading of the motion series, stopped and joined when dropped.
  /// Its thread ends once `answer` holds the reading or is closed.
  struct MotionRead {
    MotionRead() = default;
    MotionRead(const MotionRead&) = delete;
    MotionRead& operator=(const MotionRead&) = delete;
    ~MotionRead();
    std::unique_ptr<StopSignal> stop;
    std::optional<Receiver<MotionAnswer>> answer;
    std::thread thread;
  };

  /// A load of the source under way: joined when dropped (a probe cannot be
  /// stopped, and it ends by itself).
  struct SourceLoad {
    SourceLoad() = default;
    SourceLoad(const SourceLoad&) = delete;
    SourceLoad& operator=(const SourceLoad&) = delete;
    ~SourceLoad();
    /// What it reads the files on: another choice meanwhile means another load.
    CameraClock camera_clock;
    std::optional<GivenStart> given_start;
    TimelineMode timeline = TimelineMode::EndToEnd;
    std::optional<Receiver<Result<Recording>>> answer;
    std::thread thread;
  };

  /// A fetch under way, joined when dropped: it ends by the fetch timeout at the latest.
  struct ClipFetch {
    ClipFetch() = default;
    ClipFetch(const ClipFetch&) = delete;
    ClipFetch& operator=(const ClipFetch&) = delete;
    ~ClipFetch();
    std::uint32_t game_pk = 0;
    std::optional<Receiver<std::expected<std::vector<ApiClip>, ClipFetchError>>> answer;
    std::thread thread;
  };

  /// A pitch file read under way, joined when dropped: a read of one file ends by itself.
  struct PitchFileLoad {
    PitchFileLoad() = default;
    PitchFileLoad(const PitchFileLoad&) = delete;
    PitchFileLoad& operator=(const PitchFileLoad&) = delete;
    ~PitchFileLoad();
    std::filesystem::path file;
    std::optional<Receiver<Result<PitchList>>> answer;
    std::thread thread;
  };
  std::optional<PitchFileLoad> pitch_file_load_;
  /// Takes a fetched or read list as the window's clips.
  void take_clips(std::vector<ApiClip> list);

  /// Starts reading the motion of the files on their timeline, unless that
  /// reading is done or under way; drops one of other files or starts.
  void start_motion_read();
  /// Joins the retired readings that have ended.
  void join_retired_reads();
  /// The recording when its files have starts on the chosen timeline, none otherwise.
  std::shared_ptr<const Recording> laid_recording() const;
  /// Whether the reading under way, done or failed is of the files on their current starts.
  bool motion_read_is_current() const { return same_laying(motion_recording_, laid_recording()); }
  /// Starts the thread of the search offset_search_ holds, on the strip's
  /// frames when they are of the current files and starts; leaves it waiting
  /// while the strip still reads them, and ends it with the strip's error
  /// when they cannot be read.
  void launch_offset_search();

  void offer_job(PreviewJob job);
  /// Where recording time t lies in the files on the chosen timeline; none past the end or in a gap.
  std::optional<FileSeek> locate(double t) const;
  /// Marks `frames` in flight and queues them as passes: one per file, split
  /// where the times jump by more than kMaxPassGap.
  void queue_passes(std::vector<std::pair<FileSeek, FrameKey>> frames);
  /// Says the recording's notes and warnings, and takes its warning line.
  void take_recording();
  /// What load_source does once the files are opened, or could not be.
  void take_opened(Result<Recording> opened);
  /// What fetch does once the service has answered for `pk`.
  void take_fetched(std::uint32_t pk, std::expected<std::vector<ApiClip>, ClipFetchError> fetched);
  /// The previews start over on the clips now loaded, when a start places them.
  void restart_previews_on_clips();
  /// The starts read again on the camera clock and the given start.
  void reread_starts();
  void finish_clip_job();
  void take_offset_answer(OffsetSearchAnswer answer);

  GuiOptions options_;
  /// What the preview workers wait for before their first job; gone once set.
  std::optional<std::promise<void>> workers_hold_{std::in_place};
  bool repaint_requested_ = false;
  /// How the running clip job ended: given up, stopped or done.
  std::optional<Receiver<ClipJobEnd>> clip_end_;
  /// What "Stop" and closing the window request of the running job: one per
  /// job, held where it stays put until the job is joined.
  std::unique_ptr<StopSignal> clip_stop_;
  std::optional<OffsetSearch> offset_search_;
  std::unique_ptr<MotionRead> motion_read_;
  /// Readings of files no longer shown: asked to stop, and joined by step()
  /// once they have ended, so that a new source never waits for the old one.
  std::vector<std::unique_ptr<MotionRead>> retired_reads_;
  std::optional<SourceLoad> source_load_;
  std::optional<ClipFetch> clip_fetch_;
  /// What the reading under way, done or failed reads.
  std::shared_ptr<const Recording> motion_recording_;
  /// The recording holds the files' dates, but they give no start on the
  /// chosen clock and start: kept so another choice can read them again.
  bool starts_unread_ = false;
  std::size_t frame_readings_ = 0;
};

}  // namespace tarnwick::gui
