// The offset search on generated games, for bench/find_offset.sh:
//
//   offset_game game FOLDER [key=value ...]   makes a game (GameSpec's fields by
//       name; kind=pitches|random|still) and prints what the search found in it
//   offset_game search CLIPS_JSON FILE...      searches a game made before (its
//       clips.json and files) again, as a changed search sees it
//   offset_game time CLIPS FILE...            times reading the files' frames and
//       the search of CLIPS clips spread over them
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/game_maker.h"
#include "support/hand_recording.h"
#include "tarnwick/alignment/offset_finder.h"
#include "tarnwick/alignment/timeline.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/service/clip_answer.h"

namespace {

using namespace tarnwick;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Returns the exit code 1, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "offset_game: %s\n", message.c_str());
  return 1;
}

// Writes one setting into spec and returns false for an unknown key or kind, leaving spec as it
// was. Text that does not start with a number reads as 0 for the numeric fields.
bool set_field(testing::GameSpec& spec, const std::string& key, const std::string& value) {
  const double number = std::atof(value.c_str());
  // The maps hold pointers into the caller's spec, so a write through the found entry changes that
  // spec. They are rebuilt on each call and must not outlive it.
  std::map<std::string, double*> reals = {
      {"seconds", &spec.seconds},           {"gap_min", &spec.gap_min},
      {"gap_max", &spec.gap_max},           {"clip_seconds", &spec.clip_seconds},
      {"burst_seconds", &spec.burst_seconds}, {"distractors", &spec.distractors},
      {"pitches_before", &spec.pitches_before}, {"pitches_after", &spec.pitches_after},
      {"clock_error", &spec.clock_error}};
  // These fields take the parsed number cut toward zero, so rate=29.97 sets 29. A new whole-number
  // field belongs here, since the pointer type decides the conversion.
  std::map<std::string, int*> whole = {{"files", &spec.files},         {"rate", &spec.rate},
                                       {"keyframe_interval", &spec.keyframe_interval},
                                       {"pitch_motion", &spec.pitch_motion}, {"background", &spec.background},
                                       {"grain", &spec.grain}};
  if (auto it = reals.find(key); it != reals.end()) {
    *it->second = number;
  } else if (auto it2 = whole.find(key); it2 != whole.end()) {
    *it2->second = static_cast<int>(number);
  } else if (key == "seed") {
    // Parsed from the text in base 10 rather than taken from number, then narrowed to 32 bits.
    spec.seed = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
  } else if (key == "size") {
    spec.size = value;
  } else if (key == "encoder") {
    spec.encoder = value;
  } else if (key == "container") {
    spec.container = value;
  } else if (key == "kind") {
    if (value == "pitches") spec.kind = testing::GameSpec::Kind::Pitches;
    else if (value == "random") spec.kind = testing::GameSpec::Kind::RandomMotion;
    else if (value == "still") spec.kind = testing::GameSpec::Kind::Still;
    else return false;
  } else {
    return false;
  }
  return true;
}

int game(const std::vector<std::string>& words) {
  if (words.empty()) return fail("game needs a folder");
  testing::GameSpec spec;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const auto equals = words[i].find('=');
    if (equals == std::string::npos || !set_field(spec, words[i].substr(0, equals), words[i].substr(equals + 1))) {
      return fail("unknown setting " + words[i]);
    }
  }
  const fs::path folder = text_path(words[0]);
  // Fresh each time: the benchmark times the search on games it has not seen.
  auto made = testing::make_fresh_game(folder, spec);
  if (!made) return fail(made.error().display());
  auto clips = read_clip_answer(made->clips_json);
  if (!clips) return fail(clips.error().display());
  // Beside the video, for a look at what the search saw.
  std::ofstream(folder / "clips.json", std::ios::binary) << made->clips_json;
  auto info = probe_video(made->files);
  if (!info) return fail(info.error().display());
  auto found = find_calibration_offset(testing::probed_recording(made->files, *info), *clips);
  if (!found) return fail(found.error().display());
  std::printf("pitches=%zu error=%s found=%d offset=%s strength=%.1f runner_up=%s runner_up_strength=%.1f\n",
              made->pitches, format_seconds(spec.clock_error).c_str(), found->found ? 1 : 0,
              format_seconds(found->offset).c_str(), found->strength, format_seconds(found->runner_up_offset).c_str(),
              found->runner_up_strength);
  return 0;
}

