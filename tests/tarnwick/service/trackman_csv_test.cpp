// The tracking export's reader over files made here: the forms exports are
// written in (UTC columns or not, both date forms, BOM and CRLF, quoted
// names, any column order), several games in one file, and rows left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/service/csv_records.h"
#include "tarnwick/service/trackman_csv.h"

namespace tarnwick {
namespace {

/// One row of a made export; empty fields are left empty in the file.
struct MadeRow {
  // Every field has an initializer, so rows name only what they change.
  std::string pitch_no = "", date = "", time = "", pitch_of_pa = "1", pitcher = "Diaz, Ana", batter = "Cole Ray", inning = "1",
      half = "Top", outs = "0", balls = "0", strikes = "0", tagged = "Fastball", automatic = "Four-Seam",
      call = "BallCalled", result = "Undefined", speed = "91.4", game_id = "G1", uid = "", utc_date = "",
      utc_time = "", utc_date_time = "", play_id = "";
};

/// The leading columns of an export before the UTC ones came, and those a current one adds.
const std::vector<std::string> kOldColumns = {
    "PitchNo", "Date", "Time", "PAofInning", "PitchofPA", "Pitcher", "PitcherId", "Batter", "BatterSide", "Inning",
    "Top/Bottom", "Outs", "Balls", "Strikes", "TaggedPitchType", "AutoPitchType", "PitchCall", "KorBB",
    "PlayResult", "RelSpeed", "SpinRate", "GameID", "PitchUID"};
const std::vector<std::string> kUtcColumns = {"GameUID", "UTCDate", "UTCTime", "LocalDateTime", "UTCDateTime", "PlayID"};

std::string field_of(const MadeRow& row, const std::string& column) {
  const std::pair<const char*, const std::string*> fields[] = {
      {"PitchNo", &row.pitch_no},     {"Date", &row.date},           {"Time", &row.time},
      {"PitchofPA", &row.pitch_of_pa}, {"Pitcher", &row.pitcher},     {"Batter", &row.batter},
      {"Inning", &row.inning},        {"Top/Bottom", &row.half},     {"Outs", &row.outs},
      {"Balls", &row.balls},          {"Strikes", &row.strikes},     {"TaggedPitchType", &row.tagged},
      {"AutoPitchType", &row.automatic}, {"PitchCall", &row.call},   {"PlayResult", &row.result},
      {"RelSpeed", &row.speed},       {"GameID", &row.game_id},      {"PitchUID", &row.uid},
      {"UTCDate", &row.utc_date},     {"UTCTime", &row.utc_time},    {"UTCDateTime", &row.utc_date_time},
      {"PlayID", &row.play_id}};
  for (const auto& [name, value] : fields) {
    if (column == name) return *value;
  }
  return "x";  // a column the reader does not use
}

/// A field as a spreadsheet writes it.
std::string written(const std::string& field) {
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string make_export(const std::vector<std::string>& columns, const std::vector<MadeRow>& rows,
                        const std::string& line_end = "\n", bool header_lower = false) {
  std::string text;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string name = columns[i];
    if (header_lower) {
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    text += (i ? "," : "") + name;
  }
  text += line_end;
  for (const MadeRow& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) text += (i ? "," : "") + written(field_of(row, columns[i]));
    text += line_end;
  }
  return text;
}

std::vector<std::string> with_utc(std::vector<std::string> columns) {
  columns.insert(columns.end(), kUtcColumns.begin(), kUtcColumns.end());
  return columns;
}

/// The instant a clip was cut around: its start plus the default 3 s before.
std::string instant_of(const ApiClip& clip) { return format_rfc3339(clip.start_time + std::chrono::seconds(3)); }

struct ReadCase {
  const char* name;
  std::string text;
  std::optional<std::string> game_id;
  std::vector<std::pair<std::string, std::string>> pitches;  ///< play_id, instant
  std::vector<std::string> skipped;
  PitchClocks clocks;
};

TEST(TrackmanCsv, ReadsEveryFormOfExport) {
  const MadeRow utc1{.pitch_no = "1", .date = "2025-02-21", .time = "14:05:31.12", .uid = "u-1",
                     .utc_date_time = "2025-02-21T19:05:31.1234567Z"};
  const MadeRow utc2{.pitch_no = "2", .date = "2025-02-21", .time = "14:06:02.5", .uid = "u-2",
                     .utc_date = "2025-02-21", .utc_time = "19:06:02.507"};
  const MadeRow old1{.pitch_no = "1", .date = "2025-02-21", .time = "19:05:31.12", .uid = "o-1"};
  const MadeRow old2{.pitch_no = "2", .date = "2/21/2025", .time = "7:06:02.5 PM", .uid = "o-2"};
  const MadeRow quoted{.pitch_no = "3", .date = "2025-02-21", .time = "19:07:00.001", .batter = "Lee, \"Pat\"",
                       .uid = "o-3"};
  const MadeRow no_time{.pitch_no = "4", .date = "2025-02-21", .time = "", .uid = "o-4"};
  const MadeRow no_inning{.pitch_no = "5", .date = "2025-02-21", .time = "19:08:00", .inning = "", .uid = "o-5"};
  MadeRow second_game = old1;
  second_game.game_id = "G2";
  second_game.uid = "g2-1";
  second_game.time = "23:40:00.25";
  std::vector<std::string> reordered = with_utc(kOldColumns);
  std::reverse(reordered.begin(), reordered.end());

  // 19:05:31.12 on an eastern clock in February is 00:05:31.12 the next day in UTC.
  const std::string eastern1 = "2025-02-22T00:05:31.120000000Z";
  const std::string eastern2 = "2025-02-22T00:06:02.500000000Z";
  const ReadCase cases[] = {
      {"UTC columns win over Date and Time", make_export(with_utc(kOldColumns), {utc1, utc2}), std::nullopt,
       {{"u-1", "2025-02-21T19:05:31.123456700Z"}, {"u-2", "2025-02-21T19:06:02.507000000Z"}}, {},
       {.utc_date_time = 1, .utc_date_and_time = 1}},
      {"without UTC columns, both date forms", make_export(kOldColumns, {old1, old2}), std::nullopt,
       {{"o-1", eastern1}, {"o-2", eastern2}}, {}, {.camera = 2}},
      {"BOM, CRLF and a quoted name", "\xEF\xBB\xBF" + make_export(kOldColumns, {old1, quoted}, "\r\n"), std::nullopt,
       {{"o-1", eastern1}, {"o-3", "2025-02-22T00:07:00.001000000Z"}}, {}, {.camera = 2}},
      {"columns in another order and letter case", make_export(reordered, {utc1, old2}, "\n", true), std::nullopt,
       {{"u-1", "2025-02-21T19:05:31.123456700Z"}, {"o-2", eastern2}}, {}, {.utc_date_time = 1, .camera = 1}},
      {"a doubleheader with --game-id", make_export(kOldColumns, {old1, second_game, old2}), "G2",
       {{"g2-1", "2025-02-22T04:40:00.250000000Z"}}, {}, {.camera = 1}},
      {"rows without a time or an inning", make_export(kOldColumns, {no_time, old1, no_inning}), std::nullopt,
       {{"o-1", eastern1}}, {"row 2 skipped: no readable time", "row 4 skipped: no readable inning"}, {.camera = 1}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TrackmanOptions options;
    options.game_id = c.game_id;
    auto list = read_trackman_csv(c.text, options);
    ASSERT_TRUE(list) << list.error().display();
    std::vector<std::pair<std::string, std::string>> read;
    for (const ApiClip& clip : list->clips) read.emplace_back(clip.play_id, instant_of(clip));
    EXPECT_EQ(read, c.pitches);
    EXPECT_EQ(list->skipped, c.skipped);
    EXPECT_EQ(list->clocks.utc_date_time, c.clocks.utc_date_time);
    EXPECT_EQ(list->clocks.utc_date_and_time, c.clocks.utc_date_and_time);
    EXPECT_EQ(list->clocks.camera, c.clocks.camera);
    if (std::string_view(c.name).starts_with("BOM")) {
      EXPECT_EQ(list->clips[1].batter_name, "Lee, \"Pat\"");
    }
  }
}

TEST(TrackmanCsv, ARowBecomesAClipWithItsTracking) {
  const MadeRow in_play{.pitch_no = "7", .date = "2025-02-21", .time = "19:05:31", .pitch_of_pa = "4",
                        .pitcher = "Diaz, Ana", .batter = "Cole Ray", .inning = "3", .half = "Bottom", .outs = "2",
                        .balls = "3", .strikes = "1", .tagged = "Undefined", .automatic = "Slider", .call = "InPlay",
                        .result = "Single", .speed = "", .game_id = "G1"};
  MadeRow called = in_play;
  called.pitch_no = "8";
  called.call = "StrikeCalled";
  called.tagged = "Curveball";
  called.speed = "78.25";
  called.play_id = "play-8";
  TrackmanOptions options;
  options.window = {.before = 2.0, .after = 4.0, .after_in_play = 9.5};
  options.camera_clock = *CameraClock::parse("utc");
  auto list = read_trackman_csv(make_export(with_utc(kOldColumns), {in_play, called}), options);
  ASSERT_TRUE(list) << list.error().display();
  ASSERT_EQ(list->clips.size(), 2u);
  const ApiClip& first = list->clips[0];
  EXPECT_EQ(first.play_id, "G1-7");  // no PitchUID nor PlayID
  EXPECT_EQ(first.batter_name, "Cole Ray");
  EXPECT_EQ(first.inning, 3u);
  EXPECT_EQ(first.pitch_number, 4u);
  EXPECT_EQ(first.pitch_result, "Single");
  EXPECT_EQ(format_rfc3339(first.start_time), "2025-02-21T19:05:29.000000000Z");
  EXPECT_EQ(format_rfc3339(first.end_time), "2025-02-21T19:05:40.500000000Z");
  EXPECT_EQ(first.tracking, (PitchTracking{"Diaz, Ana", "Slider", std::nullopt, 3, 1, 2, "Bottom"}));
  const ApiClip& second = list->clips[1];
  EXPECT_EQ(second.play_id, "play-8");
  EXPECT_EQ(second.pitch_result, "StrikeCalled");
  EXPECT_EQ(format_rfc3339(second.end_time), "2025-02-21T19:05:35.000000000Z");
  EXPECT_EQ(second.tracking->pitch_type, "Curveball");
  EXPECT_EQ(second.tracking->speed, 78.25);
}

TEST(TrackmanCsv, RefusesWhatCannotBeOneGamesList) {
  const MadeRow g1{.pitch_no = "1", .date = "2025-02-21", .time = "13:00:00", .game_id = "G1"};
  const MadeRow g2{.pitch_no = "1", .date = "2025-02-21", .time = "18:30:00.5", .game_id = "G2"};
  const MadeRow timeless{.pitch_no = "1", .date = "", .time = ""};
  const std::pair<std::string, std::string> cases[] = {
      {make_export(kOldColumns, {g1, g2, g1}),
       "the pitch file holds 2 games; pick one with --game-id: G1 (first pitch 2025-02-21 18:00:00 UTC), "
       "G2 (first pitch 2025-02-21 23:30:00.500 UTC)"},
      {make_export(kOldColumns, {timeless, timeless}), "the pitch file has no usable row (2 skipped)"},
      {"", "the pitch file is empty"},
      {"Name,Score\nA,1\n", "no Inning column"},
      {"PitchNo,Date,Time,Inning\n1,2025-02-21,\"13:00:00\n", "line 2: a quoted field is never closed"},
  };
  for (const auto& [text, message] : cases) {
    auto list = read_trackman_csv(text, {});
    ASSERT_FALSE(list) << message;
    EXPECT_NE(list.error().display().find(message), std::string::npos) << list.error().display();
  }
  TrackmanOptions other;
  other.game_id = "G9";
  auto list = read_trackman_csv(make_export(kOldColumns, {g1, g2}), other);
  ASSERT_FALSE(list);
  EXPECT_NE(list.error().display().find("the pitch file has no game 'G9': G1 (first pitch"), std::string::npos);
  // A file whose rows name no game has none to list.
  const MadeRow unnamed{.pitch_no = "1", .date = "2025-02-21", .time = "13:00:00", .game_id = ""};
  list = read_trackman_csv(make_export(kOldColumns, {unnamed}), other);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().display(), "the pitch file has no game 'G9': its rows name no GameID");
}

TEST(CsvRecords, SplitsAsSpreadsheetsWrite) {
  auto records = split_csv("a,\"b,\"\"c\"\"\",\r\n\n\"multi\nline\",x\ry\n");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[0].fields, (std::vector<std::string>{"a", "b,\"c\"", ""}));
  EXPECT_EQ((*records)[1].fields, (std::vector<std::string>{"multi\nline", "x"}));
  EXPECT_EQ((*records)[1].line, 3u);
  EXPECT_EQ((*records)[2].fields, (std::vector<std::string>{"y"}));
  EXPECT_EQ((*records)[2].line, 5u);
  EXPECT_FALSE(split_csv(std::string(kMaxCsvFieldBytes + 1, 'a')));
  EXPECT_FALSE(split_csv(std::string(kMaxCsvFields, ',')));
}

}  // namespace
}  // namespace tarnwick
