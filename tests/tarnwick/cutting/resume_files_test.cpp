// What a resumed run finds of an earlier one: which file of a pitch is its
// clip, whatever number it had, and the settings its clips were cut with.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tarnwick/cutting/cut.h"
#include "tarnwick/cutting/earlier_clips.h"
#include "tarnwick/cutting/naming.h"
#include "tarnwick/cutting/run_settings.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The smallest file the whole-clip check takes: one box, a moov, covering it all.
constexpr std::string_view kWholeMp4{"\0\0\0\x08moov", 8};

ApiClip pitch(std::string play_id, std::string batter) {
  ApiClip clip;
  clip.play_id = std::move(play_id);
  clip.batter_name = std::move(batter);
  clip.inning = 3;
  clip.pitch_number = 2;
  clip.pitch_result = "Ball";
  return clip;
}

TEST(EarlierClips, FindsThePitchsClipUnderAnyNumberAndWhatIsLeftOfIt) {
  TempDir dir;
  // A name long enough to be cut short: with two digits it loses a byte more
  // than with one, so no suffix of one name is the other.
  const ApiClip longer = pitch("play-long", "Al " + std::string(300, 'x'));
  const ApiClip other = pitch("play-other", "Ann Other");
  ASSERT_NE(clip_file_name(9, longer).substr(2), clip_file_name(10, longer).substr(3));
  const fs::path folder = dir / "inning_3";
  // The folder's settings last changed at `settled`: a clip written before then was cut with others.
  const fs::path stored = dir / std::string(kRunSettingsFile);
  testing::write_file(stored, "{}");
  const fs::file_time_type settled = fs::last_write_time(stored);
  const auto write_clip = [&](const ApiClip& clip, std::uint64_t number, fs::file_time_type written) {
    testing::write_file(clip_output_path(dir.path(), clip, number), kWholeMp4);
    fs::last_write_time(clip_output_path(dir.path(), clip, number), written);
  };
  const ApiClip old = pitch("play-old", "Ann Old");
  write_clip(longer, 5, settled - std::chrono::milliseconds(1));  // outdated, and a copy cut since stands
  write_clip(old, 7, settled - std::chrono::milliseconds(1));
  write_clip(old, 8, settled - std::chrono::milliseconds(2));
  testing::write_file(clip_output_path(dir.path(), longer, 12), kWholeMp4);
  testing::write_file(clip_output_path(dir.path(), longer, 14), kWholeMp4);          // a second copy
  testing::write_file(clip_output_path(dir.path(), longer, 9), "not an mp4");         // not whole
  testing::write_file(partial_path(clip_output_path(dir.path(), longer, 3)), "half"); // a cut left mid-way
  write_clip(other, 4, settled);  // written as the settings were: cut with them
  testing::write_file(folder / "notes.txt", "");

  EarlierClips earlier(dir.path());
  const EarlierClip found = earlier.of(longer);
  ASSERT_TRUE(found.whole);
  EXPECT_EQ(*found.whole, clip_output_path(dir.path(), longer, 12));
  std::vector<fs::path> leftovers = found.leftovers;
  std::ranges::sort(leftovers);
  std::vector<fs::path> expected{clip_output_path(dir.path(), longer, 14), clip_output_path(dir.path(), longer, 9),
                                 partial_path(clip_output_path(dir.path(), longer, 3)),
                                 clip_output_path(dir.path(), longer, 5)};
  std::ranges::sort(expected);
  EXPECT_EQ(leftovers, expected);

  EXPECT_FALSE(found.outdated);

  EXPECT_EQ(earlier.of(other).whole, clip_output_path(dir.path(), other, 4));
  const EarlierClip outdated = earlier.of(old);
  EXPECT_FALSE(outdated.whole);
  EXPECT_EQ(outdated.outdated, clip_output_path(dir.path(), old, 7));
  EXPECT_EQ(outdated.leftovers, std::vector<fs::path>{clip_output_path(dir.path(), old, 8)});
  EXPECT_FALSE(earlier.of(pitch("play-new", "Ann Other")).whole);
  EXPECT_FALSE(EarlierClips(dir / "nowhere").of(other).whole);

  // Without stored settings nothing says what a clip was cut with.
  fs::remove(stored);
  const EarlierClip unknown = EarlierClips(dir.path()).of(other);
  EXPECT_FALSE(unknown.whole);
  EXPECT_EQ(unknown.outdated, clip_output_path(dir.path(), other, 4));
}

