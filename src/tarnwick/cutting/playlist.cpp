#include "tarnwick/cutting/playlist.h"

#include <algorithm>

#include <fmt/format.h>

#include "tarnwick/cutting/pitch_title.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"
#include "tarnwick/text.h"

namespace tarnwick {

std::string playlist_text(std::span<const ApiClip> clips, const ExtractSummary& summary) {
  using Outcome = ClipRecord::Outcome;
  std::string text = "#EXTM3U\n";
  for (std::size_t i = 0; i < clips.size() && i < summary.clips.size(); ++i) {
    const ClipRecord& record = summary.clips[i];
    if (record.outcome != Outcome::Saved && record.outcome != Outcome::Kept) continue;
    std::string title = pitch_title(clips[i]);
    // A line break would end the entry early and make the rest a path.
    std::ranges::replace_if(title, [](char c) { return c == '\n' || c == '\r'; }, ' ');
    text += fmt::format("#EXTINF:{},{}\n{}\n", format_seconds(record.duration), title, slashed_path_text(record.clip));
  }
  return text;
}

Result<void> write_playlist(const std::filesystem::path& output, std::span<const ApiClip> clips,
                            const ExtractSummary& summary) {
  return write_whole_file(output / kPlaylistName, playlist_text(clips, summary));
}

}  // namespace tarnwick
