// The tracking export's reader: columns found by name, each row turned into a
// clip, the games of the file told apart by GameID.
#include "tarnwick/service/trackman_csv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tarnwick/service/csv_records.h"
#include "tarnwick/service/tracking_times.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

using namespace std::chrono;

/// The columns the reader uses, by their lower-case header names.
enum Column {
  kPitchNo, kDate, kTime, kPitchofPA, kPitcher, kBatter, kInning, kTopBottom, kOuts, kBalls, kStrikes,
  kTaggedPitchType, kAutoPitchType, kPitchCall, kPlayResult, kRelSpeed, kGameID, kPitchUID, kUTCDate, kUTCTime,
  kUTCDateTime, kPlayID, kColumnCount
};
constexpr const char* kColumnNames[kColumnCount] = {
    "pitchno", "date", "time", "pitchofpa", "pitcher", "batter", "inning", "top/bottom", "outs", "balls", "strikes",
    "taggedpitchtype", "autopitchtype", "pitchcall", "playresult", "relspeed", "gameid", "pitchuid", "utcdate",
    "utctime", "utcdatetime", "playid"};

/// Where each used column sits in a row; none when the header lacks it.
using ColumnPlaces = std::array<std::optional<std::size_t>, kColumnCount>;

ColumnPlaces find_columns(const std::vector<std::string>& header) {
  ColumnPlaces places;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = ascii_lower(header[i]);
    for (int column = 0; column < kColumnCount; ++column) {
      // The first of two columns of one name is the one read.
      if (name == kColumnNames[column] && !places[column]) places[column] = i;
    }
  }
  return places;
}

/// One row, read through the header's places.
class Row {
 public:
  Row(const CsvRecord& record, const ColumnPlaces& places) : record_(record), places_(places) {}
  std::string_view text(Column column) const {
    const auto& place = places_[column];
    if (!place || *place >= record_.fields.size()) return {};
    return trim_blanks(record_.fields[*place]);
  }
  std::optional<std::uint32_t> whole(Column column) const {
    const std::string_view field = text(column);
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
  }
  std::optional<double> number(Column column) const {
    const std::string_view field = text(column);
    double value = 0.0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) {
      return std::nullopt;
    }
    return value;
  }
  std::size_t line() const { return record_.line; }

 private:
  const CsvRecord& record_;
  const ColumnPlaces& places_;
};

enum class Clock { UtcDateTime, UtcDateAndTime, Camera };

struct Instant {
  UtcInstant at;
  Clock clock;
};

/// The row's instant: UTCDateTime, else UTCDate with UTCTime, else Date with
/// Time read on the camera clock. Both clocks were set at the field, so the
/// UTC columns win whenever a row has them.
std::optional<Instant> instant_of(const Row& row, const CameraClock& camera_clock) {
  if (auto utc = read_tracking_date_time(row.text(kUTCDateTime))) return Instant{*utc, Clock::UtcDateTime};
  const auto utc_day = read_tracking_date(row.text(kUTCDate));
  const auto utc_time = read_tracking_time(row.text(kUTCTime));
  if (utc_day && utc_time) return Instant{UtcInstant(*utc_day) + *utc_time, Clock::UtcDateAndTime};
  const auto day = read_tracking_date(row.text(kDate));
  const auto time = read_tracking_time(row.text(kTime));
  if (!day || !time) return std::nullopt;
  const LocalInstant reading{local_days(day->time_since_epoch()) + *time};
  auto utc = camera_clock.to_utc(reading);
  if (!utc) return std::nullopt;
  return Instant{*utc, Clock::Camera};
}

