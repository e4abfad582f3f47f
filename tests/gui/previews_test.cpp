// Calibration previews driven through GuiApp with its four real workers and real ffmpeg:
// source loading, the backlog behind the full job queue, the sweep's order and
// passes, and generations across resets. The tests of the queues hold the
// workers while they look at what was queued, so how fast the workers grab
// never changes what the queue holds.
#include <algorithm>
#include <unordered_set>

#include <gtest/gtest.h>

#include "gui/core/gui_app.h"
#include "gui_fixture.h"
#include "support/temp_dir.h"

namespace tarnwick::gui {
namespace {

using tarnwick::testing::TempDir;
using tarnwick::testing::write_file;
using namespace tarnwick::gui::testing;

/// Two consecutive 2-second files and three pitches: one per file and one across the seam.
class Previews : public ::testing::Test {
 protected:
  void SetUp() override {
    make_recording(dir_ / "game" / "part1.mp4", 2.0);
    make_recording(dir_ / "game" / "part2.mp4", 2.0);
  }

  void load(GuiApp& app) {
    app.source = dir_ / "game";
    load_now(app);
    ASSERT_FALSE(app.source_error) << *app.source_error;
  }

  std::vector<ApiClip> pitches() const {
    return {pitch("a", 1, 500ms, 1000ms), pitch("b", 1, 1500ms, 2500ms), pitch("c", 2, 3000ms, 3500ms)};
  }

  static std::size_t cached_generation(GuiApp& app, std::uint64_t generation) {
    std::size_t found = 0;
    for (std::int32_t offset = kMinOffset; offset <= kMaxOffset; ++offset) {
      for (std::size_t slot = 0; slot < 6; ++slot) {
        found += app.frame_cache.contains({slot, generation, app.effective_offset_ms(offset)});
      }
    }
    return found;
  }

  /// A record whose workers take no job until the test releases them.
  static GuiOptions held() {
    GuiOptions options;
    options.hold_preview_workers = true;
    return options;
  }

