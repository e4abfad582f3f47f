// Pitch lists served on loopback from the test's own process, which a run
// under wine reaches as well, and the environment that points tarnwick_cli at
// them and at the tools: the suite's for the bundled Windows tools, PATH's on
// Linux.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "support/http_server.h"  // first: on Windows it brings winsock2.h before windows.h
#include "support/env.h"

namespace tarnwick::testing {

class ServedLists {
 public:
  /// Serves each Game PK's list: `lists` maps "745" to a JSON array of clips.
  void serve(std::map<std::string, std::string> lists) {
    server_.emplace([lists = std::move(lists)](httplib::Server& routes) {
      for (const auto& [game_pk, clips] : lists) {
        routes.Get("/api/" + game_pk + "/clips", [clips](const httplib::Request&, httplib::Response& response) {
          response.set_content(R"({"clips": )" + clips + "}", "application/json");
        });
      }
    });
    api_.set(server_->url());
  }
  /// Serves `clips` (a JSON array) as the list of Game PK 745.
  void serve(std::string clips) { serve(std::map<std::string, std::string>{{"745", std::move(clips)}}); }

 private:
  std::optional<LoopbackHttpServer> server_;
  ScopedEnv api_{"TARNWICK_API_URL", std::nullopt};
  ScopedEnv ffmpeg_{"FFMPEG_PATH", suite_ffmpeg_path("")};
};

}  // namespace tarnwick::testing
