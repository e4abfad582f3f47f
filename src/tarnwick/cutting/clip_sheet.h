// The clip sheet: OUTPUT/index.html, one page that shows every pitch of the
// run as a card with its picture, plays the clips and filters them. The page
// holds its style, script and data, so it works from any folder, offline.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/alignment/recording.h"
#include "tarnwick/cutting/extract.h"
#include "tarnwick/error.h"
#include "tarnwick/service/clip.h"

namespace tarnwick {

inline constexpr std::string_view kClipSheetFile = "index.html";

/// The page's markup, style and script, with kClipSheetDataMark where the data goes.
extern const std::string_view kClipSheetPage;
inline constexpr std::string_view kClipSheetDataMark = "@SHEET_DATA@";

/// JSON text that nothing can end a <script> element early in: '<', '>' and
/// '&' written as \u escapes, and U+2028 and U+2029 too, which older script
/// engines read as line ends. The JSON's meaning is unchanged.
std::string script_safe_json(std::string_view json);

/// The page's data: the run (game, recording start, offset, counts) and one
/// entry per pitch in list order, as JSON.
std::string clip_sheet_data(const Recording& recording, const std::vector<ApiClip>& clips, const CutPlan& plan,
                            const ExtractSummary& summary);

/// Writes plan.output/index.html for the run that `summary` records, whole or
/// not at all, and removes the pictures in thumbs/ no card shows any more.
Result<void> write_clip_sheet(const Recording& recording, const std::vector<ApiClip>& clips, const CutPlan& plan,
                              const ExtractSummary& summary);

}  // namespace tarnwick
