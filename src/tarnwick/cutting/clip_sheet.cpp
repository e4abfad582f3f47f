// The clip sheet's data and the page written around it.
#include "tarnwick/cutting/clip_sheet.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tarnwick/cutting/run_report.h"
#include "tarnwick/cutting/thumbnail.h"
#include "tarnwick/cutting/tracking_json.h"
#include "tarnwick/datetime.h"
#include "tarnwick/platform/path_text.h"
#include "tarnwick/platform/whole_file.h"

namespace tarnwick {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Outcome = ClipRecord::Outcome;

/// Pictures of clips that have another name now, or no clip, go with the page that showed them.
void remove_unshown_pictures(const fs::path& output, const ExtractSummary& summary) {
  std::set<fs::path> shown;
  for (const ClipRecord& record : summary.clips) {
    if (!record.thumbnail.empty()) shown.insert(record.thumbnail.filename());
  }
  std::error_code error;
  for (auto it = fs::directory_iterator(output / kThumbnailFolder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    if (it->path().extension() == ".jpg" && !shown.contains(it->path().filename())) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace

std::string script_safe_json(std::string_view json_text) {
  std::string safe;
  safe.reserve(json_text.size());
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    if (c == '<') {
      safe += "\\u003c";
    } else if (c == '>') {
      safe += "\\u003e";
    } else if (c == '&') {
      safe += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json_text.size() && json_text[i + 1] == '\x80' &&
               (json_text[i + 2] == '\xA8' || json_text[i + 2] == '\xA9')) {
      safe += json_text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      safe += c;
    }
  }
  return safe;
}

std::string clip_sheet_data(const Recording& recording, const std::vector<ApiClip>& clips, const CutPlan& plan,
                            const ExtractSummary& summary) {
  json pitches = json::array();
  std::uint64_t number = 0;
  std::uint64_t failed = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const ApiClip& clip = clips[i];
    const ClipRecord record = i < summary.clips.size() ? summary.clips[i] : ClipRecord{};
    const bool has_clip = record.outcome == Outcome::Saved || record.outcome == Outcome::Kept;
    failed += record.outcome == Outcome::Failed ? 1 : 0;
    json pitch = {
        {"number", has_clip ? json(number++) : json(nullptr)},
        {"play_id", clip.play_id},
        {"batter", clip.batter_name},
        {"inning", clip.inning},
        {"pitch_number", or_null(clip.pitch_number)},
        {"result", or_null(clip.pitch_result)},
        {"outcome", outcome_name(record.outcome)},
        {"reason", record.reason},
        {"duration", record.placed ? json(record.duration) : json(nullptr)},
        {"clip", has_clip ? json(slashed_path_text(record.clip)) : json(nullptr)},
        {"thumb", record.thumbnail.empty() ? json(nullptr) : json(slashed_path_text(record.thumbnail))},
    };
    if (clip.tracking) pitch["tracking"] = tracking_json(*clip.tracking);
    pitches.push_back(std::move(pitch));
  }
  const json data = {
      {"game_pk", plan.game_pk},
      {"pitch_list", plan.pitch_list},
      {"recording_start", format_utc(recording.info.recording_start)},
      {"calibration_offset", plan.calibration_offset},
      {"sync_offset", summary.sync_offset},
      {"offset_strength", or_null(plan.offset_strength)},
      {"video_codec", recording.info.video.codec},
      {"counts",
       {{"saved", summary.saved - summary.kept}, {"kept", summary.kept}, {"skipped", summary.skipped},
        {"failed", failed}}},
      {"pitches", std::move(pitches)},
  };
  // Text from the service is not always valid UTF-8: what is not stands as U+FFFD.
  return data.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<void> write_clip_sheet(const Recording& recording, const std::vector<ApiClip>& clips, const CutPlan& plan,
                              const ExtractSummary& summary) {
  std::string page(kClipSheetPage);
  const std::size_t mark = page.find(kClipSheetDataMark);
  page.replace(mark, kClipSheetDataMark.size(), script_safe_json(clip_sheet_data(recording, clips, plan, summary)));
  if (auto written = write_whole_file(plan.output / kClipSheetFile, page); !written) return written;
  remove_unshown_pictures(plan.output, summary);
  return {};
}

}  // namespace tarnwick
