// tarnwick_service: a local stand-in of the clip-data service. It answers
// GET /api/{game_pk}/clips with the file {folder}/{game_pk}.json, so the
// programs can be tried and tested without the real service.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <chrono>
#include <thread>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <httplib.h>

namespace {

constexpr const char* kHost = "127.0.0.1";

struct Options {
  std::filesystem::path folder;
  std::uint16_t port = 0;
};

void setup_options(CLI::App& app, Options& options) {
  app.add_option("folder", options.folder, "Folder holding one {game_pk}.json file per game")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("-p,--port", options.port, "Port to listen on; 0 picks a free one")
      ->capture_default_str();
}

void serve_clips(httplib::Server& server, const std::filesystem::path& folder) {
  // Digits only: the Game PK becomes a file name and must never reach outside the folder.
  server.Get(R"(/api/([0-9]+)/clips)", [folder](const httplib::Request& request, httplib::Response& response) {
    const std::filesystem::path file = folder / (request.matches[1].str() + ".json");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      response.status = 404;
      return;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in) {
      response.status = 500;
      return;
    }
    response.set_content(content.str(), "application/json");
  });
}

int run(const Options& options) {
  // A shell starts background jobs with SIGINT ignored, and an ignored signal
  // never reaches sigwait: take the default back first. Then block the stop
  // signals in every thread (the server's threads inherit the mask) so that
  // this thread alone receives them through sigwait.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::Server server;
  serve_clips(server, options.folder);
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(kHost);
  } else if (!server.bind_to_port(kHost, port)) {
    port = -1;
  }
  if (port <= 0) {
    fmt::print(stderr, "cannot listen on {}:{}\n", kHost, options.port);
    return 1;
  }

  std::thread listener([&server] { server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs; waiting here means a stop
  // right after the address is printed still ends the loop.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Scripts read this first line to learn where to send their requests.
  fmt::print("http://{}:{}\n", kHost, port);
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  server.stop();
  listener.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Local stand-in of the clip-data service"};
  Options options;
  setup_options(app, options);
  CLI11_PARSE(app, argc, argv);
  return run(options);
}
