// Probing with the real ffprobe, stand-in reports for what it cannot be made
// to show, and the Eastern-time conversion of the camera's clock.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/env.h"
#include "support/media.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "tarnwick/media/probe.h"
#include "tarnwick/media/probe_report.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/process.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::ScopedEnv;
using testing::TempDir;

// Takes the parts as plain numbers so that the tables below read like clock times. The nanoseconds
// are a separate last argument, 250'000'000 for a quarter of a second.
UtcInstant utc(int y, unsigned m, unsigned d, int h, int min, int s, std::int64_t ns = 0) {
  return UtcInstant(sys_days(year(y) / m / d) + hours(h) + minutes(min) + seconds(s) + nanoseconds(ns));
}

// The same for a clock reading with no zone attached. It is a type of its own, so a local reading
// cannot be compared with a UTC instant by mistake.
LocalInstant local(int y, unsigned m, unsigned d, int h, int min, int s, std::int64_t ns = 0) {
  return LocalInstant(local_days(year(y) / m / d) + hours(h) + minutes(min) + seconds(s) + nanoseconds(ns));
}

TEST(EasternToUtc, FollowsTheLocalClockAroundBothSwitches) {
  // From 2:00 on the second Sunday in March until 2:00 on the first Sunday in November 4 hours are
  // added, otherwise 5. The missing hour already counts as daylight time, so 2:30 gives 6:30 UTC,
  // earlier than the 6:59:59 that 1:59:59 gives: the result does not always rise with the reading.
  // The 2026 rows have a month that begins on a Sunday, where counting Sundays easily slips by a
  // week.
  const std::pair<LocalInstant, UtcInstant> cases[] = {
      {local(2024, 4, 7, 17, 10, 3), utc(2024, 4, 7, 21, 10, 3)},       // daylight time
      {local(2024, 1, 15, 19, 30, 0), utc(2024, 1, 16, 0, 30, 0)},      // standard time, date rolls over
      {local(2024, 3, 10, 1, 59, 59), utc(2024, 3, 10, 6, 59, 59)},     // just before the start
      {local(2024, 3, 10, 2, 0, 0), utc(2024, 3, 10, 6, 0, 0)},         // start
      {local(2024, 3, 10, 2, 30, 0), utc(2024, 3, 10, 6, 30, 0)},       // the hour that does not exist
      {local(2024, 11, 3, 1, 30, 0), utc(2024, 11, 3, 5, 30, 0)},       // repeated hour: first occurrence
      {local(2024, 11, 3, 2, 0, 0), utc(2024, 11, 3, 7, 0, 0)},         // end
      {local(2026, 3, 8, 1, 59, 59), utc(2026, 3, 8, 6, 59, 59)},       // 1 March 2026 is a Sunday
      {local(2026, 3, 8, 2, 0, 0), utc(2026, 3, 8, 6, 0, 0)},
      {local(2026, 3, 1, 12, 0, 0), utc(2026, 3, 1, 17, 0, 0)},
      {local(2026, 11, 1, 1, 59, 59, 900'000'000), utc(2026, 11, 1, 5, 59, 59, 900'000'000)},
      {local(2026, 11, 1, 2, 0, 0), utc(2026, 11, 1, 7, 0, 0)},
      {local(2024, 4, 7, 17, 10, 3, 250'000'000), utc(2024, 4, 7, 21, 10, 3, 250'000'000)},  // fraction kept
      {local(2024, 12, 31, 22, 0, 0), utc(2025, 1, 1, 3, 0, 0)},        // year rolls over
  };
  for (const auto& [reading, expected] : cases) {
    // The expected instant is printed as a label, since the rows have no names.
    EXPECT_EQ(eastern_to_utc(reading), expected) << format_utc(expected);
  }
}

