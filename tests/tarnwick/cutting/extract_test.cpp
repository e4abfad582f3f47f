// The cutting loop end to end: real ffmpeg on generated all-intra recordings
// for what the clips contain, stand-in tools for failures and exact commands.
#include "tarnwick/cutting/extract.h"
#include "tarnwick/cutting/cut.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/env.h"
#include "support/hand_recording.h"
#include "support/media.h"
#include "support/pitches.h"
#include "support/temp_dir.h"
#include "tarnwick/media/mp4_check.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

using testing::kRecordingStart;
using testing::make_pitch;

/// A plain clip for runs where only the timing matters.
ApiClip timed_clip(std::string play_id, double start, double end) {
  return make_pitch(std::move(play_id), 1, "Bo", 1, "Ball", start, end);
}

// Keeps what one run returned, printed and reported as progress. The two streams are captured
// apart, so a test can check the order of lines within one stream but not between them.
struct Console {
  Result<ExtractSummary> result;
  std::string out;
  std::string err;
  std::vector<float> progress;
};

/// Every file and folder under `root`, relative to it with '/' between parts, sorted.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = path_text(fs::relative(entry.path(), root));
    std::replace(relative.begin(), relative.end(), '\\', '/');  // Windows separators, compared as on Linux
    entries.push_back(relative);
  }
  // The order in which a directory iterator visits entries is unspecified, so the list must be
  // sorted before it can be compared with a fixed one.
  std::sort(entries.begin(), entries.end());
  return entries;
}

using testing::frame_hashes;