TEST(EarlierClips, ReadsTheLeadingClipNumber) {
  EXPECT_EQ(leading_clip_number("12_Doe1_Ball_p.mp4"), 12u);
  EXPECT_EQ(leading_clip_number("0_x"), 0u);
  for (const char* name : {"notes.txt", "_1", "12", "12x_", "-1_a", "99999999999999999999999_a"}) {
    EXPECT_FALSE(leading_clip_number(name)) << name;
  }
}

RunSettings settings() {
  RunSettings s;
  s.sources = {text_path("/games/a.mp4"), text_path("/games/b.mp4")};
  s.game_pk = 745;
  s.calibration_offset = 3.2;
  s.camera_clock = "eastern";
  s.timeline = "end-to-end";
  return s;
}

TEST(RunSettings, NameEveryDifference) {
  RunSettings changed = settings();
  changed.sources[1] = text_path("/games/c.mp4");
  changed.game_pk = 746;
  changed.calibration_offset = -1.5;
  changed.camera_clock = "pacific";
  changed.timeline = "creation-times";
  changed.recording_start = "2024-04-07 17:10:03";
  EXPECT_EQ(settings_differences(settings(), changed),
            (std::vector<std::string>{"source file 2: " + path_text(text_path("/games/b.mp4")) + " before, " +
                                          path_text(text_path("/games/c.mp4")) + " now",
                                      "Game PK: 745 before, 746 now",
                                      "calibration offset: 3.200s before, -1.500s now",
                                      "camera clock: eastern before, pacific now",
                                      "timeline: end-to-end before, creation-times now",
                                      "recording start: from the files before, 2024-04-07 17:10:03 now"}));
  RunSettings fewer = settings();
  fewer.sources.pop_back();
  EXPECT_EQ(settings_differences(settings(), fewer), std::vector<std::string>{"source files: 2 before, 1 now"});
  EXPECT_TRUE(settings_differences(settings(), settings()).empty());
}

TEST(RunSettings, AResumedRunMustMatchWhatTheFolderStores) {
  TempDir dir;
  // Nothing stored yet: nothing to differ from.
  EXPECT_TRUE(check_resumable(dir.path(), settings()));

  ASSERT_TRUE(write_run_settings(dir.path(), settings()));
  auto read = read_run_settings(dir.path());
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, settings());
  EXPECT_TRUE(check_resumable(dir.path(), settings()));

  RunSettings moved = settings();
  moved.calibration_offset = 0.0;
  auto refused = check_resumable(dir.path(), moved);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "Cannot resume: the clips in " + path_text(dir.path()) +
                " were cut with other settings (calibration offset: 3.200s before, 0.000s now); "
                "run without --resume to cut every pitch again, or give another output folder");

  testing::write_file(dir / std::string(kRunSettingsFile), "{\"sources\": 3}");
  auto broken = check_resumable(dir.path(), settings());
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().display().find(std::string(kRunSettingsFile)), std::string::npos);
}

TEST(RunSettings, AreWrittenOnlyWhenTheyChange) {
  // The file's time says since when the folder's clips are cut with its settings.
  TempDir dir;
  const fs::path stored = dir / std::string(kRunSettingsFile);
  const auto stored_time = [&] { return run_settings_time(dir.path()); };
  EXPECT_FALSE(stored_time());
  ASSERT_TRUE(settle_run_settings(dir.path(), settings(), false, true));
  ASSERT_TRUE(stored_time());
  fs::last_write_time(stored, fs::file_time_type::clock::now() - std::chrono::hours(1));
  // As the file system keeps it: Windows keeps file times in 100 ns steps.
  const fs::file_time_type first = *stored_time();

  for (const bool resume : {false, true}) {
    ASSERT_TRUE(settle_run_settings(dir.path(), settings(), resume, true));
    EXPECT_EQ(stored_time(), first) << "the same settings, resume " << resume;
  }
  RunSettings moved = settings();
  moved.calibration_offset = 0.0;
  EXPECT_FALSE(settle_run_settings(dir.path(), moved, true, true));
  EXPECT_TRUE(settle_run_settings(dir.path(), moved, false, false));  // a dry run stores nothing
  EXPECT_EQ(stored_time(), first);
  ASSERT_TRUE(settle_run_settings(dir.path(), moved, false, true));
  EXPECT_GT(stored_time(), first);
  EXPECT_EQ(**read_run_settings(dir.path()), moved);

  // Settings that cannot be read are written over by a run that does not resume.
  testing::write_file(stored, "{\"sources\": 3}");
  EXPECT_FALSE(settle_run_settings(dir.path(), moved, true, true));
  ASSERT_TRUE(settle_run_settings(dir.path(), moved, false, true));
  EXPECT_EQ(**read_run_settings(dir.path()), moved);
}

}  // namespace
}  // namespace tarnwick
