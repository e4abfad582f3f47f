// test_media_service: makes the Windows suite's test recordings with the Linux
// ffmpeg, on loopback. The Windows build of ffmpeg is built for cutting under
// the LGPL, without an H.264 encoder or test pictures, and a Linux program
// started from under wine gives back no exit code, so the tests under wine ask
// this program instead.
//
//   test_media_service URL_FILE
//
// Serves until ended, after writing its address ("http://127.0.0.1:PORT") to
// URL_FILE:
//   GET  /video?container=&seconds=&picture_start=&creation_time=&rate=&size=&keyframe_interval=&encoder=
//            &audio_codec=&creation_date=&timecode=
//        the video that make_video writes on Linux for those parameters, in
//        a file whose extension is `container` (".mp4" or ".mov")
//   GET  /avchd?seconds=&rate=&size=&picture_start=&keyframe_interval=&b_frames=&date=&zone=
//            &date_in_key_frames=&audio_codec=&packet_size=&ts_offset=
//        the AVCHD-like transport stream that make_avchd writes on Linux
//   POST /encode?container=   (body: ffmpeg's arguments, one a line, lavfi inputs only)
//        the file that ffmpeg writes with those arguments and `-y` a file
//        whose extension is `container` (".mp4", ".mov", ".mkv", ".m4a", ".ts")
//   POST /frame-report   (body: a video) its framemd5 report
// A failed ffmpeg answers 500 with ffmpeg's own message.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include <fmt/format.h>

#include "support/avchd_maker.h"
#include "support/media.h"
#include "support/temp_dir.h"
#include "tarnwick/platform/process.h"

namespace fs = std::filesystem;
using tarnwick::testing::VideoParams;

namespace {

/// A file of the service's own for one request, removed when the request is answered.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view extension) {
    static std::atomic<unsigned> counter{0};
    path_ = fs::temp_directory_path() / fmt::format("tarnwick-media-{}-{}{}", ::getpid(), counter++, extension);
  }
  ~ScratchFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// Runs the Linux ffmpeg; its standard output, or its message in a 500 answer.
std::optional<std::string> run_ffmpeg(const std::vector<std::string>& args, httplib::Response& response) {
  auto result = tarnwick::run_captured("ffmpeg", args);
  if (!result || !result->status.success()) {
    response.status = 500;
    response.set_content(result ? "ffmpeg failed: " + result->err : result.error().display(), "text/plain");
    return std::nullopt;
  }
  return std::move(result->out);
}

/// The request's container, an extension the tests write; or a 400 answer.
std::optional<std::string> container_of(const httplib::Request& request, httplib::Response& response) {
  const std::string container = request.get_param_value("container");
  for (const char* known : {".mp4", ".mov", ".mkv", ".m4a", ".ts"}) {
    if (container == known) return container;
  }
  response.status = 400;
  response.set_content(fmt::format("bad parameters: container \"{}\" is none of .mp4 .mov .mkv .m4a .ts", container),
                       "text/plain");
  return std::nullopt;
}

VideoParams video_params(const httplib::Request& request) {
  VideoParams params;
  params.seconds = std::stod(request.get_param_value("seconds"));
  params.picture_start = std::stod(request.get_param_value("picture_start"));
  params.creation_time = request.get_param_value("creation_time");
  params.rate = std::stoi(request.get_param_value("rate"));
  params.size = request.get_param_value("size");
  params.keyframe_interval = std::stoi(request.get_param_value("keyframe_interval"));
  params.encoder = request.get_param_value("encoder");
  params.audio_codec = request.get_param_value("audio_codec");
  params.creation_date = request.get_param_value("creation_date");
  params.timecode = request.get_param_value("timecode");
  return params;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: test_media_service URL_FILE\n");
    return 2;
  }
  httplib::Server server;
  server.Get("/video", [](const httplib::Request& request, httplib::Response& response) {
    VideoParams params;
    try {
      params = video_params(request);
    } catch (const std::exception& error) {
      response.status = 400;
      response.set_content(fmt::format("bad parameters: {}", error.what()), "text/plain");
      return;
    }
    // The extension chooses the muxer: a mov takes audio an mp4 cannot.
    const std::optional<std::string> container = container_of(request, response);
    if (!container) return;
    ScratchFile video(*container);
    if (!run_ffmpeg(tarnwick::testing::video_arguments(video.path(), params), response)) return;
    response.set_content(tarnwick::testing::read_file(video.path()), "video/mp4");
  });
  server.Get("/avchd", [](const httplib::Request& request, httplib::Response& response) {
    tarnwick::testing::AvchdParams params;
    try {
      params = tarnwick::testing::avchd_params_from(
          [&](const std::string& name) { return request.get_param_value(name); });
    } catch (const std::exception& error) {
      response.status = 400;
      response.set_content(fmt::format("bad parameters: {}", error.what()), "text/plain");
      return;
    }
    ScratchFile recording(".m2ts");
    if (auto written = tarnwick::testing::write_avchd(recording.path(), params); !written) {
      response.status = 500;
      response.set_content(written.error().display(), "text/plain");
      return;
    }
    response.set_content(tarnwick::testing::read_file(recording.path()), "video/mp2t");
  });
  server.Post("/encode", [](const httplib::Request& request, httplib::Response& response) {
    const std::optional<std::string> container = container_of(request, response);
    if (!container) return;
    std::vector<std::string> args;
    std::istringstream lines(request.body);
    for (std::string line; std::getline(lines, line);) args.push_back(line);
    ScratchFile video(*container);
    args.insert(args.end(), {"-y", video.path().string()});
    if (!run_ffmpeg(args, response)) return;
    response.set_content(tarnwick::testing::read_file(video.path()), "application/octet-stream");
  });
  server.Post("/frame-report", [](const httplib::Request& request, httplib::Response& response) {
    ScratchFile video(".mp4");
    tarnwick::testing::write_file(video.path(), request.body);
    if (auto report = run_ffmpeg(tarnwick::testing::frame_report_arguments(video.path()), response)) {
      response.set_content(*report, "text/plain");
    }
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "test_media_service: cannot bind a loopback port\n");
    return 1;
  }
  // Written whole, then renamed: whoever waits for the file never reads half an address.
  const fs::path url_file = argv[1];
  const fs::path written = url_file.string() + ".partial";
  std::ofstream(written) << fmt::format("http://127.0.0.1:{}\n", port);
  fs::rename(written, url_file);
  return server.listen_after_bind() ? 0 : 1;
}