TEST(ProbeVideo, ReadsDurationsAndStartWithTheRealFfprobe) {
  TempDir dir;
  // mp4 keeps creation times in whole seconds; fractions are covered with a stand-in below.
  testing::make_video(dir / "a.mp4", {.seconds = 2.0, .creation_time = "2024-04-07T17:10:03.000000Z"});
  testing::make_video(dir / "b.mp4", {.seconds = 3.0, .creation_time = "2030-01-01T00:00:00Z"});
  ScopedEnv env("FFMPEG_PATH", "");

  auto one = probe_video({dir / "a.mp4"});
  ASSERT_TRUE(one) << one.error().diagnostic();
  EXPECT_EQ(format_utc(one->recording_start), "2024-04-07 21:10:03 UTC");
  ASSERT_EQ(one->file_durations.size(), 1u);
  EXPECT_NEAR(one->file_durations[0], 2.0, 0.05);

  auto both = probe_video({dir / "a.mp4", dir / "b.mp4"});
  ASSERT_TRUE(both) << both.error().diagnostic();
  EXPECT_EQ(both->recording_start, one->recording_start);  // later files' own times play no part
  ASSERT_EQ(both->file_durations.size(), 2u);
  EXPECT_NEAR(both->file_durations[1], 3.0, 0.05);
  EXPECT_EQ(both->total_duration, both->file_durations[0] + both->file_durations[1]);
  // Each file's own start is kept beside it, on the same clock, for laying files by creation times.
  ASSERT_EQ(both->file_utc_starts.size(), 2u);
  EXPECT_EQ(both->file_utc_starts[0], both->recording_start);
  ASSERT_TRUE(both->file_utc_starts[1]);
  EXPECT_EQ(format_utc(*both->file_utc_starts[1]), "2030-01-01 05:00:00 UTC");
  ASSERT_EQ(both->file_dates.size(), 2u);
  EXPECT_EQ(both->file_dates[1].creation_time, local(2030, 1, 1, 0, 0, 0));
  EXPECT_EQ(both->date_sources, (std::vector<DateSource>{DateSource::CreationTime, DateSource::CreationTime}));

  auto not_video = (testing::write_file(dir / "notes.mp4", "not a video"), probe_video({dir / "notes.mp4"}));
  ASSERT_FALSE(not_video);
  // A folder can hold dozens of files: the message says which one ffprobe refused, and ffprobe's reason.
  EXPECT_EQ(not_video.error().diagnostic(),
            quote_escaped("probe of " + path_text(dir / "notes.mp4") +
                          ": ffprobe failed (code Some(1)): moov atom not found: the camera did not finish this "
                          "file; leave it out of the folder, or repair it first"));
}

// Wraps a format object in an otherwise complete report, so that a case spells out only the part
// it is about.
std::string report(std::string_view format) { return "{\"streams\": [], \"format\": " + std::string(format) + "}"; }

struct StandInCase {
  const char* name;
  std::string output;  // what the stand-in prints
  int exit_code;
  ErrorKind kind;
  // A piece that must occur in the displayed error. The whole text is not compared.
  const char* message_part;
};

