// Clips of camcorders' transport streams, cut by the real ffmpeg: each starts
// on its pitch's first frame with its sound, wherever the key frames fall,
// from one file and joined across two.
#include "tarnwick/cutting/extract.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/avchd_maker.h"
#include "support/hand_recording.h"
#include "support/media.h"
#include "support/pitches.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/key_frames.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/media/video_frames.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::AvchdParams;
using testing::run_tool;

struct Source {
  const char* name;
  const char* extension;
  AvchdParams params;
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

AvchdParams camcorder(int rate, int keyframe_interval, std::string audio_codec, int packet_size) {
  return {.seconds = 9.0, .rate = rate, .size = "320x180", .keyframe_interval = keyframe_interval, .b_frames = 2,
          .date = "", .audio_codec = std::move(audio_codec), .packet_size = packet_size};
}

// No camera date in the pictures: every frame keeps the time stamp the
// encoder gave it, so the source's own frames are known exactly.
const Source kSources[] = {
    {"HalfSecondGop", ".MTS", camcorder(30, 15, "ac3", 192)},
    {"OneSecondGop", ".ts", camcorder(25, 25, "aac", 188)},
    // LPCM, as AVCHD records it, is encoded to AAC for mp4.
    {"FourSecondGop", ".m2ts", camcorder(30, 120, "pcm_bluray", 192)},
};

/// The first frame `args` decode, in RGB, as a PNG: what a player shows
/// first. One encoder makes the same PNG of the same pixels, so the bytes
/// compare the pixels; the bundled Windows ffmpeg has no raw video muxer.
std::string first_frame(std::vector<std::string> args) {
  args.insert(args.end(), {"-map", "0:v:0", "-vsync", "passthrough", "-frames:v", "1", "-f", "image2pipe", "-c:v",
                           "png", "-pix_fmt", "rgb24", "-"});
  return run_tool("ffmpeg", args);
}

/// ffprobe's `entry` ("stream=start_time", "format=duration") of the clip's
/// first stream of `streams` ("v:0", "a:0"); NAN without one.
double probed(const fs::path& clip, const std::string& streams, const std::string& entry) {
  const std::string text = run_tool("ffprobe", {"-v", "error", "-select_streams", streams, "-show_entries", entry,
                                                "-of", "csv=p=0", path_text(clip)});
  return text.empty() ? NAN : std::stod(text);
}

/// Seconds to the millisecond at or before `seconds`, as the service writes
/// times: a pitch meant to start on a frame starts no later than it.
double whole_ms(double seconds) { return std::floor(seconds * 1000.0) / 1000.0; }

class TransportCut : public ::testing::TestWithParam<Source> {};

TEST_P(TransportCut, ClipsStartOnThePitchsFrameWithTheirSound) {
  const Source& source = GetParam();
  testing::TempDir dir;
  const std::vector<fs::path> files{dir / (std::string("00000") + source.extension),
                                    dir / (std::string("00001") + source.extension)};
  AvchdParams second = source.params;
  second.picture_start = source.params.seconds;  // the game's clock runs on in the next file
  testing::make_avchd(files[0], source.params);
  testing::make_avchd(files[1], second);

  auto info = probe_video(files);
  ASSERT_TRUE(info) << info.error().display();
  ASSERT_TRUE(info->file_transport_streams[0] && info->file_transport_streams[1]);
  Recording recording = testing::probed_recording(files, *info);
  recording.info.recording_start = testing::kRecordingStart;
  const double frame = 1.0 / source.params.rate;

  auto frames = read_video_frames(files[0]);
  ASSERT_TRUE(frames) << frames.error().display();
  const double key = key_frame_at_or_before(*frames, 4.1).value_or(NAN);
  const double next_key = key_frame_at_or_before(*frames, key + source.params.keyframe_interval * frame + frame / 2)
                              .value_or(NAN);
  ASSERT_GT(next_key, key);

  struct Pitch {
    const char* name;
    double start;
    double length;
  };
  const Pitch pitches[] = {
      {"on a key frame", whole_ms(key), 1.5},
      {"a frame after a key frame", whole_ms(key + frame), 1.5},
      {"a frame before the next key frame", whole_ms(next_key - frame), 1.5},
      {"into the next file", whole_ms(info->file_durations[0] - 0.7), 2.0},
  };
  std::vector<ApiClip> clips;
  for (const Pitch& pitch : pitches) {
    clips.push_back(testing::make_pitch(pitch.name, 1, "Bo", 1, "Ball", pitch.start, pitch.start + pitch.length));
  }
  CutPlan plan;
  plan.output = dir / "out";
  plan.jobs = 2;
  ::testing::internal::CaptureStdout();
  auto summary = extract_clips(recording, clips, plan);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(summary) << summary.error().display() << "\n" << out;

  for (std::size_t i = 0; i < std::size(pitches); ++i) {
    const Pitch& pitch = pitches[i];
    SCOPED_TRACE(pitch.name);
    ASSERT_EQ(summary->clips[i].outcome, ClipRecord::Outcome::Saved) << out;
    const fs::path clip = plan.output / summary->clips[i].clip;

    // The source decoded from its start with its own time stamps, the pitch's
    // frame the first at or after the seconds the pitch starts into the file
    // (counted from the earliest stream, as the probe counts them).
    const std::string expected = first_frame(
        {"-v", "error", "-copyts", "-i", path_text(files[0]), "-ss",
         fmt::format("{:.6f}", info->file_start_times[0] + pitch.start)});
    const std::string shown = first_frame({"-v", "error", "-i", path_text(clip)});
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(shown == expected) << "the clip's first frame is not the source's at " << pitch.start << " s";

    const double video = probed(clip, "v:0", "stream=start_time");
    const double audio = probed(clip, "a:0", "stream=start_time");
    EXPECT_LE(video, audio + frame) << "picture starts after the sound";
    EXPECT_LE(audio, video + frame) << "sound starts after the picture";
    EXPECT_NEAR(probed(clip, "a:0", "stream=duration"), pitch.length, frame) << "the sound's length";
    // A stream copy ends the picture in decoding order, as an mp4's cut does:
    // every frame decoded before the pitch's end comes along, the anchors its
    // last B-frames lean on and the next P-frame, shown up to the B-frames'
    // depth and three frames more past the pitch's end.
    const double length = probed(clip, "v:0", "format=duration");
    EXPECT_GE(length, pitch.length - frame);
    EXPECT_LE(length, pitch.length + (source.params.b_frames + 3) * frame);
  }
}

INSTANTIATE_TEST_SUITE_P(Camcorders, TransportCut, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
