// How long the calibration previews take to reach the frame cache through the four
// preview workers: the six frames of one offset, and all 150 of the slider's 25
// steps, as the window asks for them (request_previews_around: the step's six
// grabs, then one pass per stretch and file) against 150 separate grabs; and the six
// grabbed one after another on the calling thread. On a 640x360 and a 1920x1080
// recording. Usage: preview_bench [rounds], default 3.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "gui/core/frame_cache.h"
#include "gui/core/gui_app.h"
#include "gui/core/preview_times.h"
#include "tarnwick/error.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/media/frame_grab.h"
#include "tarnwick/platform/process.h"

namespace {

using namespace std::chrono_literals;
using tarnwick::gui::FrameKey;
using tarnwick::gui::GuiApp;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kOffset = 0;
constexpr int kPartSeconds = 60;
/// The window polls once per frame; a millisecond keeps the poll out of the figures.
constexpr auto kPollInterval = 1ms;
/// A round that takes this long has hung, not slowed down.
constexpr auto kGiveUpAfter = 120s;

/// A temporary folder removed with everything in it when the benchmark ends.
class ScratchDir {
 public:
  ScratchDir()
      : path_(std::filesystem::temp_directory_path() / fmt::format("tarnwick-preview-bench-{}", ::getpid())) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Two one-minute files of `size`, 30 fps, a keyframe every 2 s, as a venue camera
/// might record; the second continues the first's picture and clock.
tarnwick::Result<void> make_recording(const std::filesystem::path& folder, const std::string& size) {
  const std::vector<std::string> creation_times = {"2024-04-07T17:10:03.000000Z", "2024-04-07T17:11:03.000000Z"};
  for (std::size_t part = 0; part < creation_times.size(); ++part) {
    const std::filesystem::path file = folder / fmt::format("part{}.mp4", part + 1);
    const std::vector<std::string> args = {
        "-hide_banner", "-loglevel", "error",  //
        "-ss", std::to_string(part * kPartSeconds), "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30",
        "-t", std::to_string(kPartSeconds), "-c:v", "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p", "-g", "60", "-metadata", "creation_time=" + creation_times[part],
        "-y", file.string()};
    auto run = tarnwick::run_captured(tarnwick::find_ffmpeg(), args);
    if (!run) return std::unexpected(std::move(run.error()));
    if (!run->status.success()) return std::unexpected(tarnwick::Error::text("ffmpeg failed: " + run->err));
  }
  return {};
}

/// Eleven 8-second pitches every 10 s from 5 s on, so the six previews land early,
/// across the file boundary and late in the recording.
std::vector<tarnwick::ApiClip> make_pitches(tarnwick::UtcInstant recording_start) {
  std::vector<tarnwick::ApiClip> clips;
  for (int i = 0; i < 11; ++i) {
    tarnwick::ApiClip clip;
    clip.play_id = fmt::format("pitch-{}", i);
    clip.batter_name = "Dale Wendt";
    clip.inning = 1;
    clip.pitch_number = static_cast<std::uint32_t>(i + 1);
    clip.start_time = recording_start + std::chrono::seconds(5 + 10 * i);
    clip.end_time = clip.start_time + 8s;
    clips.push_back(std::move(clip));
  }
  return clips;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

/// Whether every slot of `offset` that has a time is in the cache of the current generation.
bool all_cached(const GuiApp& app, std::int32_t offset) {
  const tarnwick::gui::PreviewTimes times = app.preview_times(offset);
  for (std::size_t slot = 0; slot < times.size(); ++slot) {
    if (times[slot] && !app.frame_cache.contains(FrameKey{slot, app.preview_generation, offset})) return false;
  }
  return true;
}

/// Whether every cached slot of `offset` holds a picture; a failed grab would make the figures meaningless.
bool all_pictures(GuiApp& app, std::int32_t offset) {
  const tarnwick::gui::PreviewTimes times = app.preview_times(offset);
  for (std::size_t slot = 0; slot < times.size(); ++slot) {
    if (!times[slot]) continue;
    const auto frame = app.frame_cache.get(FrameKey{slot, app.preview_generation, offset});
    if (!frame || !*frame || (*frame)->empty()) return false;
  }
  return true;
}

/// Runs the window's per-frame preview intake until `done` holds; false when it never does.
template <typename Done>
bool pump_until(GuiApp& app, Done done) {
  const Clock::time_point deadline = Clock::now() + kGiveUpAfter;
  for (;;) {
    app.collect_preview_results();
    app.dispatch_pending_jobs();
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool nothing_outstanding(const GuiApp& app) { return app.in_flight.empty() && app.pending_jobs.empty(); }

struct WorkerRound {
  double six = 0.0;  ///< until the six frames of the offset are cached
  double all = 0.0;  ///< until every queued job has answered
};

enum class Ask {
  Around,    ///< request_previews_around: six grabs, then a pass per stretch and file
  Separate,  ///< every step's six frames as grabs of their own, nearest step first
  Alone,     ///< request_previews: the six frames and nothing else
};

/// One fresh generation through the workers. Waits for every queued job, so the
/// next round starts with idle workers and an empty queue.
std::optional<WorkerRound> time_workers(GuiApp& app, Ask ask) {
  app.reset_previews();
  const Clock::time_point start = Clock::now();
  switch (ask) {
    case Ask::Around:
      app.request_previews_around(kOffset);
      break;
    case Ask::Separate:
      for (const std::int32_t offset : tarnwick::gui::offsets_around(kOffset)) app.request_previews(offset);
      break;
    case Ask::Alone:
      app.request_previews(kOffset);
      break;
  }
  WorkerRound round;
  if (!pump_until(app, [&] { return all_cached(app, kOffset); })) return std::nullopt;
  round.six = seconds_since(start);
  if (!pump_until(app, [&] { return nothing_outstanding(app); })) return std::nullopt;
  round.all = seconds_since(start);
  if (!all_pictures(app, kOffset)) return std::nullopt;
  return round;
}

/// The same six grabs, one after another on this thread.
std::optional<double> time_one_thread(const GuiApp& app) {
  const Clock::time_point start = Clock::now();
  for (const std::optional<double>& t : app.preview_times(kOffset)) {
    if (!t) continue;
    const auto place = tarnwick::gui::map_time_to_file(app.file_durations, *t);
    if (!place) return std::nullopt;
    auto frame = tarnwick::extract_frame(
        tarnwick::grab_source(app.recording->files, app.recording->info, place->file_index), place->seek);
    if (!frame || !*frame || (*frame)->empty()) return std::nullopt;
  }
  return seconds_since(start);
}

int run_size(int rounds, const std::string& size) {
  const ScratchDir scratch;
  fmt::print("Generating two {} s files at {} in {}\n", kPartSeconds, size, scratch.path().string());
  if (auto made = make_recording(scratch.path(), size); !made) {
    fmt::print(stderr, "cannot generate the recording: {}\n", made.error().display());
    return 1;
  }

  GuiApp app;
  app.source = scratch.path();
  app.load_source();
  if (app.source_error || !app.recording_start) {
    fmt::print(stderr, "cannot load the recording: {}\n", app.source_error.value_or("no start time"));
    return 1;
  }
  // Set after loading so that loading queues nothing; each round starts its own generation.
  app.clips = make_pitches(*app.recording_start);

  fmt::print("Offset {} previews:", kOffset);
  for (const std::optional<double>& t : app.preview_times(kOffset)) fmt::print(" {}", t ? fmt::format("{:.1f}s", *t) : "-");
  fmt::print("\n");

  // One untimed pass brings the files and ffmpeg itself into the page cache.
  if (!time_one_thread(app)) {
    fmt::print(stderr, "a frame grab failed\n");
    return 1;
  }

  std::vector<double> one_thread;
  std::vector<double> around_six;
  std::vector<double> around_all;
  std::vector<double> separate_six;
  std::vector<double> separate_all;
  std::vector<double> alone_six;
  // Alternating the four keeps a change in the machine's load from favouring one.
  for (int round = 1; round <= rounds; ++round) {
    const std::optional<double> serial = time_one_thread(app);
    const std::optional<WorkerRound> around = time_workers(app, Ask::Around);
    const std::optional<WorkerRound> separate = time_workers(app, Ask::Separate);
    const std::optional<WorkerRound> alone = time_workers(app, Ask::Alone);
    if (!serial || !around || !separate || !alone) {
      fmt::print(stderr, "round {}: a frame grab failed or never arrived\n", round);
      return 1;
    }
    one_thread.push_back(*serial);
    around_six.push_back(around->six);
    around_all.push_back(around->all);
    separate_six.push_back(separate->six);
    separate_all.push_back(separate->all);
    alone_six.push_back(alone->six);
    fmt::print("round {}: one thread {:.3f} s; passes: six {:.3f} s, all {:.3f} s; separate grabs: six {:.3f} s, "
               "all {:.3f} s; six alone {:.3f} s\n",
               round, *serial, around->six, around->all, separate->six, separate->all, alone->six);
  }

  const double serial = median(one_thread);
  const std::size_t steps = tarnwick::gui::offsets_around(kOffset).size();
  fmt::print("\n{}: median of {} rounds, {} hardware threads:\n", size, rounds, std::thread::hardware_concurrency());
  fmt::print("  one thread, extract_frame x6:                   {:.3f} s\n", serial);
  fmt::print("  six frames, request_previews_around(0):         {:.3f} s  ratio to one thread {:.2f}\n",
             median(around_six), median(around_six) / serial);
  fmt::print("  six frames, behind {} steps of separate grabs:  {:.3f} s  ratio to one thread {:.2f}\n", steps,
             median(separate_six), median(separate_six) / serial);
  fmt::print("  six frames, request_previews(0) alone:          {:.3f} s  ratio to one thread {:.2f}\n",
             median(alone_six), median(alone_six) / serial);
  fmt::print("  all {} steps, a pass per stretch and file:      {:.3f} s\n", steps, median(around_all));
  fmt::print("  all {} steps, separate grabs:                   {:.3f} s  ratio to passes {:.2f}\n\n", steps,
             median(separate_all), median(separate_all) / median(around_all));
  return 0;
}

int run(int rounds) {
  for (const char* size : {"640x360", "1920x1080"}) {
    if (const int status = run_size(rounds, size); status != 0) return status;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  bool usable = argc <= 2;
  if (argc == 2) {
    const std::string_view text = argv[1];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rounds);
    usable = error == std::errc{} && end == text.data() + text.size();
  }
  if (!usable || rounds < 1) {
    fmt::print(stderr, "usage: preview_bench [rounds]\n");
    return 2;
  }
  return run(rounds);
}
