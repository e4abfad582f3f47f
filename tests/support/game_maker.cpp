/*
 * Makes a synthetic recording with ffmpeg and the clip list that belongs to it. One seeded
 * generator draws the clip windows first and then the bursts of motion; the bursts become a filter
 * graph for the encoder, while the windows become the JSON list. make_game chooses between the
 * cache and a fresh encode, and both routes finish in date_game_files, so the files of either
 * carry the same dates. Failures of ffmpeg come back as errors.
 */
#include "support/game_maker.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "support/game_cache.h"
#include "tarnwick/datetime.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// A span of motion in seconds of video time; it may start before 0 or end after the recording
// does.
struct Burst {
  double from;
  double to;
};

// Both a failure to start and an unsuccessful exit become errors; the second carries what ffmpeg
// wrote to stderr.
Result<void> run_ffmpeg(const std::vector<std::string>& args) {
  auto done = run_captured("ffmpeg", args);
  if (!done) return std::unexpected(done.error());
  if (!done->status.success()) {
    return std::unexpected(Error::text(fmt::format("ffmpeg failed ({}): {}", done->status.render(), done->err)));
  }
  return {};
}

/// overlay's enable expression: true inside any of the bursts.
std::string enable_expression(const std::vector<Burst>& bursts) {
  // between() yields 1 or 0, so the sum is non-zero while at least one burst is on, and
  // overlapping bursts do no harm.
  std::string expression;
  for (const Burst& burst : bursts) {
    if (!expression.empty()) expression += '+';
    expression += fmt::format("between(t,{:.3f},{:.3f})", burst.from, burst.to);
  }
  return expression;
}

/// The filter graph: a still textured picture, moving test patterns for the
/// background, a patch of fresh noise that sways about during every burst,
/// and grain over everything. Input 0 is the picture.
std::string filter_graph(const GameSpec& spec, int width, int height, const std::vector<Burst>& bursts) {
  std::string graph = "[0:v]format=yuv420p[v0];\n";
  std::string last = "v0";
  int label = 0;
  // Lays one more source over the result so far and makes that the new result: the first call puts
  // s0 over v0 and names it v1, the second puts s1 over v1 and names it v2.
  const auto add_overlay = [&](const std::string& source, const std::string& placement) {
    const std::string in = fmt::format("s{}", label);
    const std::string out = fmt::format("v{}", ++label);
    graph += fmt::format("{}[{}];\n[{}][{}]overlay={}[{}];\n", source, in, last, in, placement, out);
    last = out;
  };
  if (spec.kind != GameSpec::Kind::Still) {
    if (spec.background >= 1) {
      // Dividing by 2 and multiplying again rounds down to an even size, which suits the halved
      // chroma planes of yuv420p. At 160x90 this gives 64x36, at 320x180 twice that.
      const int w = 64 * width / 160 / 2 * 2, h = 36 * height / 90 / 2 * 2;
      add_overlay(fmt::format("testsrc2=s={}x{}:r={}", w, h, spec.rate),
                  fmt::format("x={}:y={}", width - w - 6, height - h - 4));
    }
    if (spec.background >= 2) {
      // The hue turns by 90 degrees a second, so the colours change as well as the pattern.
      add_overlay(fmt::format("testsrc2=s={}x{}:r={},hue=h=90*t", 96 * width / 160 / 2 * 2, 54 * height / 90 / 2 * 2,
                              spec.rate),
                  "x=4:y=4");
    }
    // ffmpeg's expressions nest only so deep: one overlay per few dozen bursts.
    constexpr std::size_t kBurstsPerOverlay = 40;
    // 100 bursts make overlays of 40, 40 and 20; with no bursts no patch is added, so the enable
    // expression is never empty.
    for (std::size_t from = 0; from < bursts.size(); from += kBurstsPerOverlay) {
      const std::vector<Burst> some(bursts.begin() + static_cast<std::ptrdiff_t>(from),
                                    bursts.begin() + static_cast<std::ptrdiff_t>(std::min(bursts.size(), from + kBurstsPerOverlay)));
      // The pitcher takes the same share of the picture whatever its size.
      const int patch = (spec.pitch_motion <= 1 ? 20 : spec.pitch_motion == 2 ? 30 : 44) * width / 160 / 2 * 2;
      const int amount = spec.pitch_motion <= 1 ? 35 : spec.pitch_motion == 2 ? 60 : 90;
      // At 160x90 with pitch_motion 2 the patch is 30 pixels wide and swings 32 to either side of
      // x=65 and 6 to either side of y=30. The quotes keep the commas inside between() from being
      // read as filter separators.
      add_overlay(fmt::format("color=c=0x806048:s={}x{}:r={},noise=alls={}:allf=t+u", patch, patch, spec.rate, amount),
                  fmt::format("x='{}+{}*sin(5*t)':y='{}+{}*sin(3*t)':enable='{}'", width / 2 - patch / 2, width / 5,
                              height / 2 - patch / 2, 6 * height / 90, enable_expression(some)));
    }
  }
  // Both branches must end in [out], the label make_fresh_game maps; null passes the picture
  // through unchanged.
  if (spec.grain > 0) {
    graph += fmt::format("[{}]noise=alls={}:allf=t[out]\n", last, spec.grain);
  } else {
    graph += fmt::format("[{}]null[out]\n", last);
  }
  return graph;
}

}  // namespace