// The output format leaves nothing but the bare number for stod. If the tool prints something that
// is not a number, stod throws and the test fails.
double probed_duration(const fs::path& video) {
  return std::stod(testing::run_tool(
      "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path_text(video)}));
}

class ExtractTest : public ::testing::Test {
 protected:

  Console run(const fs::path& output, double calibration, const std::vector<fs::path>& files,
              const std::vector<double>& durations, std::vector<ApiClip> clips) {
    Console console;
    CutPlan plan;
    plan.output = output;
    plan.calibration_offset = calibration;
    plan.on_progress = [&](float value) { console.progress.push_back(value); };
    plan.jobs = jobs_;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    console.result = extract_clips(testing::hand_recording(files, durations, kRecordingStart, audio_codecs_),
                                   std::move(clips), plan);
    console.out = ::testing::internal::GetCapturedStdout();
    console.err = ::testing::internal::GetCapturedStderr();
    return console;
  }

#ifndef _WIN32
  /// Puts a stand-in ffmpeg on FFMPEG_PATH; `log` collects each call's arguments,
  /// one per line, then the concat list it was given, then "--". After `extra`
  /// it writes the smallest whole mp4 (one empty moov box) to its output.
  void use_recording_ffmpeg(std::string_view extra = "") {
    testing::write_script(dir_ / "tools" / "ffmpeg",
                          "log='" + path_text(dir_ / "calls.log") + "'\n" +
                              "printf '%s\\n' \"$@\" >> \"$log\"\n"
                              "prev=\n"
                              "for a; do\n"
                              "  if [ \"$prev\" = -i ]; then case \"$a\" in *.txt) cat \"$a\" >> \"$log\";; esac; fi\n"
                              "  prev=$a\n"
                              "done\n"
                              "echo -- >> \"$log\"\n" +
                              std::string(extra) +
                              "for last; do :; done\n"
                              "printf '\\000\\000\\000\\010moov' > \"$last\"\n");
    ffmpeg_path_.set(path_text(dir_ / "tools"));
  }
  std::string calls() const { return testing::read_file(dir_ / "calls.log"); }

#endif

  TempDir dir_;
  testing::ScopedEnv ffmpeg_path_{"FFMPEG_PATH", testing::suite_ffmpeg_path()};
  unsigned jobs_ = 1;
  std::vector<std::string> audio_codecs_;
};

TEST_F(ExtractTest, CutsSingleAndSpanningClipsFrameExact) {
  // A quote in the folder name must survive the concat list.
  const fs::path source = dir_ / "Game 7's recording";
  fs::create_directories(source);
  const std::vector<fs::path> files{source / "a.mp4", source / "b.mp4"};
  testing::make_video(files[0], {.seconds = 3.0, .size = "64x48"});
  testing::make_video(files[1], {.seconds = 3.0, .picture_start = 3.0, .size = "64x48"});
  const fs::path output = dir_ / "out" / "game";  // does not exist yet

  const Console console =
      run(output, -0.5, files, {3.0, 3.0},
          {make_pitch("p/0", 1, "Ana Cruz", 1, "Ball", 1.0, 2.0),
           make_pitch("late", 1, "Ana Cruz", 2, "Ball", 10.0, 11.0),
           make_pitch("span:1", 2, "Élan Öz", std::nullopt, "Foul (Bunt)", 3.0, 4.0),
           make_pitch("tail", 2, "Bo", 3, std::nullopt, 4.5, 5.5)});

  ASSERT_TRUE(console.result) << console.result.error().display();
  const fs::path first = output / "inning_1" / "0_Cruz1_Ball_p-0.mp4";
  const fs::path spanning = output / "inning_2" / "1_ozNA_Foul-Bunt_span-1.mp4";
  const fs::path last = output / "inning_2" / "2_Bo3__tail.mp4";
  EXPECT_EQ(console.out, "Sync offset: 0.500s (including calibration -0.500s)\n"
                         "Clipping #0 p/0 → seek 0.500s for 1.000s → " + path_text(first) + "\n"
                         "Saved " + path_text(first) + "\n"
                         "Clipping #1 span:1 → seek 2.500s for 1.000s → " + path_text(spanning) + "\n"
                         "Saved " + path_text(spanning) + "\n"
                         "Clipping #2 tail → seek 4.000s for 1.000s → " + path_text(last) + "\n"
                         "Saved " + path_text(last) + "\n"
                         "All done!\n");
  EXPECT_EQ(console.err, "Skipping late: offset 9.500s out of range\n");
  EXPECT_EQ(console.progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  // Only the clips remain: the concat list is gone.
  EXPECT_EQ(tree(output), (std::vector<std::string>{"inning_1", "inning_1/0_Cruz1_Ball_p-0.mp4", "inning_2",
                                                    "inning_2/1_ozNA_Foul-Bunt_span-1.mp4",
                                                    "inning_2/2_Bo3__tail.mp4"}));

  // Every frame is a keyframe at 10 fps, so each clip is exactly the source
  // frames from its position on; the spanning one crosses into the second file.
  std::vector<std::string> timeline = frame_hashes(files[0]);
  const std::vector<std::string> second = frame_hashes(files[1]);
  timeline.insert(timeline.end(), second.begin(), second.end());
  ASSERT_EQ(timeline.size(), 60u);
  const auto frames_from = [&](std::size_t first_frame) {
    return std::vector<std::string>(timeline.begin() + static_cast<std::ptrdiff_t>(first_frame),
                                    timeline.begin() + static_cast<std::ptrdiff_t>(first_frame) + 10);
  };
  EXPECT_EQ(frame_hashes(first), frames_from(5));
  EXPECT_EQ(frame_hashes(spanning), frames_from(25));
  EXPECT_EQ(frame_hashes(last), frames_from(40));
  for (const fs::path& clip : {first, spanning, last}) {
    EXPECT_NEAR(probed_duration(clip), 1.0, 0.05) << clip;
  }
}

TEST_F(ExtractTest, SpanningClipHoldsOnlyItsOwnStretch) {
  // A keyframe every 2 s, as cameras write: a seek before a concat input kept
  // every packet from the start of the first file.
  const std::vector<fs::path> files{dir_ / "a.mp4", dir_ / "b.mp4"};
  testing::make_video(files[0], {.seconds = 60.0, .size = "64x48", .keyframe_interval = 20});
  testing::make_video(files[1], {.seconds = 10.0, .picture_start = 60.0, .size = "64x48", .keyframe_interval = 20});
  const fs::path output = dir_ / "out";

  const Console console = run(output, 0.0, files, {60.0, 10.0},
                              {timed_clip("single", 20.0, 24.0), timed_clip("span", 58.0, 62.0)});

  ASSERT_TRUE(console.result) << console.result.error().display();
  ASSERT_EQ(console.result->saved, 2u) << console.err;
  const fs::path single = output / "inning_1" / "0_Bo1_Ball_single.mp4";
  const fs::path spanning = output / "inning_1" / "1_Bo1_Ball_span.mp4";
  // Both clips last 4 seconds, so their sizes should be close, and a factor of two leaves room for
  // differences in content. A clip that had kept the packets from the start of the first file
  // would hold about 62 seconds and go far over it.
  EXPECT_LE(fs::file_size(spanning), 2 * fs::file_size(single));
  EXPECT_NEAR(probed_duration(spanning), 4.0, 0.2);

  // The clip starts on a keyframe, so its frames are the source's from 58 s on, across the boundary.
  std::vector<std::string> timeline = frame_hashes(files[0]);
  const std::vector<std::string> second = frame_hashes(files[1]);
  timeline.insert(timeline.end(), second.begin(), second.end());
  ASSERT_EQ(timeline.size(), 700u);
  const std::vector<std::string> clip = frame_hashes(spanning);
  ASSERT_EQ(clip.size(), 40u);
  // Second 58 is frame 580, a multiple of the interval of 20 and so a keyframe, which is what
  // allows a stream copy to start exactly there. The 40 frames take 20 from the first file, which
  // ends at frame 600, and 20 from the second.
  EXPECT_EQ(clip, std::vector<std::string>(timeline.begin() + 580, timeline.begin() + 620));
}

TEST_F(ExtractTest, PcmAudioBecomesAacWhileTheVideoIsCopied) {
  // A camera's .MOV files: H.264 video and PCM audio, which mp4 cannot hold.
  const std::vector<fs::path> files{dir_ / "IMG_0001.MOV", dir_ / "IMG_0002.MOV"};
  testing::make_video(files[0], {.seconds = 3.0, .size = "64x48", .audio_codec = "pcm_s16le"});
  testing::make_video(files[1], {.seconds = 3.0, .picture_start = 3.0, .size = "64x48", .audio_codec = "pcm_s16le"});
  audio_codecs_ = {"pcm_s16le", "pcm_s16le"};
  // The audio decision has to come out the same for one job and for two. Each pass writes to its
  // own folder, so the second cannot pass on files left by the first.
  for (unsigned jobs : {1u, 2u}) {
    jobs_ = jobs;
    const fs::path output = dir_ / ("out" + std::to_string(jobs));
    const Console console = run(output, 0.0, files, {3.0, 3.0},
                                {timed_clip("single", 1.0, 2.0), timed_clip("span", 2.5, 4.0), timed_clip("tail", 4.0, 5.0)});

    ASSERT_TRUE(console.result) << console.result.error().display();
    EXPECT_EQ(console.err, "");
    const std::vector<fs::path> clips{output / "inning_1" / "0_Bo1_Ball_single.mp4",
                                      output / "inning_1" / "1_Bo1_Ball_span.mp4",
                                      output / "inning_1" / "2_Bo1_Ball_tail.mp4"};
    // One line for the run, however many clips and jobs.
    EXPECT_EQ(console.out, "Sync offset: 1.000s (including calibration +0.000s)\n"
                           "Audio: pcm_s16le cannot be copied into mp4 files; the clips get AAC audio, and their "
                           "video is copied\n"
                           "Clipping #0 single → seek 1.000s for 1.000s → " + path_text(clips[0]) + "\n"
                           "Saved " + path_text(clips[0]) + "\n"
                           "Clipping #1 span → seek 2.500s for 1.500s → " + path_text(clips[1]) + "\n"
                           "Saved " + path_text(clips[1]) + "\n"
                           "Clipping #2 tail → seek 4.000s for 1.000s → " + path_text(clips[2]) + "\n"
                           "Saved " + path_text(clips[2]) + "\n"
                           "All done!\n");

    // The video is the source's own, frame for frame, across the boundary too.
    std::vector<std::string> timeline = testing::frame_hashes(files[0]);
    const std::vector<std::string> second = testing::frame_hashes(files[1]);
    timeline.insert(timeline.end(), second.begin(), second.end());
    ASSERT_EQ(timeline.size(), 60u);
    // Unlike the fixed ten frames of the earlier test, the length varies here. The spanning clip
    // runs from 2.5 to 4.0, which is 15 frames: 5 from the first file and 10 from the second.
    const auto frames = [&](std::ptrdiff_t from, std::ptrdiff_t count) {
      return std::vector<std::string>(timeline.begin() + from, timeline.begin() + from + count);
    };
    EXPECT_EQ(testing::frame_hashes(clips[0]), frames(10, 10));
    EXPECT_EQ(testing::frame_hashes(clips[1]), frames(25, 15));
    EXPECT_EQ(testing::frame_hashes(clips[2]), frames(40, 10));
    for (const fs::path& clip : clips) {
      // Matching frames alone would not show that the right codec is in the file, so both streams
      // are looked up by name: the video keeps its codec while the audio has changed.
      EXPECT_EQ(testing::stream_codec(clip, "video"), "h264") << clip;
      EXPECT_EQ(testing::stream_codec(clip, "audio"), "aac") << clip;
    }
  }
}

// The tests from here on use shell stand-ins for ffmpeg, or a tmpfs: Linux
// only. On Windows the run as a whole is covered by the end-to-end test.
#ifndef _WIN32

/// A stand-in ffmpeg that fails the cuts whose output name holds "fail" (with
/// a message of its own, as ffmpeg would print), waits `sleep` first, and
/// hands every other call to the real ffmpeg.
void use_failing_ffmpeg(const fs::path& tools, testing::ScopedEnv& ffmpeg_path, const std::string& sleep = "") {
  // The real tool's path is looked up once and written into the script. The line break is stripped
  // because the path goes between quotes on the exec line, where it would become part of the name.
  const std::string real = testing::run_tool("sh", {"-c", "command -v ffmpeg | tr -d '\\n'"});
  // The pattern is matched against the whole output path, so a folder with "fail" in its name
  // would make the cuts below it fail too. The exec replaces the shell, which makes the real
  // tool's exit status the script's own.
  testing::write_script(tools / "ffmpeg", sleep + "\n"
                        "for last; do :; done\n"
                        "case \"$last\" in *fail*) echo \"cannot cut $last\" >&2; exit 1;; esac\n"
                        "exec '" + real + "' \"$@\"\n");
  ffmpeg_path.set(path_text(tools));
}

TEST_F(ExtractTest, SeveralJobsGiveTheSameLinesFilesAndFramesAsOne) {
  const std::vector<fs::path> files{dir_ / "a.mp4", dir_ / "b.mp4"};
  testing::make_video(files[0], {.seconds = 3.0, .size = "64x48"});
  testing::make_video(files[1], {.seconds = 3.0, .picture_start = 3.0, .size = "64x48"});
  use_failing_ffmpeg(dir_ / "tools", ffmpeg_path_);
  const std::vector<ApiClip> clips{timed_clip("one", 0.5, 1.5),       timed_clip("fail", 1.0, 2.0),
                                   timed_clip("late", 10.0, 11.0),    timed_clip("span", 2.5, 3.5),
                                   make_pitch("two", 2, "Al", 4, "Ball", 4.0, 5.0), timed_clip("three", 5.0, 5.9)};

  const Console one = run(dir_ / "one", 0.0, files, {3.0, 3.0}, clips);
  jobs_ = 3;
  const Console three = run(dir_ / "three", 0.0, files, {3.0, 3.0}, clips);

  ASSERT_TRUE(one.result) << one.result.error().display();
  ASSERT_TRUE(three.result) << three.result.error().display();
  const auto in_one = [&](std::string text) {
    for (std::size_t at; (at = text.find(path_text(dir_ / "three"))) != std::string::npos;) {
      text.replace(at, path_text(dir_ / "three").size(), path_text(dir_ / "one"));
    }
    return text;
  };
  EXPECT_EQ(in_one(three.out), one.out);
  EXPECT_EQ(in_one(three.err), one.err);
  EXPECT_NE(one.err.find("cannot cut "), std::string::npos);
  EXPECT_EQ(three.progress, one.progress);
  EXPECT_EQ(tree(dir_ / "three"), tree(dir_ / "one"));
  EXPECT_EQ(tree(dir_ / "one"), (std::vector<std::string>{"inning_1", "inning_1/0_Bo1_Ball_one.mp4",
                                                          "inning_1/1_Bo1_Ball_span.mp4", "inning_1/3_Bo1_Ball_three.mp4",
                                                          "inning_2", "inning_2/2_Al4_Ball_two.mp4"}));
  for (const std::string& clip : tree(dir_ / "one")) {
    if (!clip.ends_with(".mp4")) continue;
    EXPECT_EQ(frame_hashes(dir_ / "three" / clip), frame_hashes(dir_ / "one" / clip)) << clip;
  }
}

// The delay comes from one random byte: it is printed as a decimal number and its first digit is
// kept, so a byte of 137 gives a sleep of 0.01 s. Delays run from 0.00 to 0.09 s, enough to mix up
// the order in which eight jobs finish.
TEST_F(ExtractTest, ManyJobsFinishingInAnyOrderStillSettleInListOrder) {
  // Cuts take a random time, so they finish out of order; some fail and shift the numbers after them.
  testing::write_script(dir_ / "tools" / "ffmpeg",
                        "sleep 0.0$(od -An -N1 -tu1 /dev/urandom | tr -d ' ' | cut -c1)\n"
                        "for last; do :; done\n"
                        "case \"$last\" in *fail*) echo \"cannot cut $last\" >&2; exit 1;; esac\n"
                        "printf '\\000\\000\\000\\010moov' > \"$last\"\n");
  ffmpeg_path_.set(path_text(dir_ / "tools"));
  std::vector<ApiClip> clips;
  for (int i = 0; i < 50; ++i) {
    // A remainder of 3 marks 3, 10, 17, 24, 31, 38 and 45 as failing, which is 7 of 50 and leaves
    // the 43 saved clips checked below. The last clip, 49, comes after all seven and gets the
    // number 42.
    clips.push_back(timed_clip((i % 7 == 3 ? "fail" : "p") + std::to_string(i), i, i + 0.5));
  }

  const Console one = run(dir_ / "out", 0.0, {dir_ / "a.mp4"}, {60.0}, clips);
  const std::vector<std::string> files_of_one = tree(dir_ / "out");
  // Both runs use the same folder, so their output can be compared without rewriting paths. It has
  // to be emptied in between, or files from the first run could hide ones the second failed to
  // write.
  fs::remove_all(dir_ / "out");
  jobs_ = 8;
  const Console eight = run(dir_ / "out", 0.0, {dir_ / "a.mp4"}, {60.0}, clips);

  ASSERT_TRUE(eight.result) << eight.result.error().display();
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);
  EXPECT_EQ(eight.progress, one.progress);
  ASSERT_EQ(eight.progress.size(), 50u);
  EXPECT_TRUE(std::is_sorted(eight.progress.begin(), eight.progress.end()));
  EXPECT_EQ(tree(dir_ / "out"), files_of_one);
  EXPECT_EQ(eight.result->saved, 43u);
  EXPECT_NE(std::find(files_of_one.begin(), files_of_one.end(), "inning_1/42_Bo1_Ball_p49.mp4"), files_of_one.end());
}

/// A small file system of its own, for a disk that fills up during a run.
class TinyFileSystem {
 public:
  // Mounting usually needs special rights, so a failure is recorded for the caller to check and
  // does not throw. The reason comes from one of two places: the tool's error output if it ran and
  // failed, or the error of starting it if it did not run.
  TinyFileSystem(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at);
    auto mounted = run_captured("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", path_text(at)});
    mounted_ = mounted && mounted->status.success();
    if (!mounted_) why_ = mounted ? mounted->err : mounted.error().display();
  }
  // Unmounts just what the constructor mounted. As a local of the test it is destroyed before the
  // fixture's temporary folder, so the mount is released before that folder goes. A destructor has
  // no way to report a failed unmount, so the result is dropped.
  ~TinyFileSystem() {
    if (mounted_) (void)run_captured("umount", {path_text(at_)});
  }
  // A copy would unmount the same folder a second time.
  TinyFileSystem(const TinyFileSystem&) = delete;
  TinyFileSystem& operator=(const TinyFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

TEST_F(ExtractTest, FullDiskReportsTheClipsThatDidNotFitAndLeavesNoBrokenFile) {
  const fs::path source = dir_ / "a.mp4";
  // The source lies outside the small file system, so its size takes nothing from the 160k that
  // the clips have to share.
  testing::make_video(source, {.seconds = 10.0});
  TinyFileSystem disk(dir_ / "disk", "160k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.why_not();

  std::vector<ApiClip> clips;
  // Eight overlapping clips of 1.5 seconds; the last runs from 7 to 8.5 and stays inside the 10
  // seconds. Running out of space is thus the one reason left for a clip not to be saved.
  for (int i = 0; i < 8; ++i) clips.push_back(timed_clip("p" + std::to_string(i), i, i + 1.5));
  const Console console = run(dir_ / "disk" / "out", 0.0, {source}, {10.0}, std::move(clips));

  ASSERT_TRUE(console.result) << console.result.error().display();
  EXPECT_NE(console.err.find("Failed to save clip"), std::string::npos) << console.out;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "disk" / "out")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_FALSE(path_text(entry.path()).ends_with(".partial.mp4")) << entry.path();
    EXPECT_TRUE(is_whole_mp4(entry.path())) << entry.path();
    EXPECT_NEAR(probed_duration(entry.path()), 1.5, 0.15) << entry.path();
  }
  // The summary must agree with what is really on the disk. The two bounds below make sure the
  // disk filled up partway: if the clips all fit, or none did, the test would not have met the
  // case it is for.
  EXPECT_EQ(files, console.result->saved);
  EXPECT_GT(files, 0u);
  EXPECT_LT(files, 8u);
}

TEST_F(ExtractTest, PassesTheExactCommandsAndConcatList) {
  use_recording_ffmpeg();
  const fs::path quoted = dir_ / "it's" / "a.mp4";
  // A relative source is written to the list with its full path, since the
  // list format would read it relative to the list's own folder.
  const fs::path relative = "rel/b.mp4";
  const fs::path output = dir_ / "out";

  const Console console = run(output, 0.0, {quoted, relative}, {600.0, 600.0},
                              {make_pitch("g/1:x", 1, "Bo", 1, "Ball", 590.0, 610.0), timed_clip("z", 700.0, 700.0),
                               timed_clip("s", 605.25, 612.5)});

  ASSERT_TRUE(console.result) << console.result.error().display();
  const fs::path list = output / "concat_list_0_g-1-x.txt";
  const fs::path first = output / "inning_1" / "0_Bo1_Ball_g-1-x.mp4";
  const fs::path second = output / "inning_1" / "1_Bo1_Ball_s.mp4";
  // The spanning cut seeks inside its list, so the clip holds only its own stretch;
  // ffmpeg writes each clip under a temporary name first.
  EXPECT_EQ(calls(), "-hide_banner\n-nostats\n-loglevel\nerror\n-f\nconcat\n-safe\n0\n-i\n" +
                         path_text(list) + "\n-t\n20.000\n-c\ncopy\n-y\n" +
                         path_text(output / "inning_1" / "0_Bo1_Ball_g-1-x.partial.mp4") + "\n" +
                         "file '" + path_text(dir_ / "it") + "'\\''s/a.mp4'\n" +
                         "inpoint 590.000\n"
                         "file '" + path_text(fs::current_path() / relative) + "'\n" +
                         "--\n"
                         "-hide_banner\n-nostats\n-loglevel\nerror\n-ss\n5.250\n-i\nrel/b.mp4\n-t\n7.250\n"
                         "-c\ncopy\n-y\n" + path_text(output / "inning_1" / "1_Bo1_Ball_s.partial.mp4") + "\n--\n");
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(console.err, "Skipping z: non-positive duration 0.000s\n");
  EXPECT_EQ(console.out, "Sync offset: 590.000s (including calibration +0.000s)\n"
                         "Clipping #0 g/1:x → seek 590.000s for 20.000s → " + path_text(first) + "\n"
                         "Saved " + path_text(first) + "\n"
                         "Clipping #1 s → seek 605.250s for 7.250s → " + path_text(second) + "\n"
                         "Saved " + path_text(second) + "\n"
                         "All done!\n");
}

TEST_F(ExtractTest, OnlyCutsFromAudioMp4CannotHoldAreEncoded) {
  use_recording_ffmpeg();
  const std::vector<fs::path> files{dir_ / "a.mov", dir_ / "b.mov"};
  // The two forms of the codec arguments. Both copy the video, and the second encodes nothing but
  // the audio.
  const std::string copy = "-c\ncopy\n";
  const std::string encode = "-c:v\ncopy\n-c:a\naac\n-b:a\n192k\n";
  struct Case {
    std::vector<std::string> codecs;
    std::string line;            // the run's one line about audio
    std::string first, span, second;  // how each cut treats the audio
  };
  const std::string line_start = "Audio: ";
  const std::string line_end = " cannot be copied into mp4 files; the clips get AAC audio, and their video is copied\n";
  // The message names one codec even when both files need encoding: flac with truehd reports flac,
  // the first in file order. If just the second file needs it, that one is named, as in the row
  // with pcm_s24be.
  const Case cases[] = {
      // Unprobed, silent and mp4-ready sources keep the plain stream copy.
      {{}, "", copy, copy, copy},
      {{"", ""}, "", copy, copy, copy},
      {{"aac", "aac"}, "", copy, copy, copy},
      {{"mp3", "ac3"}, "", copy, copy, copy},
      {{"alac", "opus"}, "", copy, copy, copy},
      // A clip that joins a file mp4 cannot hold gets AAC; one from the other file does not.
      {{"pcm_s16le", "aac"}, line_start + "pcm_s16le" + line_end, encode, encode, copy},
      {{"aac", "pcm_s24be"}, line_start + "pcm_s24be" + line_end, copy, encode, encode},
      {{"flac", "truehd"}, line_start + "flac" + line_end, encode, encode, encode},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "out");
    // The log is appended to, so without this it would still hold the calls of the previous case.
    // On the first pass there is nothing to delete, and both removals accept that.
    fs::remove(dir_ / "calls.log");
    audio_codecs_ = c.codecs;
    const fs::path output = dir_ / "out";
    // The three clips lie in the first file alone, across both, and in the second file alone.
    // Together they show that the choice is made per cut, from the files it touches, and not once
    // for the run.
    const Console console = run(output, 0.0, files, {600.0, 600.0},
                                {timed_clip("first", 10.0, 12.0), timed_clip("span", 590.0, 610.0),
                                 timed_clip("second", 605.25, 612.5)});
    ASSERT_TRUE(console.result) << console.result.error().display();
    // The unprobed case has no entries to index, so it needs a name of its own.
    const std::string name = c.codecs.empty() ? "unprobed" : c.codecs[0] + "+" + c.codecs[1];
    const fs::path inning = output / "inning_1";
    EXPECT_EQ(calls(),
              "-hide_banner\n-nostats\n-loglevel\nerror\n-ss\n10.000\n-i\n" + path_text(files[0]) + "\n-t\n2.000\n" +
                  c.first + "-y\n" + path_text(inning / "0_Bo1_Ball_first.partial.mp4") + "\n--\n" +
                  "-hide_banner\n-nostats\n-loglevel\nerror\n-f\nconcat\n-safe\n0\n-i\n" +
                  path_text(output / "concat_list_1_span.txt") + "\n-t\n20.000\n" + c.span + "-y\n" +
                  path_text(inning / "1_Bo1_Ball_span.partial.mp4") + "\n" + "file '" + path_text(files[0]) +
                  "'\ninpoint 590.000\nfile '" + path_text(files[1]) + "'\n--\n" +
                  "-hide_banner\n-nostats\n-loglevel\nerror\n-ss\n5.250\n-i\n" + path_text(files[1]) +
                  "\n-t\n7.250\n" + c.second + "-y\n" + path_text(inning / "2_Bo1_Ball_second.partial.mp4") +
                  "\n--\n")
        << name;
    EXPECT_EQ(console.out, "Sync offset: 10.000s (including calibration +0.000s)\n" + c.line +
                               "Clipping #0 first → seek 10.000s for 2.000s → " +
                               path_text(inning / "0_Bo1_Ball_first.mp4") + "\n"
                               "Saved " + path_text(inning / "0_Bo1_Ball_first.mp4") + "\n"
                               "Clipping #1 span → seek 590.000s for 20.000s → " +
                               path_text(inning / "1_Bo1_Ball_span.mp4") + "\n"
                               "Saved " + path_text(inning / "1_Bo1_Ball_span.mp4") + "\n"
                               "Clipping #2 second → seek 605.250s for 7.250s → " +
                               path_text(inning / "2_Bo1_Ball_second.mp4") + "\n"
                               "Saved " + path_text(inning / "2_Bo1_Ball_second.mp4") + "\n"
                               "All done!\n")
        << name;
    EXPECT_EQ(console.err, "") << name;
  }
}