TEST(ProbeVideo, ReportsEachWayTheReportCanBeWrong) {
  const std::string good_tags = R"("tags": {"creation_time": "2024-04-07T17:10:03.000000Z"})";
  const StandInCase cases[] = {
      {"exit code", "", 1, ErrorKind::Text, "ffprobe failed (code Some(1))"},
      {"not json", "Input #0, garbage", 0, ErrorKind::Json, "parse error"},
      {"trailing text", report(R"({"duration": "1.0", )" + good_tags + "}") + " extra", 0, ErrorKind::Json,
       "parse error"},
      // Without any tag only the file's modification time is left, and this file does not exist.
      {"no tags", report(R"({"duration": "1.0"})"), 0, ErrorKind::Text,
       "no creation time, creation date, camera date or modification time"},
      {"no creation_time", report(R"({"duration": "1.0", "tags": {"encoder": "x"}})"), 0, ErrorKind::Text,
       "no creation time, creation date, camera date or modification time"},
      {"tags not an object", report(R"({"duration": "1.0", "tags": []})"), 0, ErrorKind::Json, "`tags`"},
      {"no format", R"({"streams": []})", 0, ErrorKind::Json, "missing field `format`"},
      {"number duration", report(R"({"duration": 1.5, )" + good_tags + "}"), 0, ErrorKind::Json, "`duration`"},
      {"duplicate key", report(R"({"duration": "1.0", "duration": "2.0", )" + good_tags + "}"), 0,
       ErrorKind::Json, "duplicate field `duration`"},
      {"N/A duration", report(R"({"duration": "N/A", )" + good_tags + "}"), 0, ErrorKind::Number, "N/A"},
      {"spaced duration", report(R"({"duration": " 1.0", )" + good_tags + "}"), 0, ErrorKind::Number, "1.0"},
      {"no offset", report(R"({"duration": "1.0", "tags": {"creation_time": "2024-04-07T17:10:03"}})"), 0,
       ErrorKind::DateTime, "2024-04-07T17:10:03"},
      // A start the grabs would seek from wrongly: no silent zero.
      {"unreadable start time", report(R"({"duration": "1.0", "start_time": "soon", )" + good_tags + "}"), 0,
       ErrorKind::Text, "unreadable start time \"soon\" of "},
  };
  for (const StandInCase& c : cases) {
    TempDir dir;
    testing::write_file(dir / "report.json", c.output);
    testing::write_stand_in(dir / "ffprobe",
                            {"cat:" + path_text(dir / "report.json"), "exit:" + std::to_string(c.exit_code)});
    ScopedEnv env("FFMPEG_PATH", path_text(dir.path()));
    auto info = probe_video({dir / "game.mp4"});
    ASSERT_FALSE(info) << c.name;
    EXPECT_EQ(info.error().kind(), c.kind) << c.name;
    EXPECT_NE(info.error().display().find(c.message_part), std::string::npos)
        << c.name << ": " << info.error().display();
  }
}

TEST(ProbeVideo, NumericOffsetIsShiftedBeforeTheEasternReadingAndFractionsKept) {
  TempDir dir;
  // The same report answers for both files, so each counts 600.5 seconds and the total is 1201.
  testing::write_stand_in(dir / "ffprobe", {R"(out:{"format": {"duration": "600.500000", "tags": )"
                                            R"({"creation_time": "2024-04-07T19:10:03.25+02:00"}}})"});
  ScopedEnv env("FFMPEG_PATH", path_text(dir / "ffprobe"));
  auto info = probe_video({dir / "a.mp4", dir / "b.mp4"});
  ASSERT_TRUE(info) << info.error().diagnostic();
  // The offset is taken off first: 19:10:03.25 at +02:00 is 17:10:03.25 in UTC. Those digits are
  // then read on the eastern clock, which adds 4 hours and gives 21:10:03.25.
  EXPECT_EQ(format_utc(info->recording_start), "2024-04-07 21:10:03.250 UTC");
  EXPECT_EQ(info->file_durations, (std::vector<double>{600.5, 600.5}));
  EXPECT_EQ(info->total_duration, 1201.0);
}

TEST(ProbeVideo, ALaterFileThatFailsFailsTheWholeProbe) {
  TempDir dir;
  // The report is the one beside the file asked about (ffprobe's seventh argument).
  const auto report_for = [](std::string_view time) {
    return R"({"format": {"duration": "1.0", "tags": {"creation_time": ")" + std::string(time) + R"("}}})";
  };
  testing::write_file(dir / "first.mp4.json", report_for("2024-04-07T17:10:03Z"));
  // Only the second report is bad, so an error proves that the later file was examined and that
  // the good first one did not settle the result.
  testing::write_file(dir / "second.mp4.json", report_for("garbage"));
  // The path of the video is the seventh argument, so adding .json to it picks the report that
  // belongs to the file.
  testing::write_stand_in(dir / "ffprobe", {"cat:$7.json"});
  ScopedEnv env("FFMPEG_PATH", path_text(dir.path()));
  auto info = probe_video({dir / "first.mp4", dir / "second.mp4"});
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().kind(), ErrorKind::DateTime);
}

