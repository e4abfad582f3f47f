// "Open clip sheet": the page a finished clip job wrote (its end names it),
// handed to the system's browser.
#include <fmt/format.h>

#include "gui/core/gui_app.h"
#include "tarnwick/platform/browser.h"
#include "tarnwick/platform/console.h"

namespace tarnwick::gui {

void GuiApp::open_clip_sheet() {
  if (!clip_sheet) return;
  if (auto opened = open_in_browser(*clip_sheet); !opened) {
    clip_error = fmt::format("Cannot open the clip sheet: {}", opened.error().display());
    print_console(stderr, "{}\n", *clip_error);
  }
}

}  // namespace tarnwick::gui