// The script counts its calls in a file, starting from 0, which relies on the cuts running one at
// a time in list order. The part it writes first announces a box of 32 bytes (octal 040) but stops
// after 12, so it is not a whole file. From the fourth call on, the usual ending overwrites it
// with a complete one.
TEST_F(ExtractTest, FailedCutLeavesNothingAndItsNumberToTheNextClip) {
  // Each call writes part of a file first. The first then exits 3, the second
  // is killed, the third exits 0 without the index (as ffmpeg does when the
  // disk is full), the rest succeed.
  use_recording_ffmpeg("n=$(cat '" + path_text(dir_ / "count") + "' 2>/dev/null || echo 0)\n" +
                       "echo $((n + 1)) > '" + path_text(dir_ / "count") + "'\n" +
                       "for last; do :; done\n"
                       "printf '\\000\\000\\000\\040ftypisom' > \"$last\"\n"
                       "[ \"$n\" = 0 ] && exit 3\n"
                       "[ \"$n\" = 1 ] && kill -9 $$\n"
                       "[ \"$n\" = 2 ] && exit 0\n");
  const fs::path output = dir_ / "out";
  // An older clip under a name a failed cut would write stays as it was.
  testing::write_file(output / "inning_1" / "0_Bo1_Ball_a.mp4", "an older clip");
  const Console console =
      run(output, 0.0, {dir_ / "a.mp4", dir_ / "b.mp4"}, {50.0, 50.0},
          {timed_clip("a", 10.0, 11.0), timed_clip("b", 45.0, 55.0), timed_clip("c", 20.0, 21.0),
           timed_clip("d", 60.0, 61.0)});

  ASSERT_TRUE(console.result) << console.result.error().display();
  EXPECT_EQ(console.result->saved, 1u);
  // The number 0 is fixed here because the first three clips fail and hand it on, until the fourth
  // finally keeps it.
  const auto path_of = [&](const char* play) { return path_text(output / "inning_1" / ("0_Bo1_Ball_" + std::string(play) + ".mp4")); };
  EXPECT_EQ(console.out, "Sync offset: 10.000s (including calibration +0.000s)\n"
                         "Clipping #0 a → seek 10.000s for 1.000s → " + path_of("a") + "\n"
                         "Clipping #0 b → seek 45.000s for 10.000s → " + path_of("b") + "\n"
                         "Clipping #0 c → seek 20.000s for 1.000s → " + path_of("c") + "\n"
                         "Clipping #0 d → seek 60.000s for 1.000s → " + path_of("d") + "\n"
                         "Saved " + path_of("d") + "\n"
                         "All done!\n");
  // The text after "with" tells the endings apart: Some holds an exit code, and None means the
  // process was ended by a signal and has no code. An exit code of 0 is not enough for success;
  // the file is also checked for completeness.
  EXPECT_EQ(console.err, "Failed to save clip a to " + path_of("a") + ": ffmpeg exited with Some(3)\n" +
                             "Failed to save clip b to " + path_of("b") + ": ffmpeg exited with None\n" +
                             "Failed to save clip c to " + path_of("c") +
                             ": ffmpeg exited with Some(0) but the file is incomplete\n");
  // Failed clips move the progress on as well, so four clips give four steps and the last one
  // reaches 1.
  ASSERT_EQ(console.progress.size(), 4u);
  EXPECT_FLOAT_EQ(console.progress[0], 0.25f);
  EXPECT_FLOAT_EQ(console.progress[3], 1.0f);
  // No partial file and no concat list is left, and the older clip is untouched.
  EXPECT_EQ(tree(output), (std::vector<std::string>{"inning_1", "inning_1/0_Bo1_Ball_a.mp4",
                                                    "inning_1/0_Bo1_Ball_d.mp4"}));
  EXPECT_EQ(testing::read_file(output / "inning_1" / "0_Bo1_Ball_a.mp4"), "an older clip");
}

