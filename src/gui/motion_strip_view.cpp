// The motion strip and the search's curve, drawn with ImGui from the state
// record: every pitch's band at the current offset over the recording's
// motion; the wheel zooms, a drag pans, a double click shows it all, a click
// on a band picks that pitch for the middle previews.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "gui/core/motion_strip.h"
#include "gui/core/preview_times.h"
#include "gui/panels.h"
#include "tarnwick/alignment/file_timeline.h"

namespace tarnwick::gui {
namespace {

constexpr float kStripHeight = 56.0f;
constexpr float kCurveHeight = 56.0f;
constexpr float kDragSlop = 9.0f;  // squared pixels a click may move and still be a click

const ImU32 kStripBack = IM_COL32(30, 33, 38, 255);
const ImU32 kMotionBar = IM_COL32(170, 175, 185, 255);
const ImU32 kGapShade = IM_COL32(90, 40, 40, 255);
const ImU32 kFileEdge = IM_COL32(220, 190, 60, 255);
const ImU32 kBandFill = IM_COL32(70, 140, 230, 70);
const ImU32 kBandMarked = IM_COL32(120, 200, 255, 150);
const ImU32 kBandHovered = IM_COL32(255, 255, 255, 90);
const ImU32 kCurveLine = IM_COL32(200, 205, 215, 255);
const ImU32 kBestLine = IM_COL32(80, 210, 110, 255);
const ImU32 kRunnerUpLine = IM_COL32(240, 150, 50, 255);
const ImU32 kThresholdLine = IM_COL32(220, 70, 70, 255);

/// The view the strip draws: the whole recording until the user zooms.
StripView current_view(const GuiApp& app, double total) {
  // An unset or empty view fails the first test. One reaching past the end, such as 0 to 5400 s
  // kept from a longer recording when the total is now 3600 s, fails the second. The small margin
  // keeps rounding at the end from resetting a valid view.
  const StripView view = app.strip_view;
  if (!(view.to > view.from) || view.to > total + 1e-6) return whole_recording(total);
  return view;
}

void draw_strip(GuiApp& app, const MotionReading& motion, ImVec2 at, ImVec2 size) {
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  const Recording& recording = *motion.recording;
  const double total = recording.timeline_end();
  StripView view = current_view(app, total);
  const auto x_of = [&](double t) { return at.x + static_cast<float>(strip_x(view, t, size.x)); };
  draw.AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), kStripBack);
  draw.PushClipRect(at, ImVec2(at.x + size.x, at.y + size.y), true);

  // Gaps between files, then the motion, then the edges of the files.
  const std::vector<double>& starts = recording.file_starts;
  for (std::size_t k = 0; k + 1 < starts.size() && k < recording.info.file_durations.size(); ++k) {
    const double end = starts[k] + recording.info.file_durations[k];
    if (starts[k + 1] > end) {
      draw.AddRectFilled(ImVec2(x_of(end), at.y), ImVec2(x_of(starts[k + 1]), at.y + size.y), kGapShade);
    }
  }
  const auto columns = static_cast<std::size_t>(std::max(1.0f, size.x));
  const std::vector<double> heights = column_maxima(motion.series, kOffsetStep, view.from, view.to, columns);
  const double top = std::max(1e-9, *std::max_element(heights.begin(), heights.end()));
  for (std::size_t c = 0; c < columns; ++c) {
    const float h = static_cast<float>(heights[c] / top) * (size.y - 2.0f);
    if (h < 0.5f) continue;
    draw.AddRectFilled(ImVec2(at.x + c, at.y + size.y - h), ImVec2(at.x + c + 1, at.y + size.y), kMotionBar);
  }
  for (std::size_t k = 1; k < starts.size(); ++k) {
    const float x = x_of(starts[k]);
    draw.AddLine(ImVec2(x, at.y), ImVec2(x, at.y + size.y), kFileEdge);
  }

  // Every pitch at base + slider; the ones the previews show stand out.
  std::vector<PitchBand> bands;
  const std::optional<UtcInstant> start = app.recording_start();
  if (start) bands = pitch_bands(app.clips, *start, app.effective_offset());
  PreviewPitches shown = preview_pitches(app.clips, start, total, app.effective_offset());
  if (app.picked_pitch) shown[1] = app.picked_pitch;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (bands[i].end < view.from || bands[i].start > view.to) continue;
    const bool marked = std::find(shown.begin(), shown.end(), std::optional<std::size_t>(i)) != shown.end();
    draw.AddRectFilled(ImVec2(x_of(bands[i].start), at.y), ImVec2(std::max(x_of(bands[i].end), x_of(bands[i].start) + 1),
                                                                  at.y + size.y),
                       marked ? kBandMarked : kBandFill);
  }

  ImGui::SetCursorScreenPos(at);
  ImGui::InvisibleButton("##motion_strip", size);
  // Read before a tooltip opens: a window of its own may take over the last item.
  const bool hovered = ImGui::IsItemHovered();
  const bool released = ImGui::IsItemDeactivated();
  const bool active = ImGui::IsItemActive();
  const ImGuiIO& io = ImGui::GetIO();
  if (hovered) {
    // The wheel zooms the strip, not the scroll area around it.
    ImGui::SetItemUsingMouseWheel();
    const double pointer = strip_time(view, io.MousePos.x - at.x, size.x);
    if (io.MouseWheel != 0.0f) view = zoom_strip(view, pointer, io.MouseWheel, total);
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) view = whole_recording(total);
    if (const auto band = band_at(bands, pointer)) {
      draw.AddRectFilled(ImVec2(x_of(bands[*band].start), at.y), ImVec2(x_of(bands[*band].end), at.y + size.y),
                         kBandHovered);
      ImGui::BeginTooltip();
      ImGui::TextUnformatted(band_label(app.clips[*band], *band, bands[*band]).c_str());
      ImGui::EndTooltip();
      if (released && io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Left] <= kDragSlop) {
        app.pick_pitch(*band);
      }
    }
  }
  if (active && io.MouseDelta.x != 0.0f) {
    view = pan_strip(view, -static_cast<double>(io.MouseDelta.x) / size.x * (view.to - view.from), total);
  }
  app.strip_view = view;
  draw.PopClipRect();
}

