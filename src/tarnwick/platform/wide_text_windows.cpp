/*
 * Converts text between UTF-8 and UTF-16 with two Windows calls each way: the first measures the
 * result, the second fills a string of exactly that size. Both narrowing functions share one
 * helper and differ only in the flag that decides whether an unpaired surrogate is an error.
 */
#include "tarnwick/platform/wide_text.h"

#include <windows.h>

namespace tarnwick {

std::wstring widen(std::string_view text) {
  // The API rejects a length of zero, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

namespace {

std::optional<std::string> to_utf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  // Empty input has already returned, so zero can only mean failure, such as an unpaired surrogate
  // under WC_ERR_INVALID_CHARS.
  if (length == 0) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::optional<std::string> narrow(std::wstring_view text) { return to_utf8(text, WC_ERR_INVALID_CHARS); }

std::string narrow_lossy(std::wstring_view text) { return to_utf8(text, 0).value_or(std::string()); }

}  // namespace tarnwick
