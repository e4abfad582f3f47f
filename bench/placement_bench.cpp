// How long placing and naming a long pitch list takes: the per-clip work that
// runs before any ffmpeg is started.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "tarnwick/alignment/timeline.h"
#include "tarnwick/cutting/naming.h"

namespace {

using namespace std::chrono_literals;

// Both benchmarks handle this many clips per iteration and report it as their item count, so their
// rates read as clips per second.
constexpr std::size_t kClipCount = 100'000;
const tarnwick::UtcInstant kRecordingStart{std::chrono::sys_days{std::chrono::year{2024} / 4 / 7} + 21h};

/// One pitch every 7.3 s over 20 half-hour files, with names that need folding.
struct Game {
  // Twenty files of 1800 s make the 36,000 s in total_duration. place_clips gets both values, so
  // they have to change together.
  std::vector<double> file_durations = std::vector<double>(20, 1800.0);
  double total_duration = 20 * 1800.0;
  std::vector<tarnwick::ApiClip> clips;

  Game() {
    // Both lists have four entries and are indexed by i % 4, so a given batter is always paired
    // with the same result.
    const std::vector<std::string> batters = {"Rúben Ostávio", "Dale Wendt Jr.", "Ícaro", "Kel O'Varra"};
    const std::vector<std::string> results = {"Called Strike", "Ball", "Foul (Bunt)", "In play, out(s)"};
    clips.reserve(kClipCount);
    // Start times advance 373 ms per clip: clip 1 starts 0.373 s in, and the last, i = 99,999, at
    // 37,299.627 s, past the 36,000 s of files.
    for (std::size_t i = 0; i < kClipCount; ++i) {
      tarnwick::ApiClip clip;
      clip.play_id = "0f3c9a1e-" + std::to_string(i) + "/b:" + std::to_string(i % 7);
      clip.batter_name = batters[i % batters.size()];
      clip.inning = static_cast<std::uint32_t>(1 + i % 9);
      clip.pitch_number = static_cast<std::uint32_t>(1 + i % 6);
      // Clips 0, 5, 10 and so on keep pitch_result unset, so naming a clip without a result is
      // measured too.
      if (i % 5 != 0) clip.pitch_result = results[i % results.size()];
      // Spread over more than the recording so every outcome shows up.
      clip.start_time =
          kRecordingStart + std::chrono::milliseconds(static_cast<long long>(i) * 373 % 40'000'000);
      clip.end_time = clip.start_time + 8s;
      clips.push_back(std::move(clip));
    }
  }
};

void BM_PlaceClips(benchmark::State& state) {
  // Built outside the timed loop, so making the clips does not count.
  const Game game;
  for (auto _ : state) {
    auto placement =
        tarnwick::place_clips(-1.5, game.file_durations, kRecordingStart, game.total_duration, game.clips);
    benchmark::DoNotOptimize(placement);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kClipCount));
}
BENCHMARK(BM_PlaceClips)->Unit(benchmark::kMillisecond);

void BM_ClipFileNames(benchmark::State& state) {
  const Game game;
  for (auto _ : state) {
    std::size_t total_length = 0;
    for (std::size_t k = 0; k < game.clips.size(); ++k)
      total_length += tarnwick::clip_file_name(k, game.clips[k]).size();
    // Summing the lengths gives every name a use, so the compiler cannot drop the naming work.
    benchmark::DoNotOptimize(total_length);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kClipCount));
}
BENCHMARK(BM_ClipFileNames)->Unit(benchmark::kMillisecond);

}  // namespace