/// Strength against offset over [from, to), the threshold across, the best
/// and the runner-up as upright lines.
void draw_curve(const OffsetSearchResult& search, std::span<const CurvePoint> curve, double from, double to,
                ImVec2 at, ImVec2 size) {
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  draw.AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), kStripBack);
  // Also guards the division by `to - from` below; a curve of one point over its own range leaves
  // just the background.
  if (curve.empty() || !(to > from)) return;
  // Starting at 1.25 times the threshold keeps its line inside the plot even when no strength
  // reaches it. With a threshold of 8 and strengths from 0 to 10, the line lies 11 pixels below
  // the top of a 56-pixel plot.
  double low = 0.0, high = search.threshold * 1.25;
  for (const CurvePoint& point : curve) {
    low = std::min(low, point.strength);
    high = std::max(high, point.strength);
  }
  const auto x_of = [&](double offset) { return at.x + static_cast<float>((offset - from) / (to - from)) * size.x; };
  const auto y_of = [&](double strength) {
    return at.y + static_cast<float>((high - strength) / (high - low)) * (size.y - 1.0f);
  };
  draw.PushClipRect(at, ImVec2(at.x + size.x, at.y + size.y), true);
  std::vector<ImVec2> line;
  line.reserve(curve.size());
  for (const CurvePoint& point : curve) {
    // Both ends are included, since the whole-range plot passes its last point's offset as `to`.
    // Points outside the range still counted towards the vertical scale.
    if (point.offset >= from && point.offset <= to) line.emplace_back(x_of(point.offset), y_of(point.strength));
  }
  if (line.size() > 1) draw.AddPolyline(line.data(), static_cast<int>(line.size()), kCurveLine, 0, 1.0f);
  draw.AddLine(ImVec2(at.x, y_of(search.threshold)), ImVec2(at.x + size.x, y_of(search.threshold)), kThresholdLine);
  // Drawn before the best line, which therefore stays on top where they meet. A runner-up outside
  // the plotted range is clipped away.
  draw.AddLine(ImVec2(x_of(search.runner_up_offset), at.y), ImVec2(x_of(search.runner_up_offset), at.y + size.y),
               kRunnerUpLine, 2.0f);
  draw.AddLine(ImVec2(x_of(search.offset), at.y), ImVec2(x_of(search.offset), at.y + size.y), kBestLine, 2.0f);
  draw.PopClipRect();
}

}  // namespace

void draw_motion_strip(GuiApp& app) {
  if (app.input_files().empty()) return;
  const float width = ImGui::GetContentRegionAvail().x;
  if (app.motion_error) {
    ImGui::TextColored(kErrorRed, "No motion strip: %s", app.motion_error->c_str());
    return;
  }
  if (!app.motion) {
    if (app.reading_motion()) ImGui::TextUnformatted("Reading motion…");
    return;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID("motion_strip");
  draw_strip(app, *app.motion, at, ImVec2(width, kStripHeight));
  ImGui::PopID();
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + kStripHeight));
  ImGui::Dummy(ImVec2(width, ImGui::GetStyle().ItemSpacing.y));

  if (!app.last_search || app.last_search->curve.empty()) return;
  const OffsetSearchResult& search = *app.last_search;
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float half = (width - gap) * 0.5f;
  draw_curve(search, search.curve, search.curve.front().offset, search.curve.back().offset, row,
             ImVec2(half, kCurveHeight));
  const std::span<const CurvePoint> close =
      search.close_curve.empty() ? std::span<const CurvePoint>(search.curve) : search.close_curve;
  draw_curve(search, close, search.offset - kCloseCurveSeconds, search.offset + kCloseCurveSeconds,
             ImVec2(row.x + half + gap, row.y), ImVec2(half, kCurveHeight));
  // The numbers over the whole range's plot, where the window has no row to spare.
  const std::string caption =
      fmt::format("best {:+.1f}s at {:.1f}, next {:+.1f}s at {:.1f}, needs {:.1f}", search.offset, search.strength,
                  search.runner_up_offset, search.runner_up_strength, search.threshold);
  ImGui::GetWindowDrawList()->AddText(ImVec2(row.x + 4.0f, row.y + 2.0f), ImGui::GetColorU32(ImGuiCol_Text),
                                      caption.c_str());
  ImGui::SetCursorScreenPos(row);
  ImGui::Dummy(ImVec2(width, kCurveHeight + ImGui::GetStyle().ItemSpacing.y));
}

}  // namespace tarnwick::gui
