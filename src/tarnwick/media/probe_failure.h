// Why ffprobe refused a file, in its own words, and what the user can do
// about it: read from a second, talkative run made only after the quiet one
// failed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

/// ffprobe's reason from what it wrote to standard error at `-v error`: the
/// last line a demuxer or decoder wrote ("[mov,mp4,… @ 0x…] moov atom not
/// found") without its tag, else its last line without the file's name in
/// front ("Invalid data found when processing input"); empty when it said
/// nothing.
std::string probe_failure_reason(std::string_view errors, std::string_view file);

/// What follows "probe of FILE: ffprobe failed (code …)": ": REASON", and for
/// an mp4 or mov file without its index, what to do about it. Empty for no
/// reason.
std::string probe_failure_words(const std::filesystem::path& file, std::string_view reason);

}  // namespace tarnwick