TEST(ProbeVideo, ReadsTheCreationTimeOnTheChosenClock) {
  TempDir dir;
  testing::make_video(dir / "a.mp4", {.seconds = 1.0, .creation_time = "2024-04-07T17:10:03Z"});
  ScopedEnv env("FFMPEG_PATH", "");
  auto pacific = CameraClock::parse("pacific");
  ASSERT_TRUE(pacific);
  auto info = probe_video({dir / "a.mp4"}, *pacific);
  ASSERT_TRUE(info) << info.error().diagnostic();
  // In April the Pacific clock is 7 hours behind UTC, so 17:10:03 falls on the next day.
  EXPECT_EQ(format_utc(info->recording_start), "2024-04-08 00:10:03 UTC");
  // The choice of clock changes the start but not the recorded reading.
  EXPECT_EQ(info->file_dates[0].creation_time, local(2024, 4, 7, 17, 10, 3));
}

TEST(ProbeVideo, AFileWithoutDatesStartsAtItsModificationTimeLessItsDuration) {
  TempDir dir;
  testing::make_video(dir / "capture.mp4", {.seconds = 2.0, .creation_time = ""});
  // Makes sure that the file really has no creation time, or the fallback would not be what is
  // tested.
  EXPECT_EQ(testing::format_tag(dir / "capture.mp4", "creation_time"), "");
  // Written at 21:12:03 UTC: the recording began its two seconds earlier.
  fs::last_write_time(dir / "capture.mp4", std::chrono::file_clock::from_sys(sys_days(2024y / April / 7) + 21h + 12min + 3s));
  ScopedEnv env("FFMPEG_PATH", "");
  auto info = probe_video({dir / "capture.mp4"});
  ASSERT_TRUE(info) << info.error().diagnostic();
  EXPECT_EQ(info->date_sources, std::vector<DateSource>{DateSource::ModificationTime});
  // The modification time is a true instant, so no camera clock is applied to it: 21:12:03 less 2
  // seconds is 21:12:01. The margin allows for a measured duration that is not exactly 2 seconds.
  EXPECT_LT(abs(info->recording_start - (sys_days(2024y / April / 7) + 21h + 12min + 1s)), 50ms);
}

TEST(ProbeVideo, ReadsEachFilesAudioCodecAndItsOwnCreationDate) {
  TempDir dir;
  // As a phone writes it: creation_time is the true UTC instant, the creation
  // date the same instant on the phone's local clock with its offset.
  testing::make_video(dir / "IMG_0001.MOV", {.seconds = 1.0, .creation_time = "2024-06-14T23:05:00Z",
                                             .audio_codec = "pcm_s16le",
                                             .creation_date = "2024-06-14T19:05:00-0400"});
  testing::make_video(dir / "b.mp4", {.seconds = 1.0, .creation_time = "2024-06-14T23:05:01Z", .audio_codec = "aac"});
  testing::make_video(dir / "c.mp4", {.seconds = 1.0, .creation_time = "2024-06-14T23:05:02Z"});
  // What the auto clock relies on: ffprobe shows the tag among the format's tags.
  EXPECT_EQ(testing::format_tag(dir / "IMG_0001.MOV", "com.apple.quicktime.creationdate"), "2024-06-14T19:05:00-0400");
  ScopedEnv env("FFMPEG_PATH", "");

  // One file with a creation date and PCM sound, one with AAC and no such date, and one with
  // neither, so that each result must stay with its own file.
  auto automatic = probe_video({dir / "IMG_0001.MOV", dir / "b.mp4", dir / "c.mp4"}, *CameraClock::parse("auto"));
  ASSERT_TRUE(automatic) << automatic.error().diagnostic();
  // A file without sound keeps its place in the list with an empty name, so positions still match
  // the files.
  EXPECT_EQ(automatic->audio_codecs, (std::vector<std::string>{"pcm_s16le", "aac", ""}));
  ASSERT_EQ(automatic->file_dates.size(), 3u);
  // The offset is kept beside the instant: 19:05 at -0400 is 23:05 UTC, with -4 hours noted.
  EXPECT_EQ(automatic->file_dates[0].creation_date, (OffsetInstant{utc(2024, 6, 14, 23, 5, 0), -4h}));
  EXPECT_EQ(automatic->file_dates[1].creation_date, std::nullopt);
  EXPECT_EQ(automatic->file_dates[2].creation_date, std::nullopt);
  // The auto clock sees that the stated date and creation_time name the same instant, so nothing
  // is added to 23:05.
  EXPECT_EQ(format_utc(automatic->recording_start), "2024-06-14 23:05:00 UTC");

  // The default clock reads creation_time as eastern, creation date or not.
  auto eastern = probe_video({dir / "IMG_0001.MOV"});
  ASSERT_TRUE(eastern) << eastern.error().diagnostic();
  EXPECT_EQ(format_utc(eastern->recording_start), "2024-06-15 03:05:00 UTC");
  // So does auto on a file that states no date of its own.
  auto without_date = probe_video({dir / "b.mp4"}, *CameraClock::parse("auto"));
  ASSERT_TRUE(without_date) << without_date.error().diagnostic();
  EXPECT_EQ(format_utc(without_date->recording_start), "2024-06-15 03:05:01 UTC");
}