TEST_F(ExtractTest, MissingFfmpegEndsTheRunAfterTheClippingLine) {
  fs::create_directories(dir_ / "no-tools");
  ffmpeg_path_.set(path_text(dir_ / "no-tools"));
  const fs::path output = dir_ / "out";
  const Console console =
      run(output, 0.0, {dir_ / "a.mp4"}, {50.0}, {timed_clip("a", 10.0, 11.0), timed_clip("b", 20.0, 21.0)});

  ASSERT_FALSE(console.result);
  // A tool that cannot be started ends the run with an error, unlike one that starts and fails,
  // which costs a single clip. The second clip would meet the same problem, and it does not even
  // get its "Clipping" line.
  EXPECT_EQ(console.result.error().kind(), ErrorKind::Os);
  EXPECT_EQ(console.result.error().os_code(), ENOENT);
  const fs::path clip = output / "inning_1" / "0_Bo1_Ball_a.mp4";
  EXPECT_EQ(console.out, "Sync offset: 10.000s (including calibration +0.000s)\n"
                         "Clipping #0 a → seek 10.000s for 1.000s → " + path_text(clip) + "\n");
  EXPECT_EQ(console.err, "");
  // The folder for the inning is made before the tool is started, so it stays behind even though
  // no clip was written.
  EXPECT_TRUE(fs::is_directory(output / "inning_1"));
  EXPECT_TRUE(console.progress.empty());
}

