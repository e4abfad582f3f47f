// The order of one frame: background results first, then top, bottom and central panel.
#include "gui/frame.h"

#include "gui/panels.h"

namespace tarnwick::gui {

bool draw_frame(FrameContext& context) {
  GuiApp& app = context.app;
  app.step();
  // Pictures follow the cache: evicted frames and frames of an older
  // generation give their GPU memory back before anything is drawn.
  context.textures.release_unless([&](const FrameKey& key) { return app.frame_cache.contains(key); });

  const float top = draw_top_panel(context);
  const float bottom = draw_bottom_panel(context);
  const bool waiting_for_frames = draw_central_panel(context, top, bottom);

  const bool repaint = app.take_repaint_request();
  return waiting_for_frames || repaint || app.clip_job_running();
}

}  // namespace tarnwick::gui