TEST(ProbeReport, TakesTheAudioCodecAndCreationDateOnlyWhenTheyAreThere) {
  // Left open on purpose after the first tag, so that a case can add another. The three braces
  // that follow in each case close the tags, the format and the report.
  const std::string format =
      R"("format": {"duration": "1.0", "tags": {"creation_time": "2024-06-14T23:05:00Z")";
  struct Case {
    std::string text;
    std::string audio_codec;
    std::optional<std::string> creation_date;
  };
  // Sound and creation date are optional extras, so an odd value there counts as absent and does
  // not fail the report: streams that are no list, entries of the wrong type, a date given as a
  // number. With several audio streams the first decides, which gives pcm_s24le and not aac.
  const Case cases[] = {
      {"{" + format + "}}}", "", std::nullopt},
      {R"({"streams": [{"codec_type": "video", "codec_name": "h264"}, {"codec_type": "audio", "codec_name": "pcm_s24le"},
           {"codec_type": "audio", "codec_name": "aac"}], )" + format + "}}}",
       "pcm_s24le", std::nullopt},
      // A first audio stream ffprobe could not name is no codec to judge.
      {R"({"streams": [{"codec_type": "audio"}, {"codec_type": "audio", "codec_name": "aac"}], )" + format + "}}}", "",
       std::nullopt},
      {R"({"streams": "odd", )" + format + "}}}", "", std::nullopt},
      {R"({"streams": [7, {"codec_type": 1}, {"codec_type": "audio", "codec_name": "mp3"}], )" + format + "}}}", "mp3",
       std::nullopt},
      {"{" + format + R"(, "com.apple.quicktime.creationdate": "2024-06-14T19:05:00-0400"}}})", "",
       "2024-06-14T19:05:00-0400"},
      {"{" + format + R"(, "com.apple.quicktime.creationdate": 20240614}}})", "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto report = read_ffprobe_report(c.text);
    ASSERT_TRUE(report) << c.text << ": " << report.error().display();
    EXPECT_EQ(report->audio_codec, c.audio_codec) << c.text;
    EXPECT_EQ(report->creation_date, c.creation_date) << c.text;
    // However odd the rest of the report is, the creation time must still come through.
    EXPECT_EQ(report->creation_time, "2024-06-14T23:05:00Z");
  }
}

