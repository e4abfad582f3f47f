// Native pick-a-file and pick-a-folder dialogs (GTK), run on the window's thread.
#pragma once

#include <filesystem>
#include <optional>

namespace tarnwick::gui {

class NativeDialogs {
 public:
  /// The chosen file, or nothing when the user cancelled or GTK cannot start.
  std::optional<std::filesystem::path> pick_file();
  /// The chosen folder, or nothing when the user cancelled or GTK cannot start.
  std::optional<std::filesystem::path> pick_folder();

 private:
  enum class Toolkit { NotStarted, Ready, Unavailable };

  bool ensure_started();
  std::optional<std::filesystem::path> pick(bool folder);

  Toolkit toolkit_ = Toolkit::NotStarted;
};

}  // namespace tarnwick::gui
