#include "tarnwick/cut.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "tarnwick/ffmpeg.h"
#include "tarnwick/mp4_check.h"
#include "tarnwick/timeline.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

/// The list format reads paths relative to the list itself, so each file is
/// written with its full path.
fs::path full_path(const fs::path& path) {
  std::error_code ignored;
  fs::path full = fs::absolute(path, ignored);
  return full.empty() ? path : full;
}

/// One "file '...'" line; a quote closes the quoted text, is escaped, and reopens it.
std::string file_line(const fs::path& path) {
  std::string line = "file '";
  for (char c : full_path(path).string()) {
    if (c == '\'') {
      line += "'\\''";
    } else {
      line += c;
    }
  }
  line += "'\n";
  return line;
}

Result<void> write_concat_list(const fs::path& list_path, const std::string& text) {
  std::FILE* list = std::fopen(list_path.c_str(), "wb");
  if (list == nullptr) {
    return std::unexpected(Error::os(fmt::format("failed to create {}", list_path.string()), errno));
  }
  if (std::fwrite(text.data(), 1, text.size(), list) != text.size()) {
    const int code = errno;
    std::fclose(list);
    return std::unexpected(Error::os(fmt::format("failed to write {}", list_path.string()), code));
  }
  if (std::fclose(list) != 0) {
    return std::unexpected(Error::os(fmt::format("failed to write {}", list_path.string()), errno));
  }
  return {};
}

/// Removes what a cut leaves that is not a clip; a file already gone is fine.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

}  // namespace

fs::path partial_path(const fs::path& output_path) {
  fs::path partial = output_path;
  partial.replace_extension(".partial.mp4");
  return partial;
}

std::vector<std::string> cut_arguments(const CutRequest& request, const fs::path& written) {
  std::vector<std::string> args{"-hide_banner", "-nostats", "-loglevel", "error"};
  if (request.sources.size() > 1) {
    args.insert(args.end(), {"-f", "concat", "-safe", "0", "-i", request.list_path.string()});
  } else {
    // The seek stands before the input so ffmpeg seeks in the input instead of decoding up to it.
    args.insert(args.end(), {"-ss", format_seconds(request.offset), "-i", request.sources.front().string()});
  }
  args.insert(args.end(), {"-t", format_seconds(request.duration), "-c", "copy", "-y", written.string()});
  return args;
}

std::string concat_list_text(const CutRequest& request) {
  std::string text;
  for (std::size_t i = 0; i < request.sources.size(); ++i) {
    text += file_line(request.sources[i]);
    // A seek given to ffmpeg before a concat input keeps every packet from the
    // start of the first file; an inpoint drops them.
    if (i == 0) text += fmt::format("inpoint {}\n", format_seconds(request.offset));
  }
  return text;
}

Result<CutOutcome> cut_clip(const CutRequest& request, const StopSignal* stop) {
  const bool joining = request.sources.size() > 1;
  if (joining) {
    if (auto written = write_concat_list(request.list_path, concat_list_text(request)); !written) {
      return std::unexpected(written.error());
    }
  }
  const fs::path partial = partial_path(request.output_path);
  Result<ExitStatus> status = run_inherited(find_ffmpeg(), cut_arguments(request, partial), stop);
  if (joining) remove_quietly(request.list_path);
  if (!status) {
    remove_quietly(partial);
    return std::unexpected(status.error());
  }

  if (stop != nullptr && stop->requested()) {
    remove_quietly(partial);
    return CutOutcome{CutOutcome::Kind::Interrupted, {}};
  }
  if (!status->success()) {
    remove_quietly(partial);
    return CutOutcome{CutOutcome::Kind::Failed, fmt::format("ffmpeg exited with {}", status->render())};
  }
  if (!is_whole_mp4(partial)) {
    remove_quietly(partial);
    return CutOutcome{CutOutcome::Kind::Failed,
                      fmt::format("ffmpeg exited with {} but the file is incomplete", status->render())};
  }
  // Rename replaces an older clip of the same name in one step.
  std::error_code error;
  fs::rename(partial, request.output_path, error);
  if (error) {
    remove_quietly(partial);
    return CutOutcome{CutOutcome::Kind::Failed, fmt::format("cannot rename {}: {}", partial.string(), error.message())};
  }
  return CutOutcome{CutOutcome::Kind::Saved, {}};
}

}  // namespace tarnwick
