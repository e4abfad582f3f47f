// Opening a recording: the files a source gives, their starts and where they
// lie on each timeline, and the lines the programs show about it, on real
// recordings probed by the real ffprobe.
#include "tarnwick/alignment/recording.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/path_text.h"

namespace tarnwick {
namespace {

using tarnwick::testing::make_video;
using tarnwick::testing::TempDir;
using tarnwick::testing::VideoParams;

/// One file of a case: its name in the source folder, its length and creation time.
struct CaseFile {
  std::string name;
  double seconds = 2.0;
  // Stamped as UTC, yet a named clock reads its digits as the camera's local time: 17:10:03Z on
  // eastern, four hours behind UTC in April, is 21:10:03 UTC. When this is empty, the test dates
  // the file by written_at instead.
  std::string creation_time;
  std::string creation_date{};  ///< a phone's own date with its offset; empty: none
  /// When the file was last written, as seconds after 2024-04-07 21:10:00 UTC; with no creation time.
  double written_at = 0.0;
};

// One row of the table: first what is put on disk and how it is opened, then what must come out.
// Fields a case leaves out keep their defaults, so an omitted expectation such as warnings still
// demands an empty list. Designated initialisers must follow the order of declaration, so a new
// field has to be placed where the cases can name it in turn.
struct OpeningCase {
  std::string title;
  // The order here is only the order of creation. The expectations below follow names, so {0} is
  // names[0] even when files lists another file first.
  std::vector<CaseFile> files{};
  bool single_file = false;  ///< the source is the one file, not the folder
  // The eastern cases expect no note about the clock, while a pacific one does unless the given
  // start states its own offset from UTC.
  std::string clock = "eastern";
  TimelineMode timeline = TimelineMode::EndToEnd;
  // It belongs to the first file in name order, which need not be the first on the timeline. With
  // a.mp4 given 15:00:00 pacific, that is 22:00:00 UTC, and b.mp4, made three seconds earlier,
  // puts the recording start at 21:59:57 UTC.
  std::string given_start{};  ///< the start the user gives; empty: none
  // What the opening must give.
  std::vector<std::string> names{};  ///< the files in recording order
  // Seconds from the start of the timeline, one for each of names. End to end, a second file after
  // one of 2 s starts at 2.0; by creation times, files stamped 17:10:03 and 17:10:08 start at 0.0
  // and 5.0.
  std::vector<double> starts{};      ///< empty: the files cannot be laid on the timeline
  // In the order of names, not of files: a given start marks only the file it was applied to, and
  // the others keep the source of their own date.
  std::vector<DateSource> date_sources{};
  // Compared as written, without path marks being filled in, unlike the start notes and warnings.
  std::vector<std::string> file_notes{};
  std::vector<std::string> start_notes{};  ///< {n} as in warnings
  std::string recording_start{};  ///< when the first file on the timeline began; empty: not checked
  /// Each warning, with {0}, {1} … standing for the paths of names[0], names[1] ….
  std::vector<std::string> warnings{};
  std::string timeline_error{};  ///< a part of the error, {n} as above
};

constexpr auto kCreation = DateSource::CreationTime;
constexpr auto kOwnDate = DateSource::CreationDate;
constexpr auto kModified = DateSource::ModificationTime;
constexpr auto kGiven = DateSource::RecordingStart;

// Fills in the marks of an expected line, since the temporary folder's path is known only once the
// case runs. The text is taken by value, so the case's own string stays as it was. Each mark is
// replaced wherever it occurs, and a number with no file behind it is left standing.
std::string with_paths(std::string text, const std::vector<std::filesystem::path>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string mark = "{" + std::to_string(i) + "}";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      text.replace(at, mark.size(), path_text(files[i]));
    }
  }
  return text;
}

// The first file starts at 17:10:03 and lasts 2 s, so it ends at 17:10:05, three seconds before
// the second starts at 17:10:08. The line is compared whole, so the milliseconds must match too.
const std::string kGapWarning =
    "Warning: {1} starts 3.000s after {0} ends, by their creation times; the run lays them end to end "
    "(--timeline creation-times lays each file at its own start)";

