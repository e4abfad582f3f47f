// The files cameras write, cut by tarnwick_cli as a real process against a
// loopback service: phones' .mov files, GoPro chapters, a camcorder's AVCHD
// card, and files without a date.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli/served_lists.h"  // first: on Windows it brings winsock2.h before windows.h
#ifndef _WIN32
#include "support/game_maker.h"
#include "support/loopback_service.h"
#endif
#include "cli/cli_run.h"
#include "support/avchd_maker.h"
#include "support/env.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

/// `count` frames of `video` from frame `first` on.
std::vector<std::string> frames_of(const fs::path& video, std::size_t first, std::size_t count) {
  const std::vector<std::string> all = testing::frame_hashes(video);
  if (first + count > all.size()) return {"(only " + std::to_string(all.size()) + " frames)"};
  return {all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

/// The frames of `a` from `first` on, then those of `b` from its start: `count` in all.
std::vector<std::string> frames_across(const fs::path& a, std::size_t first, const fs::path& b, std::size_t count) {
  std::vector<std::string> all = testing::frame_hashes(a);
  const std::vector<std::string> more = testing::frame_hashes(b);
  all.insert(all.end(), more.begin(), more.end());
  if (first + count > all.size()) return {"(only " + std::to_string(all.size()) + " frames)"};
  return {all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CameraFiles : public ::testing::Test {
 protected:
  /// Serves `clips` (the JSON list) as the pitch list of Game PK 745.
  void serve(std::string clips) { lists_.serve(std::move(clips)); }

  TempDir dir_;
  testing::ServedLists lists_;
};

TEST_F(CameraFiles, PhoneMovFolderIsTakenOnItsOwnClockAndCutWithAacAudio) {
  // A phone's two files: creation_time holds the true instant, the creation
  // date the phone's local time with its offset. The PCM audio stands for the
  // cameras that record it; mp4 cannot hold it.
  const fs::path game = dir_ / "DCIM";
  fs::create_directories(game);
  testing::make_video(game / "IMG_0001.MOV", {.seconds = 4.0, .creation_time = "2024-06-14T23:05:00Z",
                                              .audio_codec = "pcm_s16le",
                                              .creation_date = "2024-06-14T19:05:00-0400"});
  testing::make_video(game / "IMG_0002.MOV", {.seconds = 4.0, .picture_start = 4.0,
                                              .creation_time = "2024-06-14T23:05:04Z", .audio_codec = "pcm_s16le",
                                              .creation_date = "2024-06-14T19:05:04-0400"});
  testing::write_file(game / "notes.txt", "");
  serve(R"([{"play_id": "m1", "batter_name": "Ann Lee", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
             "start_time": "2024-06-14T23:05:01Z", "end_time": "2024-06-14T23:05:02Z"},
            {"play_id": "m2", "batter_name": "Ann Lee", "inning": 1, "pitch_number": 2, "pitch_result": "Strike",
             "start_time": "2024-06-14T23:05:03.500Z", "end_time": "2024-06-14T23:05:05Z"}])");

  auto result = run_cli({path_text(game), "-o", path_text(dir_ / "clips"), "--game-pk", "745", "--camera-clock",
                         "auto"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  const fs::path first = dir_ / "clips" / "inning_1" / "0_Lee1_Ball_m1.mp4";
  const fs::path spanning = dir_ / "clips" / "inning_1" / "1_Lee2_Strike_m2.mp4";
  EXPECT_EQ(result.out,
            "Taking 2 .mov files: the folder holds no .mp4 files\n"
            "Video start: 2024-06-14 23:05:00 UTC (UTC), duration 8.000s\n"
            "Camera clock: auto (UTC-04:00 from the file's own creation date)\n"
            "Loaded 2 clips\n"
            "Sync offset: 1.000s (including calibration +0.000s)\n"
            "Audio: pcm_s16le cannot be copied into mp4 files; the clips get AAC audio, and their video is copied\n"
            "Clipping #0 m1 → seek 1.000s for 1.000s → " + path_text(first) + "\n"
            "Saved " + path_text(first) + "\n"
            "Clipping #1 m2 → seek 3.500s for 1.500s → " + path_text(spanning) + "\n"
            "Saved " + path_text(spanning) + "\n"
            "All done!\n");
  EXPECT_EQ(result.err, "");

  // The files were joined in name order: the spanning clip runs from the first into the second.
  std::vector<std::string> timeline = testing::frame_hashes(game / "IMG_0001.MOV");
  const std::vector<std::string> second = testing::frame_hashes(game / "IMG_0002.MOV");
  timeline.insert(timeline.end(), second.begin(), second.end());
  ASSERT_EQ(timeline.size(), 80u);
  EXPECT_EQ(testing::frame_hashes(first), std::vector<std::string>(timeline.begin() + 10, timeline.begin() + 20));
  EXPECT_EQ(testing::frame_hashes(spanning),
            std::vector<std::string>(timeline.begin() + 35, timeline.begin() + 50));
  EXPECT_EQ(testing::stream_codec(first, "audio"), "aac");
  EXPECT_EQ(testing::stream_codec(spanning, "audio"), "aac");
}

TEST_F(CameraFiles, AacFileKeepsTheStreamCopyAndAutoFallsBackToEastern) {
  // No creation date of its own: auto reads creation_time as eastern, as the default clock does, and says so.
  const fs::path game = dir_ / "game.mp4";
  testing::make_video(game, {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z", .audio_codec = "aac"});
  serve(R"([{"play_id": "a1", "batter_name": "Ann Lee", "inning": 1, "pitch_number": 1, "pitch_result": "Ball",
             "start_time": "2024-04-07T21:10:04Z", "end_time": "2024-04-07T21:10:05Z"}])");
  const fs::path clip = dir_ / "clips" / "inning_1" / "0_Lee1_Ball_a1.mp4";
  const std::string cut_lines = "Loaded 1 clips\n"
                                "Sync offset: 1.000s (including calibration +0.000s)\n"
                                "Clipping #0 a1 → seek 1.000s for 1.000s → " + path_text(clip) + "\n"
                                "Saved " + path_text(clip) + "\n"
                                "All done!\n";
  const std::string start = "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 4.000s\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, start + cut_lines},
      {{"--camera-clock", "auto"},
       start + "Camera clock: auto (no creation date with an offset in " + path_text(game) + "; read as eastern)\n" +
           cut_lines},
  };
  for (const auto& [clock, out] : cases) {
    std::vector<std::string> args{path_text(game), "-o", path_text(dir_ / "clips"), "--game-pk", "745"};
    args.insert(args.end(), clock.begin(), clock.end());
    auto result = run_cli(args);
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testing::stream_codec(clip, "audio"), "aac");
  }
}


/// A pitch of Ann Lee's, in inning 1, as the service lists it.
std::string pitch(const std::string& play_id, int number, const std::string& start, const std::string& end) {
  return R"({"play_id": ")" + play_id + R"(", "batter_name": "Ann Lee", "inning": 1, "pitch_number": )" +
         std::to_string(number) + R"(, "pitch_result": "Ball", "start_time": ")" + start + R"(", "end_time": ")" + end +
         R"("})";
}