TEST(ProbeVideo, DescribesTheFirstFilesVideoStream) {
  TempDir dir;
  // A rate of 30000/1001, about 29.97, is no whole number, so a reader that rounded it or dropped
  // the denominator would be noticed.
  const std::vector<std::string> picture = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                            "testsrc2=size=160x90:rate=30000/1001", "-t", "1",
                                            "-metadata", "creation_time=2024-06-14T23:05:00Z"};
  // Adds the codec options to a copy of the shared arguments, so the files differ only in how they
  // are encoded.
  auto encoded = [&](const fs::path& file, std::vector<std::string> codec) {
    std::vector<std::string> args = picture;
    args.insert(args.end(), codec.begin(), codec.end());
    testing::encode_with_ffmpeg(file, args);
  };
  encoded(dir / "b.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3"});
  // The -r 50 changes the rate of the output, so this file differs from the others in rate as well
  // as codec.
  encoded(dir / "hevc.mp4", {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-r", "50"});
  // The ultrafast preset of libx264 uses no B-frames, which makes this the file that must report
  // none.
  encoded(dir / "plain.mp4", {"-c:v", "libx264", "-preset", "ultrafast"});
  struct Case {
    const char* file;
    VideoStream expected;
  };
  const Case cases[] = {
      {"b.mp4", {"h264", 30000.0 / 1001.0, true}},
      {"hevc.mp4", {"hevc", 50.0, true}},
      {"plain.mp4", {"h264", 30000.0 / 1001.0, false}},
  };
  ScopedEnv env("FFMPEG_PATH", "");
  for (const Case& c : cases) {
    // A later file's stream does not count: the first describes the recording.
    auto info = probe_video({dir / c.file, dir / "plain.mp4"});
    ASSERT_TRUE(info) << info.error().diagnostic();
    EXPECT_EQ(info->video.codec, c.expected.codec) << c.file;
    // The rate is optional, so it has to be checked before it is read on the next line.
    ASSERT_TRUE(info->video.frame_rate) << c.file;
    EXPECT_NEAR(*info->video.frame_rate, *c.expected.frame_rate, 1e-6) << c.file;
    EXPECT_EQ(info->video.b_frames, c.expected.b_frames) << c.file;
  }
}

TEST(ProbeReport, ReadsFrameRatesAsFfprobeWritesThem) {
  // A fraction is divided out and a plain number stands for itself. A zero denominator, a negative
  // rate or text that is no number gives no rate at all, so a caller never sees infinity or a
  // value below zero. 0/0 is what ffprobe prints for an unknown rate.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"30000/1001", 30000.0 / 1001.0}, {"25/1", 25.0}, {"60", 60.0}, {"0/0", std::nullopt},
      {"25/0", std::nullopt},           {"", std::nullopt}, {"1/x", std::nullopt}, {"-25/1", std::nullopt},
  };
  for (const auto& [text, rate] : cases) EXPECT_EQ(parse_rate(text), rate) << text;
}

TEST(ProbeReport, ReadsTheStartTimeAndTheTimeBaseTheGrabsSeekBy) {
  const std::pair<std::optional<std::string>, double> starts[] = {
      {std::nullopt, 0.0}, {"N/A", 0.0}, {"1.400000", 1.4}, {"-0.021333", -0.021333}, {"0.000000", 0.0}};
  for (const auto& [text, seconds] : starts) {
    const auto start = read_start_time(text, "a.ts");
    ASSERT_TRUE(start) << text.value_or("(none)");
    EXPECT_EQ(*start, seconds) << text.value_or("(none)");
  }
  for (const char* text : {"", " 1.4", "1.4s", "later"}) {
    const auto start = read_start_time(std::string(text), "GAME/a.ts");
    ASSERT_FALSE(start) << text;
    EXPECT_EQ(start.error().display(), fmt::format("unreadable start time \"{}\" of GAME/a.ts", text));
  }

  const std::pair<const char*, std::optional<TimeBase>> time_bases[] = {
      {"1/15360", TimeBase{1, 15360}}, {"1001/30000", TimeBase{1001, 30000}}, {"0/0", std::nullopt},
      {"1/0", std::nullopt},           {"-1/90000", std::nullopt},            {"90000", std::nullopt},
      {"1/x", std::nullopt},           {"", std::nullopt}};
  for (const auto& [text, time_base] : time_bases) EXPECT_EQ(parse_time_base(text), time_base) << text;
  // The first video stream's, not the audio's before it; a time base that is none is as good as none.
  const auto report = read_ffprobe_report(
      R"({"streams": [{"codec_type": "audio", "time_base": "1/48000"}, {"codec_type": "video", "time_base": "1/90000"},
                     {"codec_type": "video", "time_base": "1/25"}], "format": {"duration": "1.0"}})");
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_EQ(report->video_time_base, (TimeBase{1, 90000}));
  const auto odd = read_ffprobe_report(R"({"streams": [{"codec_type": "video", "time_base": "0/0"}],
                                          "format": {"duration": "1.0"}})");
  ASSERT_TRUE(odd) << odd.error().display();
  EXPECT_FALSE(odd->video_time_base);
}

