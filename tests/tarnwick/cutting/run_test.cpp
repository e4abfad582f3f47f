// The run both programs start: the output folder claimed, its settings
// settled for a resumed run, then the cut, on a real recording.
#include "tarnwick/cutting/run.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hand_recording.h"
#include "support/media.h"
#include "support/pitches.h"
#include "support/temp_dir.h"
#include "tarnwick/cutting/output_folder.h"
#include "tarnwick/cutting/run_settings.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::kRecordingStart;

ApiClip pitch(std::string play_id, std::chrono::milliseconds from, std::chrono::milliseconds to) {
  return testing::make_pitch(std::move(play_id), 1, "Bo", std::nullopt, std::nullopt,
                             std::chrono::duration<double>(from).count(), std::chrono::duration<double>(to).count());
}

class CutRecording : public ::testing::Test {
 protected:
  void SetUp() override { testing::make_video(dir_ / "a.mp4", {.seconds = 6.0}); }

  Result<ExtractSummary> cut(const CutPlan& plan, std::optional<FileLock> claimed = std::nullopt) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto done = cut_recording(recording_, pitches_, plan, std::move(claimed));
    out_ = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    return done;
  }

  CutPlan plan(double offset = 0.0) const {
    CutPlan plan;
    plan.output = dir_ / "clips";
    plan.game_pk = 745;
    plan.calibration_offset = offset;
    return plan;
  }

  testing::TempDir dir_;
  Recording recording_ = testing::hand_recording({dir_ / "a.mp4"}, {6.0}, kRecordingStart);
  std::vector<ApiClip> pitches_{pitch("p1", 1000ms, 2000ms), pitch("p2", 3000ms, 4000ms)};
  std::string out_, err_;
};

TEST_F(CutRecording, ADryRunTouchesNothingAndARunStoresItsSettingsBesideTheClips) {
  CutPlan dry = plan();
  dry.dry_run = true;
  auto planned = cut(dry);
  ASSERT_TRUE(planned) << planned.error().display();
  EXPECT_EQ(planned->saved, 2u);
  EXPECT_FALSE(fs::exists(dir_ / "clips"));

  auto done = cut(plan());
  ASSERT_TRUE(done) << done.error().display() << err_;
  EXPECT_EQ(done->saved, 2u);
  auto stored = read_run_settings(dir_ / "clips");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, run_settings_of(recording_, 745, 0.0));
  EXPECT_NE(out_.find("All done!"), std::string::npos) << out_;
}

TEST_F(CutRecording, AFolderAnotherRunHoldsIsRefusedUnlessItsLockIsHandedIn) {
  auto held = claim_output_folder(dir_ / "clips");
  ASSERT_TRUE(held) << held.error().display();
  auto refused = cut(plan());
  ASSERT_FALSE(refused);
  EXPECT_FALSE(fs::exists(dir_ / "clips" / "inning_1"));

  auto done = cut(plan(), std::move(*held));
  ASSERT_TRUE(done) << done.error().display() << err_;
  EXPECT_EQ(done->saved, 2u);
}

TEST_F(CutRecording, AResumedRunWithAnotherOffsetIsRefusedBeforeAnythingIsCut) {
  ASSERT_TRUE(cut(plan(0.0)));
  CutPlan resumed = plan(-1.0);
  resumed.resume = true;
  auto refused = cut(resumed);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("calibration offset"), std::string::npos) << refused.error().display();
  EXPECT_EQ(out_.find("Sync offset"), std::string::npos) << out_;

  resumed.calibration_offset = 0.0;
  auto kept = cut(resumed);
  ASSERT_TRUE(kept) << kept.error().display();
  EXPECT_EQ(kept->kept, 2u);
}

}  // namespace
}  // namespace tarnwick
