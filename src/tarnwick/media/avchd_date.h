// The date AVCHD camcorders write into their H.264 video: the MDPM block
// ("modified digital video pack metadata") of an SEI message of unregistered
// user data, whose tags 0x18 and 0x19 hold the camera clock's date and time in
// BCD and its time-zone setting. It is read from the SEI NAL units of the first
// frames, without decoding a picture.
#pragma once

#include <chrono>
#include <optional>
#include <span>

#include "tarnwick/datetime.h"

namespace tarnwick {

struct CameraDate {
  /// The camera clock's reading when the recording began.
  LocalInstant reading;
  /// The clock's time minus UTC by the camera's zone setting (-04:00 is -240
  /// minutes), daylight time included; nothing when no zone is set.
  std::optional<std::chrono::minutes> utc_offset;
  bool operator==(const CameraDate&) const = default;
};

/// The offset an MDPM zone byte gives. Bit 5 is the sign (set: west of
/// Greenwich), bits 4-1 the hours, 15 of them meaning no zone is set, and bit 0
/// half an hour more. Bit 6 says daylight time is on; the hours already count
/// it (a Central European clip of April reads +02:00 with it), so it changes
/// nothing here. Bit 7 is unused. Offsets outside -12:00 to +14:00 give nothing.
std::optional<std::chrono::minutes> mdpm_zone_offset(unsigned char zone);

/// What one H.264 SEI NAL unit says that the frame index uses.
struct SeiFacts {
  /// A recovery point: decoding can start here, so ffmpeg counts the frame as a key frame.
  bool recovery_point = false;
  /// An MDPM message with the date tags 0x18 and 0x19 was found.
  bool has_mdpm_date = false;
  /// Its date, when its digits are BCD and make a real date and time.
  std::optional<CameraDate> camera_date;
};

/// Reads the messages of one SEI NAL unit: `nal` runs from its header byte to
/// the next start code, emulation prevention bytes still in. Types and sizes
/// coded as runs of 0xFF are read whole; a message cut short ends the reading,
/// and what came before it stands. Only the first MDPM message with the date
/// tags counts; other user data (x264's own, under another UUID) is skipped.
SeiFacts read_h264_sei(std::span<const unsigned char> nal);

}  // namespace tarnwick