TEST(OpenRecording, GivesTheFilesTheirStartsAndTheLinesToShow) {
  // Most cases differ from a neighbour in one thing, so that a failure points at one rule. In the
  // overlap case the first file runs from 17:10:03 to 17:10:07 and the second starts at 17:10:04,
  // hence 3.000s before the end; its starts stay empty because no layout exists.
  const std::vector<OpeningCase> cases = {
      {.title = "one file",
       .files = {{"game.mp4", 2.0, "2024-04-07T17:10:03Z"}},
       .single_file = true,
       .names = {"game.mp4"},
       .starts = {0.0},
       .date_sources = {kCreation}},
      {.title = "a folder of chapters, taken in name order",
       .files = {{"b.mp4", 2.0, "2024-04-07T17:10:05Z"}, {"a.mp4", 2.0, "2024-04-07T17:10:03Z"}},
       .names = {"a.mp4", "b.mp4"},
       .starts = {0.0, 2.0},
       .date_sources = {kCreation, kCreation}},
      {.title = "a gap, end to end: laid on, with a warning",
       .files = {{"a.mp4", 2.0, "2024-04-07T17:10:03Z"}, {"b.mp4", 2.0, "2024-04-07T17:10:08Z"}},
       .names = {"a.mp4", "b.mp4"},
       .starts = {0.0, 2.0},
       .date_sources = {kCreation, kCreation},
       .warnings = {kGapWarning}},
      {.title = "a gap, by creation times: each file at its own start, silently",
       .files = {{"a.mp4", 2.0, "2024-04-07T17:10:03Z"}, {"b.mp4", 2.0, "2024-04-07T17:10:08Z"}},
       .timeline = TimelineMode::CreationTimes,
       .names = {"a.mp4", "b.mp4"},
       .starts = {0.0, 5.0},
       .date_sources = {kCreation, kCreation}},
      {.title = "files that overlap cannot be laid by creation times",
       .files = {{"a.mp4", 4.0, "2024-04-07T17:10:03Z"}, {"b.mp4", 2.0, "2024-04-07T17:10:04Z"}},
       .timeline = TimelineMode::CreationTimes,
       .names = {"a.mp4", "b.mp4"},
       .date_sources = {kCreation, kCreation},
       .timeline_error = "{1} starts 3.000s before {0} ends"},
      {.title = "a phone's .mov files on the auto clock",
       .files = {{"IMG_0002.MOV", 2.0, "2024-06-14T23:05:02Z", "2024-06-14T19:05:02-0400"},
                 {"IMG_0001.MOV", 2.0, "2024-06-14T23:05:00Z", "2024-06-14T19:05:00-0400"}},
       .clock = "auto",
       .timeline = TimelineMode::CreationTimes,
       .names = {"IMG_0001.MOV", "IMG_0002.MOV"},
       .starts = {0.0, 2.0},
       .date_sources = {kOwnDate, kOwnDate},
       .file_notes = {"Taking 2 .mov files: the folder holds no .mp4 files"},
       .start_notes = {"Camera clock: auto (UTC-04:00 from the file's own creation date)"}},
      {.title = "a named clock says so",
       .files = {{"game.mp4", 2.0, "2024-04-07T17:10:03Z"}},
       .clock = "pacific",
       .names = {"game.mp4"},
       .starts = {0.0},
       .date_sources = {kCreation},
       .start_notes = {"Camera clock: pacific (UTC-07:00 at the recording start)"}},
      {.title = "creation times out of name order: by creation times they are laid in recording order",
       .files = {{"a.mp4", 2.0, "2024-04-07T17:10:06Z"}, {"b.mp4", 2.0, "2024-04-07T17:10:03Z"}},
       .timeline = TimelineMode::CreationTimes,
       .names = {"b.mp4", "a.mp4"},
       .starts = {0.0, 3.0},
       .date_sources = {kCreation, kCreation},
       .recording_start = "2024-04-07 21:10:03 UTC"},
      {.title = "creation times out of name order: end to end, a warning",
       .files = {{"a.mp4", 2.0, "2024-04-07T17:10:06Z"}, {"b.mp4", 2.0, "2024-04-07T17:10:03Z"}},
       .names = {"a.mp4", "b.mp4"},
       .starts = {0.0, 2.0},
       .date_sources = {kCreation, kCreation},
       .warnings = {"Warning: the files' name order is not their recording order by creation times ({1} starts "
                    "before {0} ends); --timeline creation-times orders them by creation time"}},
      {.title = "chapters sharing one creation time stay silent end to end",
       .files = {{"a.mp4", 2.0, "2024-04-07T17:10:03Z"}, {"b.mp4", 2.0, "2024-04-07T17:10:03Z"}},
       .names = {"a.mp4", "b.mp4"},
       .starts = {0.0, 2.0},
       .date_sources = {kCreation, kCreation}},
      {.title = "files without dates start at their modification times less their durations",
       .files = {{"a.mp4", 2.0, "", "", 5.0}, {"b.mp4", 2.0, "", "", 12.0}},
       .timeline = TimelineMode::CreationTimes,
       .names = {"a.mp4", "b.mp4"},
       .starts = {0.0, 7.0},
       .date_sources = {kModified, kModified},
       .start_notes = {"Recording start: from {0}'s modification time less its duration; check it with "
                       "--calibration-offset auto or the previews"},
       .recording_start = "2024-04-07 21:10:03 UTC"},
      {.title = "a given start moves the first file, and the others keep their places after it",
       .files = {{"a.mp4", 2.0, "2024-04-07T17:10:03Z"}, {"b.mp4", 2.0, "2024-04-07T17:10:08Z"}},
       .timeline = TimelineMode::CreationTimes,
       .given_start = "2024-04-07 18:00:00",
       .names = {"a.mp4", "b.mp4"},
       .starts = {0.0, 5.0},
       .date_sources = {kGiven, kCreation},
       .start_notes = {"Recording start: as given, 2024-04-07 18:00:00"},
       .recording_start = "2024-04-07 22:00:00 UTC"},
      {.title = "a given start is the first listed file's, and says so, when an earlier file comes first by creation times",
       .files = {{"a.mp4", 2.0, "2024-04-07T17:10:06Z"}, {"b.mp4", 2.0, "2024-04-07T17:10:03Z"}},
       .clock = "pacific",
       .timeline = TimelineMode::CreationTimes,
       .given_start = "2024-04-07 15:00:00",
       .names = {"b.mp4", "a.mp4"},
       .starts = {0.0, 3.0},
       .date_sources = {kCreation, kGiven},
       .start_notes = {"Recording start: as given, 2024-04-07 15:00:00",
                       "Camera clock: pacific (UTC-07:00 at the recording start)"},
       .recording_start = "2024-04-07 21:59:57 UTC"},
      {.title = "a given start without an offset on the auto clock is read as eastern, and says so",
       .files = {{"a.mp4", 2.0, "", "", 5.0}},
       .clock = "auto",
       .given_start = "2024-04-07T18:00:00",
       .names = {"a.mp4"},
       .starts = {0.0},
       .date_sources = {kGiven},
       .start_notes = {"Recording start: as given, 2024-04-07T18:00:00, read as eastern (it states no offset from UTC)"},
       .recording_start = "2024-04-07 22:00:00 UTC"},
      {.title = "a given instant",
       .files = {{"a.mp4", 2.0, "2024-04-07T17:10:03Z"}},
       .clock = "pacific",
       .given_start = "2024-04-07 18:00:00Z",
       .names = {"a.mp4"},
       .starts = {0.0},
       .date_sources = {kGiven},
       .start_notes = {"Recording start: as given, 2024-04-07 18:00:00Z"},
       .recording_start = "2024-04-07 18:00:00 UTC"},
  };

  for (const OpeningCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A new folder for each case, since the cases reuse names such as a.mp4 and a leftover file
    // would be listed as part of the next recording.
    TempDir dir;
    std::filesystem::create_directories(dir / "source");
    for (const CaseFile& file : c.files) {
      VideoParams params;
      params.seconds = file.seconds;
      params.creation_time = file.creation_time;
      params.creation_date = file.creation_date;
      make_video(dir / "source" / file.name, params);
      // This has to come after make_video, because writing the file sets its modification time.
      // With written_at 5.0 the file is dated 21:10:05, and less its 2 s it starts at 21:10:03;
      // one written at 12.0 starts at 21:10:10, seven seconds later.
      if (file.creation_time.empty()) {
        const auto written = std::chrono::sys_days(std::chrono::year(2024) / 4 / 7) + std::chrono::hours(21) +
                             std::chrono::minutes(10) + std::chrono::milliseconds(std::lround(file.written_at * 1000));
        // The file system keeps time on its own clock, whose epoch may differ from the system
        // clock's, so the instant is converted first.
        std::filesystem::last_write_time(dir / "source" / file.name, std::chrono::file_clock::from_sys(written));
      }
    }
    const std::filesystem::path source = c.single_file ? dir / "source" / c.files.front().name : dir / "source";
    auto clock = CameraClock::parse(c.clock);
    ASSERT_TRUE(clock);

    // Stays empty when the case gives no start, which leaves the files' own dates to decide.
    std::optional<GivenStart> given;
    if (!c.given_start.empty()) {
      auto parsed = parse_recording_start(c.given_start);
      ASSERT_TRUE(parsed);
      given = *parsed;
    }
    auto opened = open_recording(source, *clock, c.timeline, given);
    ASSERT_TRUE(opened) << opened.error().display();
    // Built in recording order, so the same list checks the order of the files and supplies the
    // paths for the {n} marks.
    std::vector<std::filesystem::path> expected_files;
    for (const std::string& name : c.names) expected_files.push_back(dir / "source" / name);
    EXPECT_EQ(opened->files, expected_files);
    EXPECT_EQ(opened->timeline, c.timeline);
    // Checked against the number of files, not of starts: files that cannot be laid on the
    // timeline have still been probed.
    ASSERT_EQ(opened->info.file_durations.size(), c.files.size());
    // Fatal, because the loop below indexes both lists.
    ASSERT_EQ(opened->file_starts.size(), c.starts.size());
    for (std::size_t i = 0; i < c.starts.size(); ++i) EXPECT_NEAR(opened->file_starts[i], c.starts[i], 0.05) << i;
    EXPECT_EQ(opened->info.date_sources, c.date_sources);
    EXPECT_EQ(opened->file_notes, c.file_notes);
    std::vector<std::string> start_notes{};
    for (const std::string& note : c.start_notes) start_notes.push_back(with_paths(note, expected_files));
    EXPECT_EQ(opened->start_notes, start_notes);
    if (!c.recording_start.empty()) {
      EXPECT_EQ(format_utc(opened->info.recording_start), c.recording_start);
    }
    std::vector<std::string> warnings{};
    for (const std::string& warning : c.warnings) warnings.push_back(with_paths(warning, expected_files));
    EXPECT_EQ(opened->warnings, warnings);
    if (c.timeline_error.empty()) {
      EXPECT_FALSE(opened->timeline_error) << opened->timeline_error->display();
      // The end is the last start plus the last file's length. That length is taken from files,
      // not names, so a case listed out of recording order needs files of equal length, as the 2 s
      // ones here are.
      EXPECT_NEAR(opened->timeline_end(), c.starts.back() + c.files.back().seconds, 0.05);
    } else {
      ASSERT_TRUE(opened->timeline_error);
      EXPECT_NE(opened->timeline_error->display().find(with_paths(c.timeline_error, expected_files)),
                std::string::npos)
          << opened->timeline_error->display();
      // With no layout there is no end, and zero stands for that.
      EXPECT_EQ(opened->timeline_end(), 0.0);
    }

    // Laying the opened files on the other timeline, or reading them on the
    // same clock again, gives what opening them that way gives.
    const TimelineMode other =
        c.timeline == TimelineMode::EndToEnd ? TimelineMode::CreationTimes : TimelineMode::EndToEnd;
    // A fresh opening serves as the expected result, so the table need not describe the other
    // timeline. No tolerance is needed, as both come from the same files.
    auto reopened = open_recording(source, *clock, other, given);
    ASSERT_TRUE(reopened);
    const Recording relaid = lay_on_timeline(*opened, other);
    EXPECT_EQ(relaid.files, reopened->files);
    EXPECT_EQ(relaid.file_starts, reopened->file_starts);
    EXPECT_EQ(relaid.warnings, reopened->warnings);
    EXPECT_EQ(relaid.timeline_error.has_value(), reopened->timeline_error.has_value());
    // The given start is not passed again, so the recording has to carry it for its notes and
    // starts to come out the same.
    auto reread = read_on_clock(*opened, *clock);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->info.file_utc_starts, opened->info.file_utc_starts);
    EXPECT_EQ(reread->start_notes, opened->start_notes);
    EXPECT_EQ(reread->file_starts, opened->file_starts);
  }
}