TEST_F(ExtractTest, FolderOrListThatCannotBeWrittenEndsTheRun) {
  use_recording_ffmpeg();
  // A path that goes through a regular file cannot be created, which gives ENOTDIR. The run stops
  // after the sync line and before the first "Clipping" line, so the output folder is made between
  // the two.
  testing::write_file(dir_ / "taken", "a file where a folder should go");
  Console console = run(dir_ / "taken" / "out", 0.0, {dir_ / "a.mp4"}, {50.0}, {timed_clip("a", 10.0, 11.0)});
  ASSERT_FALSE(console.result);
  EXPECT_EQ(console.result.error().os_code(), ENOTDIR);
  EXPECT_EQ(console.out, "Sync offset: 10.000s (including calibration +0.000s)\n");

  // A folder standing where the concat list goes.
  const fs::path output = dir_ / "out";
  // The list's name is made of the clip's number and its play id. With a folder already under that
  // name, opening it for writing gives EISDIR.
  fs::create_directories(output / "concat_list_0_a.txt");
  console = run(output, 0.0, {dir_ / "a.mp4", dir_ / "b.mp4"}, {50.0, 50.0}, {timed_clip("a", 45.0, 55.0)});
  ASSERT_FALSE(console.result);
  EXPECT_EQ(console.result.error().os_code(), EISDIR);
  // The list is written before the tool is started, so the failure comes too early for a call to
  // be logged.
  EXPECT_FALSE(fs::exists(dir_ / "calls.log"));
  EXPECT_TRUE(console.progress.empty());
}

