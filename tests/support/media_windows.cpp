// Test recordings for the Windows suite, made and decoded by the Linux ffmpeg
// behind test_media_service on loopback (scripts/test-windows starts it and
// names it in TARNWICK_MEDIA_URL). The bundled Windows ffmpeg is built for
// cutting under the LGPL: it has no H.264 encoder and no test pictures.
#include <httplib.h>  // first: it brings winsock2.h before windows.h

#include "support/media.h"

#include <gtest/gtest.h>

#include <optional>

#include <fmt/format.h>

#include "support/temp_dir.h"
#include "tarnwick/platform/process.h"
#include "tarnwick/text.h"

namespace tarnwick::testing {
namespace {

std::optional<httplib::Client> media_service() {
  const std::optional<std::string> url = environment_variable("TARNWICK_MEDIA_URL");
  if (!url || url->empty()) {
    ADD_FAILURE() << "TARNWICK_MEDIA_URL names no test_media_service (scripts/test-windows starts one)";
    return std::nullopt;
  }
  std::optional<httplib::Client> client(std::in_place, *url);
  // Two cores shared by a whole suite can make a recording slow.
  client->set_read_timeout(120);
  return client;
}

/// The body of a successful answer, or a failed test and nothing.
std::optional<std::string> body_of(const httplib::Result& answer, std::string_view what) {
  if (!answer) {
    ADD_FAILURE() << what << ": no answer from test_media_service: " << httplib::to_string(answer.error());
    return std::nullopt;
  }
  if (answer->status != 200) {
    ADD_FAILURE() << what << ": test_media_service answered " << answer->status << ": " << answer->body;
    return std::nullopt;
  }
  return answer->body;
}

}  // namespace

void make_video(const std::filesystem::path& file, const VideoParams& params) {
  auto service = media_service();
  if (!service) return;
  const httplib::Params query{{"container", ascii_lower(file.extension().string())},
                              {"seconds", fmt::format("{:.3f}", params.seconds)},
                              {"picture_start", fmt::format("{:.3f}", params.picture_start)},
                              {"creation_time", params.creation_time},
                              {"rate", std::to_string(params.rate)},
                              {"size", params.size},
                              {"keyframe_interval", std::to_string(params.keyframe_interval)},
                              {"encoder", params.encoder},
                              {"audio_codec", params.audio_codec},
                              {"creation_date", params.creation_date},
                              {"timecode", params.timecode}};
  if (auto video = body_of(service->Get("/video", query, {}), "a test video")) write_file(file, *video);
}

void encode_with_ffmpeg(const std::filesystem::path& file, const std::vector<std::string>& args) {
  auto service = media_service();
  if (!service) return;
  // One argument a line: none of them holds a line break.
  std::string body;
  for (const std::string& arg : args) body += arg + "\n";
  const httplib::Params query{{"container", ascii_lower(file.extension().string())}};
  const std::string path = httplib::append_query_params("/encode", query);
  if (auto video = body_of(service->Post(path, body, "text/plain"), "an encoded video")) write_file(file, *video);
}

std::optional<std::string> media_service_get(const std::string& path,
                                             const std::vector<std::pair<std::string, std::string>>& query) {
  auto service = media_service();
  if (!service) return std::nullopt;
  return body_of(service->Get(path, httplib::Params(query.begin(), query.end()), {}), path);
}

std::vector<std::string> frame_hashes(const std::filesystem::path& video) {
  auto service = media_service();
  if (!service) return {};
  auto report = body_of(service->Post("/frame-report", read_file(video), "video/mp4"), "frame hashes");
  return report ? hashes_of_frame_report(*report) : std::vector<std::string>{};
}

}  // namespace tarnwick::testing
