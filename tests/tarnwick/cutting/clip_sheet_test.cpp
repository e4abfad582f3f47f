// The clip sheet written by a real run: the page's data beside the clips,
// each picture the frame at its clip's middle, and a run that goes on when a
// picture cannot be made. The page in a browser is tests/browser's.
#include "tarnwick/cutting/clip_sheet.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/clip_sheet_data.h"
#include "support/env.h"
#include "support/hand_recording.h"
#include "support/media.h"
#include "support/pictures.h"
#include "support/pitches.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/run.h"
#include "tarnwick/media/ffmpeg.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::kRecordingStart;

TEST(ScriptSafeJson, NothingInTheDataCanEndItsScriptElementAndItsMeaningStays) {
  const std::string cases[] = {
      R"({"batter": "</script><script>alert(1)</script>"})",
      R"({"batter": "<!-- <img src=x onerror=alert(1)>"})",
      R"({"result": "Foul & more > less"})",
      "{\"play\": \"line\xE2\x80\xA8separator\xE2\x80\xA9paragraph \xE2\x80\x94 dash\"}",
  };
  for (const std::string& text : cases) {
    const std::string safe = script_safe_json(text);
    EXPECT_EQ(safe.find_first_of("<>&"), std::string::npos) << safe;
    EXPECT_EQ(safe.find("\xE2\x80\xA8"), std::string::npos) << safe;
    EXPECT_EQ(safe.find("\xE2\x80\xA9"), std::string::npos) << safe;
    EXPECT_EQ(nlohmann::json::parse(safe), nlohmann::json::parse(text)) << safe;
  }
}

/// The frame of `video` at `at` seconds as ffmpeg decodes it, 320 pixels wide.
testing::Picture source_frame(const fs::path& video, double at) {
  auto done = run_captured(find_ffmpeg(), {"-hide_banner", "-loglevel", "error", "-ss", format_seconds(at), "-i",
                                           path_text(video), "-frames:v", "1", "-vf", "scale=320:-2", "-f",
                                           "image2pipe", "-vcodec", "png", "-"});
  EXPECT_TRUE(done && done->status.success()) << (done ? done->err : done.error().display());
  if (!done) return {};
  return testing::decode(std::make_shared<const std::vector<std::uint8_t>>(done->out.begin(), done->out.end()));
}

testing::Picture picture_file(const fs::path& file) {
  const std::string bytes = testing::read_file(file);
  return testing::decode(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
}

/// The mean difference of the two pictures' colour values, 0 to 255.
double mean_difference(const testing::Picture& a, const testing::Picture& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1e9;
  double sum = 0.0;
  std::size_t values = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height); ++i) {
    for (int c = 0; c < 3; ++c) {
      sum += std::abs(a.pixels[i * static_cast<std::size_t>(a.channels) + static_cast<std::size_t>(c)] -
                      b.pixels[i * static_cast<std::size_t>(b.channels) + static_cast<std::size_t>(c)]);
      ++values;
    }
  }
  return sum / static_cast<double>(values);
}

class ClipSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    // A key frame a second: a picture made from the key frame before the
    // middle, not the middle itself, shows another picture.
    testing::make_video(dir_ / "a.mp4", {.seconds = 6.0, .size = "320x240", .keyframe_interval = 10});
    // As the probe would find it: a cut's picture reads its input only a few frames past the middle.
    recording_.info.video.frame_rate = 10.0;
  }

  Result<ExtractSummary> cut(const CutPlan& plan) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto done = cut_recording(recording_, pitches_, plan);
    out_ = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    return done;
  }

  CutPlan plan(unsigned jobs) const {
    CutPlan plan;
    plan.output = dir_ / "clips";
    plan.game_pk = 745;
    plan.jobs = jobs;
    plan.sheet = true;
    return plan;
  }

  testing::TempDir dir_;
  Recording recording_ = testing::hand_recording({dir_ / "a.mp4"}, {6.0}, kRecordingStart);
  std::vector<ApiClip> pitches_{testing::make_pitch("p1", 1, "Ana Cruz", 1, "Ball", 1.0, 2.0),
                                testing::make_pitch("p2", 1, "<b>Bo</b>", 2, "Foul", 2.6, 3.9),
                                testing::make_pitch("late", 2, "Bo", 3, "Ball", 20.0, 21.0)};
  std::string out_, err_;
};