TEST_F(ExtractTest, SourceWithLineBreakIsNotJoined) {
  use_recording_ffmpeg();
  const fs::path broken = dir_ / "line\nbreak" / "a.mp4";
  const fs::path output = dir_ / "out";
  // The second clip starts at 50.0, exactly where the first file ends. That position counts as the
  // start of the second file, so the clip does not touch the path that cannot be listed.
  const Console console = run(output, 0.0, {broken, dir_ / "b.mp4"}, {50.0, 50.0},
                              {timed_clip("span", 45.0, 55.0), timed_clip("single", 50.0, 51.0)});

  ASSERT_TRUE(console.result) << console.result.error().display();
  EXPECT_EQ(console.err, "Skipping span: source path " + path_text(broken) + " contains a line break and cannot be joined\n");
  // The skipped clip still counts as half of the work, but it uses up no number: the saved one is
  // called 0.
  EXPECT_EQ(console.progress, (std::vector<float>{0.5f, 1.0f}));
  // The second clip is cut from the second file alone, and no list is left.
  EXPECT_NE(calls().find("-i\n" + path_text(dir_ / "b.mp4") + "\n"), std::string::npos);
  EXPECT_EQ(calls().find("concat"), std::string::npos);
  EXPECT_EQ(tree(output), (std::vector<std::string>{"inning_1", "inning_1/0_Bo1_Ball_single.mp4"}));
}