TEST(ProbeVideo, LearnsWhatTheGrabsNeedOfEachFile) {
  TempDir dir;
  testing::make_video(dir / "a.mp4", {.seconds = 1.0});
  // A transport stream's time stamps start over a second in, on a 90 kHz clock.
  testing::encode_with_ffmpeg(dir / "b.ts", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                             "testsrc2=size=160x120:rate=10", "-t", "1", "-c:v", "libx264",
                                             "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  ScopedEnv env("FFMPEG_PATH", "");
  const auto info = probe_video({dir / "a.mp4", dir / "b.ts"});
  ASSERT_TRUE(info) << info.error().diagnostic();
  EXPECT_EQ(info->file_transport_streams, (std::vector<bool>{false, true}));
  ASSERT_EQ(info->file_time_bases.size(), 2u);
  ASSERT_TRUE(info->file_time_bases[0]);
  EXPECT_EQ(info->file_time_bases[0]->num, 1);
  EXPECT_EQ(info->file_time_bases[1], (TimeBase{1, 90000}));
  ASSERT_EQ(info->file_start_times.size(), 2u);
  EXPECT_EQ(info->file_start_times[0], 0.0);
  EXPECT_GT(info->file_start_times[1], 1.0);
}

TEST(ProbeVideo, AStartOutsideTheRepresentableRangeNamesTheFile) {
  // An mp4 cannot carry a creation time this late, so a stand-in reports it.
  TempDir dir;
  // Signed 64-bit nanoseconds since 1970 end on 2262-04-11 at about 23:47 UTC. The reported 23:00
  // still fits, but the 4 hours of the eastern clock carry it to 03:00 the next day, past the end.
  testing::write_stand_in(dir / "ffprobe", {R"(out:{"format": {"duration": "1.0", "tags": )"
                                            R"({"creation_time": "2262-04-11T23:00:00Z"}}})"});
  ScopedEnv env("FFMPEG_PATH", path_text(dir.path()));
  auto info = probe_video({dir / "late.mp4"});
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().kind(), ErrorKind::DateTime);
  // The message gives the reading, the clock and the offset used, since the time in the file looks
  // harmless by itself.
  EXPECT_EQ(info.error().diagnostic(), "start of " + path_text(dir / "late.mp4") +
                                           ": 2262-04-11 23:00:00 on the eastern camera clock (UTC-04:00) is "
                                           "outside the supported range of instants (years 1678 to 2261)");
  // Read as UTC it stays in range.
  auto as_utc = probe_video({dir / "late.mp4"}, *CameraClock::parse("utc"));
  ASSERT_TRUE(as_utc) << as_utc.error().diagnostic();
  EXPECT_EQ(format_utc(as_utc->recording_start), "2262-04-11 23:00:00 UTC");
}

TEST(ProbeVideo, MissingFfprobeIsTheSystemError) {
  TempDir dir;
  // The folder exists but is empty, so the failure comes from starting the program and not from
  // anything it reports.
  ScopedEnv env("FFMPEG_PATH", path_text(dir.path()));
  auto info = probe_video({dir / "a.mp4"});
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().kind(), ErrorKind::Os);
  // The file name of a program differs between platforms, and the message must show the full path
  // that was tried.
  const std::string program = path_text(dir / executable_name("ffprobe"));
#ifdef _WIN32
  // The system's own sentence, which differs between Windows and wine.
  const std::string message = info.error().diagnostic();
  // Only the fixed ends of the message are compared. Code 2 means that the file was not found, on
  // Windows as on Linux.
  EXPECT_TRUE(message.starts_with("failed to start " + program + ": ")) << message;
  EXPECT_TRUE(message.ends_with(" (os error 2)")) << message;
#else
  EXPECT_EQ(info.error().diagnostic(), "failed to start " + program + ": No such file or directory (os error 2)");
#endif
}

}  // namespace
}  // namespace tarnwick
