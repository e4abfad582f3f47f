// Window lifetime and the frame loop.
#include "gui/desktop.h"

#include <cstdio>


#include "gui/dialogs.h"
#include "gui/frame.h"
#include "gui/gl_window.h"
#include "gui/termination.h"
#include "gui/textures.h"
#include "tarnwick/platform/console.h"

namespace tarnwick::gui {
namespace {

void run_frames(GlWindow& window, GuiApp& app, const OpeningState& opening) {
  TextureStore textures;  // released here, while the GL context still exists
  NativeDialogs dialogs;
  TerminationWatch termination([&window] { window.wake(); });
  // Shown only now, so that a request to end reaches a window that handles it.
  window.show();
  apply_opening(app, opening);

  FrameContext context{app, textures, dialogs, window.fonts()};
  while (!window.should_close()) {
    window.wait_for_next_frame();
    if (termination.requested()) {
      window.request_close();
      break;
    }
    window.begin_frame();
    const bool animating = draw_frame(context);
    window.end_frame(animating);
  }
}

}  // namespace

int run_desktop(const OpeningState& opening) {
  auto window = GlWindow::open();
  if (!window) {
    print_console(stderr, "Error: {}\n", window.error());
    return 1;
  }
  GuiApp app;
  run_frames(**window, app, opening);
  // The window and its GL context go at once. `app` is dropped next, which
  // waits for the preview workers and for a clip job that is still cutting;
  // GLFW is shut down last, when no thread of ours is left.
  (*window)->close();
  return 0;
}

}  // namespace tarnwick::gui
