// Console lines: UTF-8 text written so that people read it right. On Windows
// a console window shows UTF-8 bytes as code-page text, so text bound for one
// goes through the console's UTF-16 interface; redirected output, and every
// stream on Linux, gets the bytes unchanged.
#pragma once

#include <cstdio>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tarnwick {

/// Writes `text` to `stream` and flushes it: children write to the same
/// console, and a log that joins both streams keeps the order.
void write_console(std::FILE* stream, std::string_view text);

template <typename... T>
void print_console(std::FILE* stream, fmt::format_string<T...> format, T&&... args) {
  write_console(stream, fmt::format(format, std::forward<T>(args)...));
}

}  // namespace tarnwick