int search(const std::vector<std::string>& words) {
  if (words.size() < 2) return fail("search needs a clip list and files");
  std::ifstream in(text_path(words[0]), std::ios::binary);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto clips = read_clip_answer(json);
  if (!clips) return fail(clips.error().display());
  std::vector<fs::path> files;
  for (std::size_t i = 1; i < words.size(); ++i) files.push_back(text_path(words[i]));
  auto info = probe_video(files);
  if (!info) return fail(info.error().display());
  auto found = find_calibration_offset(testing::probed_recording(files, *info), *clips);
  if (!found) return fail(found.error().display());
  std::printf("found=%d offset=%s strength=%.1f runner_up=%s runner_up_strength=%.1f\n", found->found ? 1 : 0,
              format_seconds(found->offset).c_str(), found->strength, format_seconds(found->runner_up_offset).c_str(),
              found->runner_up_strength);
  return 0;
}

int time(const std::vector<std::string>& words) {
  if (words.size() < 2) return fail("time needs a clip count and files");
  // Text that is not a number gives 0, and the search then runs with an empty clip list.
  const int count = std::atoi(words[0].c_str());
  std::vector<fs::path> files;
  for (std::size_t i = 1; i < words.size(); ++i) files.push_back(text_path(words[i]));
  auto info = probe_video(files);
  if (!info) return fail(info.error().display());

  // Started after the probe, so read= covers reading the frames and laying them on the timeline,
  // but not probing.
  const auto read_start = Clock::now();
  std::vector<std::vector<VideoFrame>> per_file;
  for (const fs::path& file : files) {
    auto frames = read_video_frames(file);
    if (!frames) return fail(frames.error().display());
    per_file.push_back(std::move(*frames));
  }
  // per_file was filled in the order in which the files went to probe_video, so the frames and the
  // starts worked out from its durations are passed in step.
  const std::vector<VideoFrame> frames = lay_frames_on_timeline(per_file, end_to_end_starts(info->file_durations));
  const auto read_end = Clock::now();

  // Clips of 8 s spread evenly over the recording, listed an hour off.
  std::vector<ApiClip> clips;
  // Dividing by count + 1 leaves a gap before the first clip and after the last start: 3 clips in
  // 3600 s start at 900, 1800 and 2700.
  const double gap = info->total_duration / (count + 1);
  for (int i = 0; i < count; ++i) {
    ApiClip clip;
    clip.play_id = fmt::format("t{}", i);
    // Taking off 3600 s lists the clip an hour early, so the one meant for 900 is listed at -2700.
    // The cast drops any part of a millisecond.
    clip.start_time = info->recording_start + std::chrono::milliseconds(static_cast<long long>(((i + 1) * gap - 3600.0) * 1000));
    clip.end_time = clip.start_time + std::chrono::seconds(8);
    clips.push_back(clip);
  }
  // Wall time, and this process's own CPU time, which a busy machine disturbs less.
  const auto search_start = Clock::now();
  // Read just inside the wall-clock readings, so both spans enclose the search and little else.
  const std::clock_t cpu_start = std::clock();
  // Only the time taken and the candidate count are reported; whether an offset was found does not
  // matter here, as the clips are made up.
  const OffsetSearchResult result = search_offset(frames, info->total_duration, info->recording_start, clips);
  const std::clock_t cpu_end = std::clock();
  const auto search_end = Clock::now();
  const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
  std::printf("frames=%zu read=%.3f search=%.3f search_cpu=%.3f candidates=%zu\n", frames.size(),
              seconds(read_end - read_start), seconds(search_end - search_start),
              static_cast<double>(cpu_end - cpu_start) / CLOCKS_PER_SEC, result.candidates);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) return fail("usage: offset_game game FOLDER [key=value ...] | time CLIPS FILE...");
  // A copy, not a reference: the erase below moves the later words down, so a reference to the
  // front would then name the wrong word.
  const std::string command = words.front();
  words.erase(words.begin());
  if (command == "game") return game(words);
  if (command == "search") return search(words);
  // The vector argument picks the function above over the C library's time.
  if (command == "time") return time(words);
  return fail("unknown command " + command);
}
