// ffprobe's reason for refusing a file, read from what it writes at -v error,
// and the advice that goes with it.
#include "tarnwick/media/probe_failure.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

struct ReasonCase {
  const char* name;
  const char* errors;
  const char* file;
  const char* words;
};

TEST(ProbeFailure, TheDemuxersReasonIsTakenOverFfprobesClosingLine) {
  const ReasonCase cases[] = {
      {"unfinished mp4",
       "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55d1c0] moov atom not found\nGAME/a.mp4: Invalid data found when processing "
       "input\n",
       "GAME/a.mp4",
       ": moov atom not found: the camera did not finish this file; leave it out of the folder, or repair it first"},
      // The advice is for a file whose index a camera writes last, whatever the case of its name.
      {"unfinished mov, CR LF", "[mov,mp4 @ 0x1] moov atom not found\r\nIMG_1.MOV: Invalid data\r\n", "IMG_1.MOV",
       ": moov atom not found: the camera did not finish this file; leave it out of the folder, or repair it first"},
      {"the last demuxer line", "[mpegts @ 0x1] first\n[mpegts @ 0x1] second\nb.ts: Invalid data\n", "b.ts",
       ": second"},
      {"no demuxer line: the closing line less the file's name", "x.mp4: No such file or directory\n", "x.mp4",
       ": No such file or directory"},
      {"another file's name stays", "y.mp4: Permission denied", "x.mp4", ": y.mp4: Permission denied"},
      {"nothing said", "\n\n", "x.mp4", ""},
  };
  for (const ReasonCase& c : cases) {
    EXPECT_EQ(probe_failure_words(c.file, probe_failure_reason(c.errors, c.file)), c.words) << c.name;
  }
}

}  // namespace
}  // namespace tarnwick
