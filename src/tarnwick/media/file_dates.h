// When a source file began, from the best of the dates it carries: the tags
// phones and cameras write, the date a camcorder writes into its video, or,
// failing all of them, when the file was last written.
#pragma once

#include <chrono>
#include <optional>

#include "tarnwick/camera_clock.h"
#include "tarnwick/datetime.h"
#include "tarnwick/error.h"

namespace tarnwick {

/// Where a file's start was read from.
enum class DateSource {
  RecordingStart,    ///< the start the user gave, for the first file; the others keep their places after it
  CreationTime,      ///< its creation time, read on the camera clock
  CreationDate,      ///< the creation date it states with its own offset
  CameraDate,        ///< the date and time a camcorder wrote into the video, read on the camera clock
  ModificationTime,  ///< when it was last written, less its duration
};

/// Every date a file carries that can tell when it began.
struct FileDates {
  /// format.tags.creation_time, as the camera's clock showed it.
  std::optional<LocalInstant> creation_time;
  /// com.apple.quicktime.creationdate: the instant, with the offset of the clock that wrote it.
  std::optional<OffsetInstant> creation_date;
  /// A camcorder's date in the video stream, as its clock showed it.
  std::optional<LocalInstant> camera_date;
  /// The time zone the camcorder states beside it, when it states one.
  std::optional<std::chrono::minutes> camera_date_offset;
  /// When the file was last written less its duration: a camera closes the
  /// file as the recording ends, and copying usually keeps that time.
  std::optional<UtcInstant> modified_start;

  bool operator==(const FileDates&) const = default;
};

struct FileStart {
  UtcInstant start;
  DateSource source = DateSource::CreationTime;
  /// The reading that `clock` turned into `start`; none when the source is an instant.
  std::optional<LocalInstant> reading;
};

/// The start from the first source the file has, in this order: its creation
/// time on `clock`, its creation date, its camera date on `clock`, its
/// modification time less its duration. The auto clock takes the creation
/// date first, and a camera date with its own time zone as an instant. An
/// error when the file has no date at all, or when a reading has no instant
/// on `clock`.
Result<FileStart> file_start(const FileDates& dates, const CameraClock& clock);

}  // namespace tarnwick