// Changing the clock moves the instants but not the distances between them. The second file's
// 17:10:08 is 21:10:08 UTC on eastern and 00:10:08 UTC the next day on pacific, while it still
// starts 5 s after the first.
TEST(OpenRecording, ReadsTheStartsAgainOnAnotherClock) {
  TempDir dir;
  VideoParams params;
  params.creation_time = "2024-04-07T17:10:03Z";
  make_video(dir / "a.mp4", params);
  params.creation_time = "2024-04-07T17:10:08Z";
  make_video(dir / "b.mp4", params);
  // The default clock reads as eastern, which the three hours expected below rely on.
  auto opened = open_recording(dir.path(), CameraClock(), TimelineMode::CreationTimes);
  ASSERT_TRUE(opened);
  auto pacific = CameraClock::parse("pacific");
  ASSERT_TRUE(pacific);
  auto reread = read_on_clock(*opened, *pacific);
  ASSERT_TRUE(reread);
  // Pacific daylight time is three hours behind eastern: every start moves by as much.
  EXPECT_EQ(reread->info.recording_start - opened->info.recording_start, std::chrono::hours(3));
  // The recording start speaks only for the first file, so the second is checked by itself.
  EXPECT_EQ(*reread->info.file_utc_starts[1] - *opened->info.file_utc_starts[1], std::chrono::hours(3));
  EXPECT_EQ(reread->file_starts, opened->file_starts);
  // The mode is not an argument of read_on_clock, so it must be kept from the opened recording.
  EXPECT_EQ(reread->timeline, TimelineMode::CreationTimes);
}

