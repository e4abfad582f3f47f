// Cells are placed by hand on a fixed pitch rather than with an ImGui table,
// so the spacing is exactly the grid's 10 pixels both ways.
#include "gui/preview_grid.h"

#include <algorithm>

#include <imgui.h>

#include "gui/core/grid_layout.h"
#include "gui/core/preview_times.h"
#include "gui/spinner.h"

namespace tarnwick::gui {
namespace {

ImVec2 operator+(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

/// The lowest a picture box gets to make room for the strip.
constexpr float kSmallestPicture = 100.0f;

/// The picture's own size scaled to fit the box, keeping its aspect ratio.
ImVec2 fit(float width, float height, ImVec2 box) {
  if (width <= 0.0f || height <= 0.0f) {
    return ImVec2(0.0f, 0.0f);
  }
  const float scale = std::min(box.x / width, box.y / height);
  return ImVec2(width * scale, height * scale);
}

void draw_centred_text(ImDrawList& draw_list, ImVec2 box_min, ImVec2 box, const char* text) {
  const ImVec2 size = ImGui::CalcTextSize(text);
  const ImVec2 at = box_min + ImVec2((box.x - size.x) * 0.5f, (box.y - size.y) * 0.5f);
  draw_list.AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text);
}

/// One cell's picture area; true when it shows a spinner for a frame in flight.
bool draw_picture(GuiApp& app, TextureStore& textures, const FrameKey& key, ImVec2 box_min,
                  ImVec2 box) {
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  const std::optional<StoredFrame> stored = app.frame_cache.get(key);
  if (!stored) {
    const ImVec2 centre = box_min + ImVec2(box.x * 0.5f, box.y * 0.5f);
    const float radius = std::clamp(std::min(box.x, box.y) * 0.08f, 6.0f, 24.0f);
    draw_spinner(draw_list, centre, radius, ImGui::GetTime());
    // A cell without a job (no time, or past the recording's end) keeps its
    // spinner still: nothing will arrive, so there is no reason to redraw.
    return app.in_flight.contains(key) && ImGui::IsRectVisible(box_min, box_min + box);
  }
  const std::optional<Picture> picture = textures.picture(key, *stored);
  if (!picture) {
    draw_centred_text(draw_list, box_min, box, "failed");
    return false;
  }
  const ImVec2 size = fit(static_cast<float>(picture->width), static_cast<float>(picture->height), box);
  const ImVec2 at = box_min + ImVec2((box.x - size.x) * 0.5f, (box.y - size.y) * 0.5f);
  draw_list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(picture->texture)),
                     at, at + size);
  return false;
}

void draw_caption(std::size_t slot, std::optional<double> time, std::uint32_t pitch, ImVec2 cell_min, float width,
                  float top) {
  const std::string caption = slot_caption(slot, time, pitch);
  const float text_width = ImGui::CalcTextSize(caption.c_str()).x;
  ImGui::SetCursorScreenPos(ImVec2(cell_min.x + std::max(0.0f, (width - text_width) * 0.5f), top));
  ImGui::TextUnformatted(caption.c_str());
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(slot_tooltip(time).c_str());
    ImGui::EndTooltip();
  }
}

}  // namespace

bool show_preview_grid(GuiApp& app, TextureStore& textures) {
  const PreviewTimes times = app.preview_times(app.calibration_offset);
  const GridLayout layout = preview_grid_layout(ImGui::GetContentRegionAvail().x);
  const int columns = std::max(1, layout.columns);
  const float width = std::max(0.0f, layout.cell_width);
  const float caption_gap = ImGui::GetStyle().ItemSpacing.y;
  const float caption_height = caption_gap + ImGui::GetTextLineHeight();
  // The motion strip above takes some of the height: the pictures shrink (in
  // their cells, keeping their shape) so that every row still shows whole,
  // down to a size still worth looking at.
  const int grid_rows = (static_cast<int>(times.size()) + columns - 1) / columns;
  const float room = (ImGui::GetContentRegionAvail().y - (grid_rows - 1) * kGridSpacing) / grid_rows - caption_height;
  const ImVec2 box(width, std::max(0.0f, std::min(layout.picture_height, std::max(room, kSmallestPicture))));
  const float cell_height = box.y + caption_height;
  const ImVec2 origin = ImGui::GetCursorScreenPos();

  ImGui::PushID("preview_grid");
  bool waiting = false;
  for (std::size_t slot = 0; slot < times.size(); ++slot) {
    const int column = static_cast<int>(slot) % columns;
    const int row = static_cast<int>(slot) / columns;
    const ImVec2 cell_min = origin + ImVec2(column * (width + kGridSpacing),
                                            row * (cell_height + kGridSpacing));
    const FrameKey key = app.preview_key(slot, app.calibration_offset);
    ImGui::PushID(static_cast<int>(slot));
    waiting = draw_picture(app, textures, key, cell_min, box) || waiting;
    draw_caption(slot, times[slot], app.picked_place(), cell_min, width, cell_min.y + box.y + caption_gap);
    ImGui::PopID();
  }
  ImGui::PopID();

  // Tell the scroll area how much room the grid takes.
  const int rows = (static_cast<int>(times.size()) + columns - 1) / columns;
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(columns * width + (columns - 1) * kGridSpacing,
                      rows * cell_height + (rows - 1) * kGridSpacing));
  return waiting;
}

}  // namespace tarnwick::gui