TEST_F(ClipSheet, EachPictureIsTheFrameAtItsClipsMiddleAndThePageListsEveryPitch) {
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dir_ / "clips");
    auto done = cut(plan(jobs));
    ASSERT_TRUE(done) << done.error().display() << err_;
    ASSERT_EQ(done->saved, 2u) << err_;
    EXPECT_EQ(err_.find("Clip sheet"), std::string::npos) << err_;

    const nlohmann::json data = testing::sheet_data(dir_ / "clips" / kClipSheetFile);
    ASSERT_EQ(data["pitches"].size(), 3u);
    EXPECT_EQ(data["game_pk"], 745);
    EXPECT_EQ(data["counts"], nlohmann::json({{"saved", 2}, {"kept", 0}, {"skipped", 1}, {"failed", 0}}));
    EXPECT_EQ(data["pitches"][1]["batter"], "<b>Bo</b>");
    EXPECT_EQ(data["pitches"][2]["outcome"], "skipped");
    EXPECT_EQ(data["pitches"][2]["thumb"], nullptr);
    for (std::size_t i = 0; i < 2; ++i) {
      const ClipRecord& record = done->clips[i];
      ASSERT_FALSE(record.thumbnail.empty());
      EXPECT_EQ(data["pitches"][i]["thumb"], "thumbs/" + path_text(record.clip.stem()) + ".jpg");
      const testing::Picture picture = picture_file(dir_ / "clips" / record.thumbnail);
      ASSERT_EQ(picture.width, 320);
      ASSERT_EQ(picture.height, 240);
      const double middle = record.seek + record.duration / 2.0;
      const double at_middle = mean_difference(picture, source_frame(dir_ / "a.mp4", middle));
      // The frames beside the middle and the key frame before it all look otherwise.
      for (const double other : {middle - 0.1, middle + 0.1, std::floor(middle)}) {
        EXPECT_LT(at_middle * 2.0, mean_difference(picture, source_frame(dir_ / "a.mp4", other)))
            << record.clip << " at " << other;
      }
      EXPECT_LT(at_middle, 4.0) << record.clip;
    }
  }
}

TEST_F(ClipSheet, ACutThatMakesItsPictureWritesTheSameClipAsOneWithout) {
  // Sound and a time code track: the picture's second reading of
  // the file must add no stream to the clip and take none from it.
  testing::make_video(dir_ / "b.mov", {.seconds = 6.0, .size = "320x240", .keyframe_interval = 10,
                                       .audio_codec = "aac", .timecode = "17:10:03:00"});
  recording_ = testing::hand_recording({dir_ / "b.mov"}, {6.0}, kRecordingStart);
  std::vector<std::string> clips[2];
  for (const bool sheet : {false, true}) {
    SCOPED_TRACE(sheet);
    fs::remove_all(dir_ / "clips");
    CutPlan with = plan(2);
    with.sheet = sheet;
    auto done = cut(with);
    ASSERT_TRUE(done) << done.error().display() << err_;
    ASSERT_EQ(done->saved, 2u) << err_;
    for (std::size_t i = 0; i < 2; ++i) {
      clips[sheet].push_back(testing::read_file(dir_ / "clips" / done->clips[i].clip));
      EXPECT_EQ(done->clips[i].thumbnail.empty(), !sheet);
    }
  }
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(clips[0][i] == clips[1][i]) << "clip " << i << " differs";
}

TEST_F(ClipSheet, ARunWithoutTheSheetWritesNoPageAndNoPictures) {
  CutPlan without = plan(2);
  without.sheet = false;
  auto done = cut(without);
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_EQ(done->saved, 2u);
  EXPECT_FALSE(fs::exists(dir_ / "clips" / kClipSheetFile));
  EXPECT_FALSE(fs::exists(dir_ / "clips" / "thumbs"));
}

#ifndef _WIN32
TEST_F(ClipSheet, PicturesThatCannotBeMadeAreToldOnceAndTheRunGoesOn) {
  // ffmpeg as it is, but for the pictures (grabbed to a pipe, as the previews are).
  testing::write_script(dir_ / "tools" / "ffmpeg",
                        "case \"$*\" in *image2pipe*) echo 'no picture for you' >&2; exit 1;; esac\n"
                        "exec '" + path_text(find_ffmpeg()) + "' \"$@\"\n");
  fs::create_symlink(find_ffprobe(), dir_ / "tools" / "ffprobe");
  testing::ScopedEnv tools("FFMPEG_PATH", path_text(dir_ / "tools"));
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dir_ / "clips");
    auto done = cut(plan(jobs));
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(done->saved, 2u);
    const std::size_t told = err_.find("Clip sheet: 2 of 2 clips have no picture: frame at 1.500s of ");
    EXPECT_NE(told, std::string::npos) << err_;
    EXPECT_EQ(err_.find("Clip sheet", told + 1), std::string::npos) << err_;
    const nlohmann::json data = testing::sheet_data(dir_ / "clips" / kClipSheetFile);
    ASSERT_EQ(data["pitches"].size(), 3u);
    EXPECT_EQ(data["pitches"][0]["thumb"], nullptr);
    EXPECT_EQ(data["pitches"][0]["outcome"], "saved");
    EXPECT_TRUE(fs::is_empty(dir_ / "clips" / "thumbs"));
  }
}
#endif

}  // namespace
}  // namespace tarnwick
