/*
 * Turns Windows error codes into Error values by way of a std::error_category, so the system's
 * sentence is looked up only when a message is asked for.
 */
#include "tarnwick/platform/windows_error.h"

#include <windows.h>

#include <system_error>

#include <fmt/format.h>

#include "tarnwick/platform/wide_text.h"

namespace tarnwick {
namespace {

/// Error codes of the Windows API, with the system's own sentences.
class WindowsCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // For a code the system has no sentence for, length is 0 and the message stays empty, which
    // leads to the numbered fallback below.
    std::wstring message(text, length);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
      message.pop_back();
    }
    return message.empty() ? fmt::format("Windows error {}", code) : narrow_lossy(message);
  }
};

}  // namespace

Error windows_error(std::string context, unsigned long code) {
  // An error_code keeps a pointer to its category and compares categories by address, so one
  // static object must serve every error.
  static const WindowsCategory category;
  return Error::os(std::move(context), std::error_code(static_cast<int>(code), category));
}

Error windows_error(std::string context) { return windows_error(std::move(context), ::GetLastError()); }

}  // namespace tarnwick