  TempDir dir_;
};

TEST_F(Previews, LoadSourceFillsTheTimelineAndKeepsItOnFailure) {
  // Recording directories are created by make_recording; the folder holds two files.
  GuiApp app;
  load(app);
  ASSERT_EQ(app.input_files().size(), 2u);
  EXPECT_EQ(app.input_files()[0].filename(), "part1.mp4");
  ASSERT_EQ(app.file_durations().size(), 2u);
  EXPECT_NEAR(app.recording->info.total_duration, 4.0, 0.1);
  EXPECT_EQ(app.recording_start(), kRecordingStart);
  EXPECT_EQ(app.preview_generation, 1u);
  EXPECT_TRUE(app.in_flight.empty()) << "no clips, so nothing to preview";

  app.source = dir_ / "nowhere";
  load_now(app);
  EXPECT_EQ(app.source_error, "Input path does not exist");
  EXPECT_TRUE(app.input_files().empty()) << "the old files are no longer the source";
  EXPECT_FALSE(app.recording_start());
  EXPECT_EQ(app.preview_generation, 2u) << "previews are reset even when the load fails";

  // A file that lists fine but cannot be probed: the old timeline does not fit
  // the new list, so it is dropped and clipping waits for a source that loads.
  write_file(dir_ / "broken.mp4", "not a video");
  app.source = dir_ / "broken.mp4";
  app.output_dir = dir_ / "clips";
  app.clips = pitches();
  load_now(app);
  EXPECT_TRUE(app.source_error);
  EXPECT_TRUE(app.input_files().empty());
  EXPECT_TRUE(app.file_durations().empty());
  EXPECT_FALSE(app.recording) << "no duration either";
  EXPECT_FALSE(app.recording_start());
  EXPECT_FALSE(app.clip_enabled());
  app.clips.clear();

  load(app);
  EXPECT_FALSE(app.source_error);
}

TEST_F(Previews, FullQueueSpillsIntoABacklogDispatchedOldestFirst) {
  GuiApp app(held());
  load(app);
  app.clips = pitches();
  // Every step's frames grabbed one by one: far more jobs than the queue can hold.
  for (const std::int32_t offset : offsets_around(0)) app.request_previews(offset);
  const std::uint64_t generation = app.preview_generation;
  for (std::size_t slot = 0; slot < 6; ++slot) EXPECT_TRUE(app.in_flight.contains({slot, generation, 0}));
  const std::size_t requested = app.in_flight.size();
  ASSERT_GT(requested, kPreviewQueueCapacity);
  // One job per frame: the queue took as many as it holds, the backlog the rest.
  ASSERT_EQ(app.pending_jobs.size(), requested - kPreviewQueueCapacity);

  // Sweeps around nearby offsets add nothing while everything is cached or in flight.
  const std::size_t backlog = app.pending_jobs.size();
  app.request_previews_around(1);
  app.request_previews_around(0);
  EXPECT_EQ(app.in_flight.size(), requested);
  EXPECT_EQ(app.pending_jobs.size(), backlog);

  std::vector<FrameKey> order;
  for (const PreviewJob& job : app.pending_jobs) order.push_back(job.frames.front().key);
  const auto still_oldest_first = [&] {
    const std::size_t left = app.pending_jobs.size();
    for (std::size_t i = 0; i < left; ++i) {
      if (!(app.pending_jobs[i].frames.front().key == order[order.size() - left + i])) return false;
    }
    return true;
  };
  app.release_preview_workers();
  ASSERT_TRUE(run_frames_until(app, [&] {
    EXPECT_TRUE(still_oldest_first());
    return app.pending_jobs.empty() && app.in_flight.empty();
  }));
  EXPECT_TRUE(app.take_repaint_request());
  EXPECT_FALSE(app.take_repaint_request());
  EXPECT_EQ(app.frame_cache.size(), requested);
  EXPECT_EQ(cached_generation(app, generation), requested);
  for (std::size_t slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE(slot);
    const auto frame = app.frame_cache.get({slot, generation, 0});
    ASSERT_TRUE(frame && *frame);
    EXPECT_EQ(png_width(**frame), 320u);
  }
}

TEST_F(Previews, SweepQueuesTheStepFirstThenEachStretchInPassesPerFile) {
  GuiApp app(held());
  load(app);
  app.clips = pitches();
  // A full queue keeps the sweep's jobs in the backlog, where their order shows.
  for (const std::int32_t offset : offsets_around(0)) app.request_previews(offset);
  ASSERT_FALSE(app.pending_jobs.empty()) << "the queue must be full";
  const std::size_t waiting = app.pending_jobs.size();
  const std::size_t before = app.in_flight.size();
  app.set_calibration_base(0.5);
  const std::vector<PreviewJob> sweep(app.pending_jobs.begin() + static_cast<std::ptrdiff_t>(waiting),
                                      app.pending_jobs.end());
  // The four seconds of recording are one stretch: the step's six grabs, then a pass for each file.
  ASSERT_EQ(sweep.size(), 6u + 2u);

  // The step the user is on first, a grab of its own per slot.
  for (std::size_t slot = 0; slot < 6; ++slot) {
    ASSERT_EQ(sweep[slot].frames.size(), 1u);
    EXPECT_EQ(sweep[slot].frames[0].key, app.preview_key(slot, 0));
  }
  // Then every other step's frames, each once, a job holding frames of one
  // file in the order they lie there.
  std::unordered_set<FrameKey, FrameKeyHash> keys;
  std::size_t frames = 0;
  for (std::size_t i = 6; i < sweep.size(); ++i) {
    SCOPED_TRACE(i);
    const PreviewJob& job = sweep[i];
    for (const PreviewFrame& frame : job.frames) {
      EXPECT_NE(frame.key.offset_ms, app.effective_offset_ms(0));
      EXPECT_TRUE(keys.insert(frame.key).second);
      EXPECT_LT(frame.seek, app.file_durations()[job.file_index]);
    }
    EXPECT_TRUE(std::is_sorted(job.frames.begin(), job.frames.end(),
                               [](const PreviewFrame& a, const PreviewFrame& b) { return a.seek < b.seek; }));
    frames += job.frames.size();
  }
  EXPECT_EQ(before + 6 + frames, app.in_flight.size());
  EXPECT_EQ(sweep[6].file_index, 0u);
  EXPECT_EQ(sweep[7].file_index, 1u);

  app.release_preview_workers();
  ASSERT_TRUE(run_frames_until(app, [&] { return app.in_flight.empty(); }));
  for (const FrameKey& key : keys) {
    const auto frame = app.frame_cache.get(key);
    EXPECT_TRUE(frame && *frame) << "slot " << key.slot << " at " << key.offset_ms << " ms";
  }
}

TEST_F(Previews, ResetDropsTheOldGenerationsLateResults) {
  GuiApp app(held());
  load(app);
  app.clips = pitches();
  app.request_previews(0);
  ASSERT_EQ(app.in_flight.size(), 6u);
  // A job still waiting in the backlog belongs to the old generation as well.
  app.pending_jobs.push_back(PreviewJob{grab_source(app.recording->files, app.recording->info, 0), 0,
                                        {PreviewFrame{FrameKey{0, app.preview_generation, 5}, 0.0}}});
  const std::uint64_t old_generation = app.preview_generation;

  // The workers are still grabbing the old frames; their answers arrive after this.
  app.reset_previews();
  EXPECT_EQ(app.preview_generation, old_generation + 1);
  EXPECT_TRUE(app.in_flight.empty());
  EXPECT_TRUE(app.pending_jobs.empty());
  EXPECT_EQ(app.frame_cache.size(), 0u);

  app.request_previews(0);
  EXPECT_EQ(app.in_flight.size(), 6u);
  // The queue is first in, first out, so the new frames come after the old ones.
  app.release_preview_workers();
  ASSERT_TRUE(run_frames_until(app, [&] { return app.in_flight.empty(); }));
  EXPECT_EQ(app.frame_cache.size(), 6u);
  EXPECT_EQ(cached_generation(app, app.preview_generation), 6u);
  EXPECT_EQ(cached_generation(app, old_generation), 0u);
}

}  // namespace
}  // namespace tarnwick::gui