TEST_F(ExtractTest, PlayIdsReachTheConsoleWithControlCharactersWrittenOut) {
  use_recording_ffmpeg("exit 1\n");
  const Console console = run(dir_ / "out", 0.0, {dir_ / "a.mp4"}, {50.0},
                              {timed_clip("red\x1b[31m", 10.0, 11.0), timed_clip("far\r", 90.0, 91.0)});
  ASSERT_TRUE(console.result);
  // A raw escape character would be carried out by the terminal, so it must not appear in the
  // output.
  EXPECT_EQ(console.out.find('\x1b'), std::string::npos) << console.out;
  EXPECT_NE(console.out.find("Clipping #0 " + escape_controls("red\x1b[31m") + " → "), std::string::npos);
  // The same id is treated in two ways: in messages the control character is written out as
  // visible text, while in the file name it is replaced by '-'. The second clip shows this for a
  // carriage return, which is printed as a backslash and an r.
  EXPECT_EQ(console.err, "Failed to save clip " + escape_controls("red\x1b[31m") + " to " +
                             path_text(dir_ / "out" / "inning_1" / "0_Bo1_Ball_red-[31m.mp4") +
                             ": ffmpeg exited with Some(1)\n"
                             "Skipping far\\r: offset 90.000s out of range\n");
}

