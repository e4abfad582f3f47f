// GTK's file chooser. GTK is started on the first dialog only, so a program
// that never opens one never pays for it.
#include "gui/dialogs.h"

#include <gtk/gtk.h>

namespace tarnwick::gui {
namespace {

// Lets GTK finish destroying the dialog; without this the dialog stays on
// screen until the next GTK call.
void drain_gtk_events() {
  while (gtk_events_pending()) {
    gtk_main_iteration();
  }
}

}  // namespace

// GTK cannot be shut down; it goes with the process.
NativeDialogs::~NativeDialogs() = default;

std::optional<std::filesystem::path> NativeDialogs::pick_file() { return pick(false); }

std::optional<std::filesystem::path> NativeDialogs::pick_folder() { return pick(true); }

bool NativeDialogs::ensure_started() {
  if (toolkit_ == Toolkit::NotStarted) {
    // GTK would otherwise switch the process to the user's locale, and with it
    // the decimal separator of every number the program formats or parses.
    gtk_disable_setlocale();
    toolkit_ = gtk_init_check(nullptr, nullptr) ? Toolkit::Ready : Toolkit::Unavailable;
  }
  return toolkit_ == Toolkit::Ready;
}

std::optional<std::filesystem::path> NativeDialogs::pick(bool folder) {
  if (!ensure_started()) {
    return std::nullopt;
  }
  const GtkFileChooserAction action =
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(nullptr, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                  folder ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  std::optional<std::filesystem::path> picked;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      picked = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  drain_gtk_events();
  return picked;
}

}  // namespace tarnwick::gui