Result<void> date_game_files(const Game& game, const GameSpec& spec) {
  // A transport stream carries no creation time: the recording starts where
  // its files' modification times, less their lengths, say. An mp4 says it in
  // its creation time, and its files keep the time they were written.
  if (spec.container != "ts") return {};
  auto start = parse_rfc3339_strict(kGameStartUtc);
  if (!start) return std::unexpected(start.error());
  for (std::size_t k = 0; k < game.files.size(); ++k) {
    // The files must be in recording order: for 120 seconds in two files, the first ends at 60 and
    // the second at 120.
    const double end = spec.seconds * static_cast<double>(k + 1) / static_cast<double>(game.files.size());
    const auto written = std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(start->time_since_epoch()) +
        std::chrono::milliseconds(std::llround(end * 1000.0)));
    std::error_code error;
    fs::last_write_time(game.files[k], std::chrono::file_clock::from_sys(written), error);
    if (error) return std::unexpected(Error::text("cannot date " + path_text(game.files[k])));
  }
  return {};
}

Result<Game> make_game(const fs::path& folder, const GameSpec& spec) {
  const auto cache = environment_variable("TARNWICK_TEST_MEDIA_CACHE");
  // An empty variable counts as unset. The cache fills its entries through make_fresh_game, not
  // through here, so the two do not call each other in a circle.
  if (cache && !cache->empty()) return cached_game(text_path(*cache), folder, spec);
  return make_fresh_game(folder, spec);
}