fs::path clip_path(const fs::path& clips, int index, int number, const std::string& play_id) {
  return clips / "inning_1" / (std::to_string(index) + "_Lee" + std::to_string(number) + "_Ball_" + play_id + ".mp4");
}

TEST_F(CameraFiles, GoProChaptersOfTwoRecordingsAreCutInRecordingOrder) {
  // Recording 50 runs 17:10:03 to 17:10:11 in two chapters; after a battery
  // change recording 51 starts at 17:10:14. Name order would put 51 second.
  const fs::path card = dir_ / "card";
  const fs::path folder = card / "DCIM" / "100GOPRO";
  fs::create_directories(folder);
  const fs::path first = folder / "GH010050.MP4", second = folder / "GH020050.MP4", next = folder / "GH010051.MP4";
  testing::make_video(first, {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z", .timecode = "17:10:03:00"});
  testing::make_video(second, {.seconds = 4.0, .picture_start = 4.0, .creation_time = "2024-04-07T17:10:07Z",
                               .timecode = "17:10:07:00"});
  testing::make_video(next, {.seconds = 4.0, .picture_start = 11.0, .creation_time = "2024-04-07T17:10:14Z",
                             .timecode = "17:10:14:00"});
  testing::write_file(folder / "GH010050.LRV", "");
  serve("[" + pitch("g1", 1, "2024-04-07T21:10:04Z", "2024-04-07T21:10:05Z") + ", " +
        pitch("g2", 2, "2024-04-07T21:10:06.500Z", "2024-04-07T21:10:07.500Z") + ", " +
        pitch("g3", 3, "2024-04-07T21:10:15Z", "2024-04-07T21:10:16Z") + "]");
  const std::string listing = "Taking the camera's recording folder DCIM/100GOPRO on the card\n"
                              "Taking GoPro chapters in recording order: 3 files in 2 recordings\n";

  const fs::path clips = dir_ / "clips";
  auto result = run_cli({path_text(card), "-o", path_text(clips), "--game-pk", "745", "--timeline", "creation-times"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with(listing + "Video start: 2024-04-07 21:10:03 UTC (UTC), duration 12.000s\n"))
      << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(testing::frame_hashes(clip_path(clips, 0, 1, "g1")), frames_of(first, 10, 10));
  EXPECT_EQ(testing::frame_hashes(clip_path(clips, 1, 2, "g2")), frames_across(first, 35, second, 10));
  EXPECT_EQ(testing::frame_hashes(clip_path(clips, 2, 3, "g3")), frames_of(next, 10, 10));

  // End to end the chapters are still in recording order: one warning, of the real stop.
  auto laid = run_cli({path_text(card), "-o", path_text(dir_ / "laid"), "--game-pk", "745", "--dry-run"});
  EXPECT_EQ(laid.status.code, 0) << laid.err;
  EXPECT_TRUE(laid.out.starts_with(listing)) << laid.out;
  EXPECT_EQ(laid.err, "Warning: " + path_text(next) + " starts 3.000s after " + path_text(second) +
                          " ends, by their creation times; the run lays them end to end (--timeline "
                          "creation-times lays each file at its own start)\n"
                          // End to end the recording is over before the last pitch.
                          "Skipping g3: non-positive duration 0.000s\n");
}

TEST_F(CameraFiles, CreationTimesOutOfNameOrderAreLaidInRecordingOrder) {
  // A copy renamed the files: b.mp4 was recorded first.
  const fs::path game = dir_ / "game";
  fs::create_directories(game);
  testing::make_video(game / "a.mp4", {.seconds = 4.0, .picture_start = 4.0, .creation_time = "2024-04-07T17:10:07Z"});
  testing::make_video(game / "b.mp4", {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z"});
  serve("[" + pitch("o1", 1, "2024-04-07T21:10:04Z", "2024-04-07T21:10:05Z") + ", " +
        pitch("o2", 2, "2024-04-07T21:10:06.500Z", "2024-04-07T21:10:07.500Z") + "]");

  auto by_time = run_cli({path_text(game), "-o", path_text(dir_ / "clips"), "--game-pk", "745", "--timeline",
                          "creation-times"});
  EXPECT_EQ(by_time.status.code, 0) << by_time.err;
  EXPECT_EQ(by_time.err, "");
  EXPECT_EQ(testing::frame_hashes(clip_path(dir_ / "clips", 0, 1, "o1")), frames_of(game / "b.mp4", 10, 10));
  EXPECT_EQ(testing::frame_hashes(clip_path(dir_ / "clips", 1, 2, "o2")),
            frames_across(game / "b.mp4", 35, game / "a.mp4", 10));

  auto by_name = run_cli({path_text(game), "-o", path_text(dir_ / "named"), "--game-pk", "745", "--dry-run"});
  EXPECT_EQ(by_name.status.code, 0) << by_name.err;
  EXPECT_EQ(by_name.err, "Warning: the files' name order is not their recording order by creation times (" +
                             path_text(game / "b.mp4") + " starts before " + path_text(game / "a.mp4") +
                             " ends); --timeline creation-times orders them by creation time\n"
                             // In name order the recording starts with a.mp4, four seconds late.
                             "Skipping o1: offset -3.000s out of range\n"
                             "Skipping o2: offset -0.500s out of range\n");
}

/// A camcorder's card with two recordings of four seconds, made at
/// 19:05:00 and 19:05:04 on its clock (in the MDPM time zone `zone`, eastern
/// daylight time unless told), ten frames a second, every frame a key frame
/// so that cuts land exactly.
std::vector<fs::path> make_avchd_card(const fs::path& card, const std::string& audio_codec, int zone = 0x68) {
  const fs::path stream = card / "PRIVATE" / "AVCHD" / "BDMV" / "STREAM";
  fs::create_directories(stream);
  testing::write_file(card / "PRIVATE" / "AVCHD" / "BDMV" / "INDEX.BDM", "");
  const std::vector<fs::path> files = {stream / "00000.MTS", stream / "00001.MTS"};
  testing::AvchdParams params{.seconds = 4.0, .rate = 10, .keyframe_interval = 1, .b_frames = 0,
                              .date = "2024-06-14 19:05:00", .zone = zone, .audio_codec = audio_codec};
  testing::make_avchd(files[0], params);
  params.picture_start = 4.0;
  params.date = "2024-06-14 19:05:04";
  testing::make_avchd(files[1], params);
  return files;
}

TEST_F(CameraFiles, AvchdCardIsCutByItsCameraDatesWithAClipAcrossBothFiles) {
  serve("[" + pitch("v1", 1, "2024-06-14T23:05:01Z", "2024-06-14T23:05:02Z") + ", " +
        pitch("v2", 2, "2024-06-14T23:05:03.500Z", "2024-06-14T23:05:05Z") + "]");
  for (const std::string codec : {"ac3", "pcm_bluray"}) {
    SCOPED_TRACE(codec);
    const fs::path card = dir_ / ("card-" + codec);
    const std::vector<fs::path> files = make_avchd_card(card, codec);
    const fs::path clips = dir_ / ("clips-" + codec);
    auto result = run_cli({path_text(card), "-o", path_text(clips), "--game-pk", "745", "--timeline", "creation-times"});
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with("Taking the camera's recording folder PRIVATE/AVCHD/BDMV/STREAM on the card\n"
                                       "Taking 2 .MTS files: the folder holds no .mp4 or .mov files\n"
                                       "Video start: 2024-06-14 23:05:00 UTC (UTC)"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "\nRecording start: from the date " + path_text(files[0]) +
                                         "'s camera wrote into its video\n"))
        << result.out;
    EXPECT_EQ(result.err, "");
    const fs::path single = clip_path(clips, 0, 1, "v1"), spanning = clip_path(clips, 1, 2, "v2");
    EXPECT_EQ(testing::frame_hashes(single), frames_of(files[0], 10, 10));
    EXPECT_EQ(testing::frame_hashes(spanning), frames_across(files[0], 35, files[1], 15));
    // AC-3 goes into mp4 as it is; LPCM cannot, so it becomes AAC.
    const std::string audio = codec == "ac3" ? "ac3" : "aac";
    EXPECT_EQ(testing::stream_codec(single, "audio"), audio);
    EXPECT_EQ(testing::stream_codec(spanning, "audio"), audio);
    EXPECT_EQ(testing::stream_codec(spanning, "video"), "h264");
  }

  // A camera set to Pacific daylight time (-07:00 in its MDPM zone byte): on
  // the auto clock the zone places the recording, 02:05:00 UTC the next day.
  const fs::path card = dir_ / "card-pacific";
  const std::vector<fs::path> files = make_avchd_card(card, "ac3", 0x6e);
  serve("[" + pitch("z1", 1, "2024-06-15T02:05:01Z", "2024-06-15T02:05:02Z") + "]");
  const fs::path clips = dir_ / "clips-pacific";
  auto result = run_cli({path_text(card), "-o", path_text(clips), "--game-pk", "745", "--camera-clock", "auto"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(contains(result.out, "\nVideo start: 2024-06-15 02:05:00 UTC (UTC)")) << result.out;
  EXPECT_TRUE(contains(result.out, "\nCamera clock: auto (UTC-07:00 from the time zone the camera wrote beside its "
                                   "date)\n"))
      << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(testing::frame_hashes(clip_path(clips, 0, 1, "z1")), frames_of(files[0], 10, 10));
}

TEST_F(CameraFiles, AJoinedClipStartsOnThePictureASeekWouldWhenTheSoundLeadsThePicture) {
  // The sound begins half a second before the picture, as some camcorders
  // write it. A seek counts from the file's start, the sound's, and starts on
  // the first picture at or after its point: a clip joined across two files
  // must start on that picture too.
  const fs::path stream = dir_ / "card" / "PRIVATE" / "AVCHD" / "BDMV" / "STREAM";
  fs::create_directories(stream);
  const std::vector<fs::path> files = {stream / "00000.MTS", stream / "00001.MTS"};
  testing::AvchdParams params{.seconds = 4.0, .rate = 10, .keyframe_interval = 1, .b_frames = 0,
                              .date = "2024-06-14 19:05:00", .audio_codec = "ac3", .video_delay = 0.5};
  testing::make_avchd(files[0], params);
  params.picture_start = 4.0;
  params.date = "2024-06-14 19:05:05";
  testing::make_avchd(files[1], params);
  serve("[" + pitch("w1", 1, "2024-06-14T23:05:01Z", "2024-06-14T23:05:02Z") + ", " +
        pitch("w2", 2, "2024-06-14T23:05:03.500Z", "2024-06-14T23:05:05Z") + "]");
  const fs::path clips = dir_ / "clips";
  auto result = run_cli({path_text(dir_ / "card"), "-o", path_text(clips), "--game-pk", "745"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // One picture every 0.1 s from 0.5 s on: 1.0 s in is the fifth, 3.5 s the thirtieth.
  EXPECT_EQ(testing::frame_hashes(clip_path(clips, 0, 1, "w1")), frames_of(files[0], 5, 10));
  EXPECT_EQ(frames_of(clip_path(clips, 1, 2, "w2"), 0, 10), frames_of(files[0], 30, 10));
}

TEST_F(CameraFiles, AFileWithoutDatesStartsAtItsModificationTimeAndAGivenStartWins) {
  const fs::path game = dir_ / "capture.mp4";
  testing::make_video(game, {.seconds = 4.0, .creation_time = ""});
  // Written as the recording ended, 21:10:07 UTC: it began at 21:10:03.
  fs::last_write_time(game, std::chrono::file_clock::from_sys(std::chrono::sys_days(std::chrono::year(2024) / 4 / 7) +
                                                              std::chrono::hours(21) + std::chrono::minutes(10) +
                                                              std::chrono::seconds(7)));
  serve("[" + pitch("d1", 1, "2024-04-07T21:10:04Z", "2024-04-07T21:10:05Z") + "]");
  auto result = run_cli({path_text(game), "-o", path_text(dir_ / "clips"), "--game-pk", "745", "--dry-run"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("Video start: 2024-04-07 21:10:03 UTC (UTC), duration 4.000s\n"
                                     "Recording start: from " + path_text(game) +
                                     "'s modification time less its duration; check it with --calibration-offset "
                                     "auto or the previews\n"))
      << result.out;

  // A tag says 17:10:03 eastern; the user knows better.
  const fs::path tagged = dir_ / "tagged.mp4";
  testing::make_video(tagged, {.seconds = 4.0, .creation_time = "2024-04-07T17:10:03Z"});
  auto given = run_cli({path_text(tagged), "-o", path_text(dir_ / "clips"), "--game-pk", "745", "--dry-run",
                        "--recording-start", "2024-04-07T17:10:01"});
  EXPECT_EQ(given.status.code, 0) << given.err;
  EXPECT_TRUE(given.out.starts_with("Video start: 2024-04-07 21:10:01 UTC (UTC), duration 4.000s\n"
                                    "Recording start: as given, 2024-04-07T17:10:01\n"))
      << given.out;
  EXPECT_TRUE(contains(given.out, "seek 3.000s for 1.000s")) << given.out;

  auto malformed = run_cli({path_text(tagged), "-o", path_text(dir_ / "clips"), "--game-pk", "745",
                            "--recording-start", "17:10:01"});
  EXPECT_EQ(malformed.status.code, 2);
  EXPECT_TRUE(contains(malformed.err, "invalid value '17:10:01' for '--recording-start <RECORDING_START>'"))
      << malformed.err;
}

#ifndef _WIN32
// The offset search on the files cameras write: games whose every pitch is a
// burst of motion, laid out as a GoPro's chapters and as a camcorder's card.
class CameraFilesAuto : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    fs::create_directories(*dir_ / "pitches");

    // Three chapters of one game, the last numbered as a new recording (a
    // battery change), so that name order puts it second.
    auto gopro = testing::make_game(*dir_ / "gopro", {.seed = 31, .seconds = 270.0, .files = 3, .gap_min = 12.0,
                                                      .gap_max = 24.0, .clock_error = -48.3});
    ASSERT_TRUE(gopro) << gopro.error().display();
    fs::rename(*dir_ / "gopro" / "part1.mp4", *dir_ / "gopro" / "GH010050.MP4");
    fs::rename(*dir_ / "gopro" / "part2.mp4", *dir_ / "gopro" / "GH020050.MP4");
    testing::run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", path_text(*dir_ / "gopro" / "part3.mp4"),
                                 "-c", "copy", "-metadata", "creation_time=2024-04-07T17:13:03Z",
                                 path_text(*dir_ / "gopro" / "GH010051.MP4")});
    fs::remove(*dir_ / "gopro" / "part3.mp4");
    testing::write_file(*dir_ / "pitches" / "910.json", gopro->clips_json);

    // Two recordings of a camcorder: the game's pictures with the camera's
    // date in their SEI, in 192-byte packets.
    auto avchd = testing::make_game(*dir_ / "game", {.seed = 32, .seconds = 240.0, .files = 2, .gap_min = 12.0,
                                                     .gap_max = 24.0, .clock_error = 83.7});
    ASSERT_TRUE(avchd) << avchd.error().display();
    const fs::path stream = *dir_ / "card" / "PRIVATE" / "AVCHD" / "BDMV" / "STREAM";
    fs::create_directories(stream);
    const char* dates[] = {"2024-04-07 17:10:03", "2024-04-07 17:12:03"};
    for (std::size_t k = 0; k < 2; ++k) {
      const fs::path annex_b = *dir_ / "game" / fmt::format("part{}.h264", k + 1);
      testing::run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", path_text(avchd->files[k]), "-map",
                                   "0:v", "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264",
                                   path_text(annex_b)});
      const std::string nal = testing::sei_nal({{5, testing::mdpm_payload(dates[k], 0x68)}});
      testing::write_file(annex_b, testing::insert_before_slices(testing::read_file(annex_b), nal, true));
      testing::run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "h264", "-r", "25", "-i",
                                   path_text(annex_b), "-c", "copy", "-f", "mpegts", "-mpegts_m2ts_mode", "1",
                                   path_text(stream / fmt::format("0000{}.MTS", k))});
    }
    testing::write_file(*dir_ / "pitches" / "911.json", avchd->clips_json);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { service_.emplace(*dir_ / "pitches"); }

  /// The offset of the "found" line.
  static double found_offset(const std::string& out) {
    static const std::regex line(R"(\nCalibration offset found from the video: (-?\d+\.\d{3})s)");
    std::smatch match;
    if (!std::regex_search(out, match, line)) {
      ADD_FAILURE() << "no found line in:\n" << out;
      return 0.0;
    }
    return std::stod(match[1]);
  }

  static inline TempDir* dir_ = nullptr;
  std::optional<testing::LoopbackService> service_;
  ScopedEnv ffmpeg_{"FFMPEG_PATH", ""};
};

TEST_F(CameraFilesAuto, FindsTheOffsetOnGoProChaptersInRecordingOrder) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run_cli({path_text(*dir_ / "gopro"), "-o", path_text(*dir_ / "clips"), "--game-pk", "910",
                         "--calibration-offset", "auto", "--dry-run"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("Taking GoPro chapters in recording order: 3 files in 2 recordings\n"))
      << result.out;
  EXPECT_NEAR(found_offset(result.out), -48.3, 0.5);
}

TEST_F(CameraFilesAuto, FindsAClockErrorOnACamcordersCard) {
  ScopedEnv api("TARNWICK_API_URL", service_->url());
  auto result = run_cli({path_text(*dir_ / "card"), "-o", path_text(*dir_ / "clips"), "--game-pk", "911",
                         "--calibration-offset", "auto", "--dry-run"});
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_TRUE(contains(result.out, "Video start: 2024-04-07 21:10:03 UTC (UTC)")) << result.out;
  EXPECT_NEAR(found_offset(result.out), 83.7, 0.5);
}
#endif

}  // namespace
}  // namespace tarnwick
