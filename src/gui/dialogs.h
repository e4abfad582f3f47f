// Native pick-a-file and pick-a-folder dialogs, run on the window's thread:
// GTK's on Linux (dialogs_posix.cpp), the common item dialog on Windows
// (dialogs_windows.cpp).
#pragma once

#include <filesystem>
#include <optional>

namespace tarnwick::gui {

class NativeDialogs {
 public:
  NativeDialogs() = default;
  /// Lets go of the dialog toolkit if a dialog started it.
  ~NativeDialogs();
  NativeDialogs(const NativeDialogs&) = delete;
  NativeDialogs& operator=(const NativeDialogs&) = delete;

  /// The chosen file, or nothing when the user cancelled or the toolkit cannot start.
  std::optional<std::filesystem::path> pick_file();
  /// The chosen folder, or nothing when the user cancelled or the toolkit cannot start.
  std::optional<std::filesystem::path> pick_folder();

 private:
  enum class Toolkit { NotStarted, Ready, Unavailable };

  bool ensure_started();
  std::optional<std::filesystem::path> pick(bool folder);

  Toolkit toolkit_ = Toolkit::NotStarted;
};

}  // namespace tarnwick::gui