#endif  // _WIN32

TEST_F(ExtractTest, RejectsInputsThatCannotBePlaced) {
  // Two kinds of input are refused: a run without clips, and two files with a single duration,
  // where the second file's place on the timeline cannot be known.
  Console console = run(dir_ / "out", 0.0, {dir_ / "a.mp4"}, {50.0}, {});
  EXPECT_FALSE(console.result);
  console = run(dir_ / "out", 0.0, {dir_ / "a.mp4", dir_ / "b.mp4"}, {50.0}, {timed_clip("a", 1.0, 2.0)});
  EXPECT_FALSE(console.result);
  // The refusal comes before the sync line is printed and before the output folder is made, so a
  // rejected run leaves no trace. This text belongs to the second run, which replaced the first
  // one's.
  EXPECT_EQ(console.out, "");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

// The time-code and sensor tracks of GoPro files and a transport stream's late
// start both put a joined clip in the wrong place unless the list says which
// streams it takes and where the inpoint lies among the file's time stamps:
// just short of a frame past the point, so that its seek, which takes the
// frame at or before it, takes the frame at or after the point.
TEST(ConcatList, NamesItsStreamsAndCountsTheInpointFromTheFilesStart) {
  CutRequest request;
  // Full paths are used because the list is written with them, which lets the expected text reuse
  // the same values. The files need not exist, as just the text is built.
  request.sources = {fs::absolute("a.MTS"), fs::absolute("b.MTS")};
  request.offset = 3.5;
  // The file's own time stamps start here, so the inpoint is this value plus the offset: 1.505333
  // + 3.5 = 5.005333. Leaving it out would place the cut about a second and a half too early.
  request.first_start_time = 1.505333;
  request.stream_ids = {"0x1011", "0x1100"};
  const std::string streams = "stream\nexact_stream_id 0x1011\nstream\nexact_stream_id 0x1100\n";
  // The second file gets no inpoint because the clip runs on into it from its beginning. The
  // stream lines come once, ahead of the first file, and are not repeated here.
  const std::string second = "file '" + path_text(request.sources[1]) + "'\n";
  EXPECT_EQ(concat_list_text(request),
            streams + "file '" + path_text(request.sources[0]) + "'\ninpoint 5.005333\n" + second);
  // With a known frame length the inpoint moves on by nearly one frame: 5.005333 + 0.04 is
  // 5.045333, and the list holds 5.045233, a tenth of a millisecond less. The first check leaves
  // the interval unset and expects no shift.
  request.frame_interval = 0.04;
  EXPECT_EQ(concat_list_text(request),
            streams + "file '" + path_text(request.sources[0]) + "'\ninpoint 5.045233\n" + second);
}

}  // namespace
}  // namespace tarnwick