// The order of the random draws is part of the result: a draw added or moved changes everything
// drawn after it for the same seed.
Result<Game> make_fresh_game(const fs::path& folder, const GameSpec& spec) {
  std::mt19937 random(spec.seed);
  const auto uniform = [&](double from, double to) { return std::uniform_real_distribution<double>(from, to)(random); };
  int width = 160, height = 90;
  if (std::sscanf(spec.size.c_str(), "%dx%d", &width, &height) != 2) return std::unexpected(Error::text("bad size"));

  // Clip windows in video time; the pitch list may reach past either end.
  std::vector<double> windows;
  // Gaps run from start to start, and a window must end within the listed span: with 120 seconds,
  // 8-second clips and nothing after, the last one starts at 112 or earlier.
  for (double at = -spec.pitches_before + uniform(1.0, 6.0); at + spec.clip_seconds <= spec.seconds + spec.pitches_after;
       at += uniform(spec.gap_min, spec.gap_max)) {
    windows.push_back(at);
  }
  std::vector<Burst> bursts;
  const auto burst_at = [&](double middle) {
    // A burst_seconds of 2.0 gives lengths from 1.5 to 2.5 seconds.
    const double length = spec.burst_seconds * uniform(0.75, 1.25);
    bursts.push_back({middle - length / 2.0, middle + length / 2.0});
  };
  if (spec.kind == GameSpec::Kind::Pitches) {
    for (double window : windows) burst_at(window + spec.clip_seconds / 2.0 + uniform(-0.3, 0.3));
  }
  // RandomMotion gets as many bursts as there are windows, whatever distractors says. Otherwise
  // the share is rounded: 0.5 over 7 windows gives 4. For Still, filter_graph leaves out any
  // bursts drawn here.
  const double random_bursts = spec.kind == GameSpec::Kind::RandomMotion
                                   ? static_cast<double>(windows.size())
                                   : std::round(spec.distractors * static_cast<double>(windows.size()));
  for (int i = 0; i < static_cast<int>(random_bursts); ++i) burst_at(uniform(0.0, spec.seconds));
  // Only bursts wholly outside the recording go; their windows stay in the pitch list.
  std::erase_if(bursts, [&](const Burst& burst) { return burst.to < 0.0 || burst.from > spec.seconds; });

  fs::create_directories(folder);
  const fs::path picture = folder / "picture.png";
  // The automaton adds a row per frame, so the frame numbered after the height is one where the
  // texture has filled the picture. Taking spec.seed here too ties the picture to the game.
  auto drawn = run_ffmpeg({"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                           fmt::format("cellauto=rule=30:s={}:random_seed={}:random_fill_ratio=0.5,trim=start_frame={}:"
                                       "end_frame={}",
                                       spec.size, spec.seed, height, height + 1),
                           "-frames:v", "1", "-y", path_text(picture)});
  if (!drawn) return std::unexpected(drawn.error());
  const fs::path script = folder / "graph.txt";
  {
    // The inner scope closes the stream, so the script is complete on disk before ffmpeg reads it.
    std::ofstream out(script, std::ios::binary);
    out << filter_graph(spec, width, height, bursts);
  }

  auto codec = encoder_words(spec.encoder);
  if (!codec) return std::unexpected(codec.error());
  if (spec.container != "mp4" && spec.container != "ts") return std::unexpected(Error::text("bad container"));
  // The looped picture has no end of its own; -t sets the length.
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-loop", "1", "-framerate",
                                   std::to_string(spec.rate), "-i", path_text(picture), "-filter_complex_script",
                                   path_text(script), "-map", "[out]", "-t", fmt::format("{:.3f}", spec.seconds)};
  args.insert(args.end(), codec->begin(), codec->end());
  // This is kGameStartUtc as Eastern wall-clock time, four hours behind, though marked Z; the two
  // must change together.
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-g", std::to_string(spec.keyframe_interval), "-metadata",
                           "creation_time=2024-04-07T17:10:03Z"});
  Game game;
  if (spec.files <= 1) {
    game.files.push_back(folder / ("part1." + spec.container));
    args.insert(args.end(), {"-y", path_text(game.files.back())});
  } else {
    std::string splits;
    // There is one split fewer than files: 120 seconds in three files gives 40.000,80.000.
    for (int k = 1; k < spec.files; ++k) {
      if (!splits.empty()) splits += ',';
      splits += fmt::format("{:.3f}", spec.seconds * k / spec.files);
    }
    for (int k = 1; k <= spec.files; ++k) game.files.push_back(folder / fmt::format("part{}.{}", k, spec.container));
    // The segment muxer cuts at keyframes, so the same times are forced as keyframes to make the
    // cuts land there. Numbering from 1 makes its names match those already put in game.files.
    args.insert(args.end(), {"-force_key_frames", splits, "-f", "segment", "-segment_times", splits,
                             "-segment_start_number", "1", "-reset_timestamps", "1", "-y",
                             path_text(folder / ("part%d." + spec.container))});
  }
  auto encoded = run_ffmpeg(args);
  if (!encoded) return std::unexpected(encoded.error());
  fs::remove(picture);
  fs::remove(script);
  // Dating has to follow the encode, which sets modification times of its own.
  auto dated = date_game_files(game, spec);
  if (!dated) return std::unexpected(dated.error());

  // The service's times: a pitch seen at video time v was listed at
  // start + v − error, so that a calibration offset of `error` puts it back.
  auto start = parse_rfc3339_strict(kGameStartUtc);
  if (!start) return std::unexpected(start.error());
  const auto instant = [&](double seconds) {
    return *start + std::chrono::milliseconds(std::llround(seconds * 1000.0));
  };
  game.clips_json = "{\"clips\": [\n";
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // A window at 10 seconds with a clock error of 2 is listed at 8, so its start_time is
    // 21:10:11.
    const double listed = windows[i] - spec.clock_error;
    // The fields are derived from the index alone: i = 31 gives g031, Batter 5, inning 2, pitch 2.
    // The last clip gets no comma, which JSON would reject.
    game.clips_json += fmt::format(
        "  {{\"play_id\": \"g{:03d}\", \"batter_name\": \"Batter {}\", \"inning\": {}, \"pitch_number\": {}, "
        "\"pitch_result\": \"Ball\", \"start_time\": \"{}\", \"end_time\": \"{}\"}}{}\n",
        i, i % 9 + 1, i / 30 + 1, i % 5 + 1, format_rfc3339(instant(listed)),
        format_rfc3339(instant(listed + spec.clip_seconds)), i + 1 < windows.size() ? "," : "");
  }
  game.clips_json += "]}\n";
  // Counts the listed windows, including those outside the recording or without a burst.
  game.pitches = windows.size();
  return game;
}

}  // namespace tarnwick::testing
