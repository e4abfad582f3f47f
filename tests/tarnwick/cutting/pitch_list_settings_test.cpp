// A folder's stored settings with a pitch file's identity beside the Game PK:
// older folders' files, which have none, still read, and a resumed run names
// the list that changed.
#include <gtest/gtest.h>

#include "tarnwick/cutting/run_settings.h"

namespace tarnwick {
namespace {

TEST(PitchListSettings, OlderFilesReadAndAnotherListIsADifference) {
  const char* older = R"({"sources": ["/g/a.mp4"], "game_pk": 745, "calibration_offset": 0.0,
                          "camera_clock": "eastern", "timeline": "end-to-end", "recording_start": null})";
  auto stored = parse_run_settings(older);
  ASSERT_TRUE(stored) << stored.error().display();
  EXPECT_EQ(stored->pitch_list, "");
  // A service run writes the file as it always did.
  EXPECT_EQ(run_settings_json(*stored).find("pitch_list"), std::string::npos);

  RunSettings from_file = *stored;
  from_file.game_pk = 0;
  from_file.pitch_list = "game.csv (00ff00ff00ff00ff, 3s before, 5s after, 10s after in play)";
  auto again = parse_run_settings(run_settings_json(from_file));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, from_file);
  EXPECT_EQ(settings_differences(*stored, from_file),
            (std::vector<std::string>{"Game PK: 745 before, 0 now",
                                      "pitch list: the service's list before, " + from_file.pitch_list + " now"}));
}

}  // namespace
}  // namespace tarnwick
