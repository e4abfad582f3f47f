/*
 * Takes the first date a file carries, in an order that depends on the clock, and makes it a UTC
 * start: camera readings go through on_clock, true instants pass straight on.
 */
#include "tarnwick/media/file_dates.h"

namespace tarnwick {
namespace {

// A reading the clock cannot convert ends the search with that error; no later date is tried.
Result<FileStart> on_clock(LocalInstant reading, const CameraClock& clock, DateSource source) {
  auto start = clock.to_utc(reading);
  if (!start) return std::unexpected(start.error());
  return FileStart{*start, source, reading};
}

}  // namespace

Result<FileStart> file_start(const FileDates& dates, const CameraClock& clock) {
  // Phones write the true instant with their offset; the auto clock trusts it over the creation time.
  if (clock.is_auto() && dates.creation_date) {
    return FileStart{dates.creation_date->instant, DateSource::CreationDate, std::nullopt};
  }
  if (dates.creation_time) return on_clock(*dates.creation_time, clock, DateSource::CreationTime);
  // Only a clock that is not auto gets here with a creation date.
  if (dates.creation_date) return FileStart{dates.creation_date->instant, DateSource::CreationDate, std::nullopt};
  if (dates.camera_date) {
    if (clock.is_auto() && dates.camera_date_offset) {
      // The offset is local minus UTC, so it is subtracted: 14:00 at -240 minutes gives 18:00 UTC.
      const UtcInstant start((*dates.camera_date - *dates.camera_date_offset).time_since_epoch());
      return FileStart{start, DateSource::CameraDate, std::nullopt};
    }
    return on_clock(*dates.camera_date, clock, DateSource::CameraDate);
  }
  if (dates.modified_start) return FileStart{*dates.modified_start, DateSource::ModificationTime, std::nullopt};
  return std::unexpected(Error::text("no creation time, creation date, camera date or modification time"));
}

}  // namespace tarnwick