bool same_word(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

std::optional<std::string> present(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

ApiClip clip_of(const Row& row, std::uint32_t inning, UtcInstant instant, const PitchWindow& window) {
  ApiClip clip;
  if (!row.text(kPitchUID).empty()) {
    clip.play_id = std::string(row.text(kPitchUID));
  } else if (!row.text(kPlayID).empty()) {
    clip.play_id = std::string(row.text(kPlayID));
  } else {
    clip.play_id = fmt::format("{}-{}", row.text(kGameID), row.text(kPitchNo));
  }
  clip.batter_name = std::string(row.text(kBatter));
  clip.inning = inning;
  clip.pitch_number = row.whole(kPitchofPA);
  const std::string_view call = row.text(kPitchCall);
  const bool in_play = same_word(call, "InPlay");
  const std::string_view result = row.text(kPlayResult);
  // A ball in play is told by what became of it: Single, Out, HomeRun.
  clip.pitch_result = in_play && !result.empty() && !same_word(result, "Undefined") ? std::string(result)
                                                                                    : present(call);
  const double after = in_play ? window.after_in_play : window.after;
  clip.start_time = instant - round<nanoseconds>(duration<double>(window.before));
  clip.end_time = instant + round<nanoseconds>(duration<double>(after));

  PitchTracking tracking;
  tracking.pitcher = std::string(row.text(kPitcher));
  const std::string_view tagged = row.text(kTaggedPitchType);
  tracking.pitch_type = std::string(tagged.empty() || same_word(tagged, "Undefined") ? row.text(kAutoPitchType) : tagged);
  tracking.speed = row.number(kRelSpeed);
  tracking.balls = row.whole(kBalls);
  tracking.strikes = row.whole(kStrikes);
  tracking.outs = row.whole(kOuts);
  tracking.half_inning = std::string(row.text(kTopBottom));
  clip.tracking = std::move(tracking);
  return clip;
}

/// A game of the file, with the first instant read among its rows.
struct Game {
  std::string id;
  std::optional<UtcInstant> first;
};

Error several_games(const std::vector<Game>& games, const std::optional<std::string>& asked,
                    std::string_view game_choice) {
  if (games.empty()) {
    return Error::text(fmt::format("the pitch file has no game '{}': its rows name no GameID", asked.value_or("")));
  }
  std::vector<std::string> listed;
  for (const Game& game : games) {
    listed.push_back(fmt::format("{} (first pitch {})", game.id, game.first ? format_utc(*game.first) : "without a time"));
  }
  const std::string head = asked ? fmt::format("the pitch file has no game '{}'", *asked)
                                 : fmt::format("the pitch file holds {} games; {}", games.size(), game_choice);
  return Error::text(fmt::format("{}: {}", head, fmt::join(listed, ", ")));
}

}  // namespace

Result<TrackmanList> read_trackman_csv(std::string_view text, const TrackmanOptions& options) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto records = split_csv(text);
  if (!records) return std::unexpected(std::move(records.error()));
  if (records->empty()) return std::unexpected(Error::text("the pitch file is empty"));
  const ColumnPlaces places = find_columns(records->front().fields);
  const bool has_time = places[kUTCDateTime] || (places[kUTCDate] && places[kUTCTime]) || (places[kDate] && places[kTime]);
  if (!has_time || !places[kInning]) {
    return std::unexpected(Error::text(
        "the pitch file's first line names no Inning column, or no time columns (UTCDateTime, UTCDate and UTCTime, "
        "or Date and Time): it is no tracking unit's export"));
  }

  // The games in the order the file first names them.
  std::vector<Game> games;
  std::map<std::string, std::size_t, std::less<>> game_places;
  for (std::size_t i = 1; i < records->size(); ++i) {
    const Row row((*records)[i], places);
    const std::string_view id = row.text(kGameID);
    if (id.empty()) continue;
    auto [found, added] = game_places.try_emplace(std::string(id), games.size());
    if (added) games.push_back({std::string(id), std::nullopt});
    Game& game = games[found->second];
    if (!game.first) {
      if (auto instant = instant_of(row, options.camera_clock)) game.first = instant->at;
    }
  }
  if (options.game_id && !game_places.contains(*options.game_id)) {
    return std::unexpected(several_games(games, options.game_id, options.game_choice));
  }
  if (!options.game_id && games.size() > 1) return std::unexpected(several_games(games, std::nullopt, options.game_choice));

  TrackmanList list;
  for (std::size_t i = 1; i < records->size(); ++i) {
    const Row row((*records)[i], places);
    if (options.game_id && row.text(kGameID) != *options.game_id) continue;
    const std::optional<Instant> instant = instant_of(row, options.camera_clock);
    if (!instant) {
      list.skipped.push_back(fmt::format("row {} skipped: no readable time", row.line()));
      continue;
    }
    const std::optional<std::uint32_t> inning = row.whole(kInning);
    if (!inning) {
      list.skipped.push_back(fmt::format("row {} skipped: no readable inning", row.line()));
      continue;
    }
    list.clips.push_back(clip_of(row, *inning, instant->at, options.window));
    switch (instant->clock) {
      case Clock::UtcDateTime: ++list.clocks.utc_date_time; break;
      case Clock::UtcDateAndTime: ++list.clocks.utc_date_and_time; break;
      case Clock::Camera: ++list.clocks.camera; break;
    }
  }
  if (list.clips.empty()) {
    return std::unexpected(Error::text(fmt::format("the pitch file has no usable row ({} skipped)", list.skipped.size())));
  }
  return list;
}

std::string describe_pitch_clocks(const PitchClocks& clocks, const CameraClock& camera_clock) {
  std::vector<std::string> parts;
  const std::string camera = fmt::format("Date and Time on the camera clock ({})", camera_clock.name());
  const std::pair<std::size_t, std::string> sources[] = {
      {clocks.utc_date_time, "UTCDateTime"}, {clocks.utc_date_and_time, "UTCDate and UTCTime"}, {clocks.camera, camera}};
  std::size_t used = 0;
  for (const auto& [count, name] : sources) used += count > 0 ? 1 : 0;
  for (const auto& [count, name] : sources) {
    if (count == 0) continue;
    parts.push_back(used == 1 ? name : fmt::format("{} for {}", name, count));
  }
  return fmt::format("Pitch times from {}", fmt::join(parts, ", "));
}

}  // namespace tarnwick
