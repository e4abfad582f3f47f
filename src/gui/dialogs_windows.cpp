// The common item dialog (IFileOpenDialog), for a file and, with
// FOS_PICKFOLDERS, for a folder. COM is started on the first dialog only.
#include "gui/dialogs.h"

#include <windows.h>
#include <shobjidl.h>

namespace tarnwick::gui {
namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct ComRef {
  T* ptr = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (ptr != nullptr) ptr->Release();
  }
};

}  // namespace

NativeDialogs::~NativeDialogs() {
  if (toolkit_ == Toolkit::Ready) CoUninitialize();
}

std::optional<std::filesystem::path> NativeDialogs::pick_file() { return pick(false); }

std::optional<std::filesystem::path> NativeDialogs::pick_folder() { return pick(true); }

bool NativeDialogs::ensure_started() {
  if (toolkit_ == Toolkit::NotStarted) {
    // The dialogs are apartment-threaded objects that run on this thread.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    toolkit_ = SUCCEEDED(started) ? Toolkit::Ready : Toolkit::Unavailable;
  }
  return toolkit_ == Toolkit::Ready;
}

std::optional<std::filesystem::path> NativeDialogs::pick(bool folder) {
  if (!ensure_started()) {
    return std::nullopt;
  }
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog.ptr)))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog.ptr->GetOptions(&options);
  // Only places on the file system: a library or a phone has no path to hand on.
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  options |= folder ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
  dialog.ptr->SetOptions(options);
  // Owned by the active window (ours), so it stays in front of it; cancelling
  // returns HRESULT_FROM_WIN32(ERROR_CANCELLED).
  if (FAILED(dialog.ptr->Show(GetActiveWindow()))) {
    return std::nullopt;
  }
  ComRef<IShellItem> item;
  if (FAILED(dialog.ptr->GetResult(&item.ptr))) {
    return std::nullopt;
  }
  PWSTR name = nullptr;
  if (FAILED(item.ptr->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
    return std::nullopt;
  }
  // Straight from UTF-16: the path never passes through a narrow string.
  std::optional<std::filesystem::path> picked = std::filesystem::path(name);
  CoTaskMemFree(name);
  return picked;
}

}  // namespace tarnwick::gui