TEST(OpenRecording, ListingAndProbingErrorsEndTheOpening) {
  TempDir dir;
  auto missing = open_recording(dir / "nowhere", CameraClock(), TimelineMode::EndToEnd);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Input path does not exist");

  // The file exists and has a video's name, so it gets past the listing and fails only when
  // probed. The error must name the path; the rest of its wording is left open.
  tarnwick::testing::write_file(dir / "broken.mp4", "not a video");
  auto broken = open_recording(dir / "broken.mp4", CameraClock(), TimelineMode::EndToEnd);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().display().find(path_text(dir / "broken.mp4")), std::string::npos)
      << broken.error().display();
}

// Laid by creation times against their name order, the files take every
// entry the probe read of each with them: a file's clock, audio and streams
// are its own wherever it now stands.
TEST(OpenRecording, FilesLaidInAnotherOrderKeepWhatTheProbeReadOfEach) {
  TempDir dir;
  std::filesystem::create_directories(dir / "game");
  make_video(dir / "game" / "a.mp4", {.seconds = 2.0, .creation_time = "2024-04-07T17:10:06.000000Z", .rate = 25});
  make_video(dir / "game" / "b.mp4", {.seconds = 3.0,
                                      .creation_time = "2024-04-07T17:10:03.000000Z",
                                      .rate = 30,
                                      .audio_codec = "aac"});
  auto opened = open_recording(dir / "game", CameraClock{}, TimelineMode::CreationTimes);
  ASSERT_TRUE(opened) << opened.error().display();
  ASSERT_EQ(opened->files.size(), 2u);
  ASSERT_EQ(opened->files.front().filename(), "b.mp4");
  for (std::size_t k = 0; k < opened->files.size(); ++k) {
    SCOPED_TRACE(path_text(opened->files[k]));
    auto alone = probe_video({opened->files[k]});
    ASSERT_TRUE(alone) << alone.error().display();
    const VideoInfo& laid = opened->info;
    EXPECT_EQ(laid.file_durations[k], alone->file_durations[0]);
    EXPECT_EQ(laid.file_start_times[k], alone->file_start_times[0]);
    EXPECT_EQ(laid.file_time_bases[k], alone->file_time_bases[0]);
    EXPECT_EQ(laid.file_transport_streams[k], alone->file_transport_streams[0]);
    EXPECT_EQ(laid.file_stream_ids[k], alone->file_stream_ids[0]);
    EXPECT_EQ(laid.audio_codecs[k], alone->audio_codecs[0]);
    EXPECT_EQ(laid.file_utc_starts[k], alone->file_utc_starts[0]);
  }
  EXPECT_NE(opened->info.file_time_bases[0], opened->info.file_time_bases[1]) << "the case needs two clocks";
}

}  // namespace
}  // namespace tarnwick
