// Display numbers are claimed the way X servers claim them: the socket and
// lock file in /tmp tell which numbers are taken. A number lost to a race
// with another server just makes this Xvfb exit, and the next one is tried.
#include "support/xvfb_display.h"

#include <cctype>
#include <csignal>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tarnwick/platform/process.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kFirstDisplay = 90;
constexpr int kLastDisplay = 189;

std::filesystem::path socket_of(int number) {
  return fmt::format("/tmp/.X11-unix/X{}", number);
}

/// Whether a server listens on the display's abstract socket, which Linux
/// keeps apart from the file in /tmp: a server shutting down removes its
/// files before it closes that socket, and a new server on the number then
/// dies on it just after making its own files.
bool abstract_socket_taken(int number) {
  std::ifstream sockets("/proc/net/unix");
  const std::string name = fmt::format("@/tmp/.X11-unix/X{}", number);
  for (std::string line; std::getline(sockets, line);) {
    if (line.ends_with(" " + name)) return true;
  }
  return false;
}

bool taken(int number) {
  std::error_code error;
  return std::filesystem::exists(socket_of(number), error) ||
         std::filesystem::exists(fmt::format("/tmp/.X{}-lock", number), error) || abstract_socket_taken(number);
}

/// A client can open the display: what the tests' programs will do first.
/// The server runs with -noreset: without it, every client that leaves last
/// (this one, a screenshot) has the server start over, keymap and all, just
/// as the next program may be opening the display.
bool opens(const std::string& name) {
  auto dumped = run_captured("xwd", {"-display", name, "-root", "-silent"});
  return dumped && dumped->status.success();
}

/// The pid written in the display's lock file; -1 when it cannot be read.
pid_t lock_owner(int number) {
  std::ifstream lock(fmt::format("/tmp/.X{}-lock", number));
  pid_t pid = -1;
  lock >> pid;
  return lock ? pid : -1;
}

/// Reads a binary PPM (P6, maxval 255) as ImageMagick writes it.
Screenshot parse_ppm(const std::string& data) {
  std::size_t at = 0;
  auto token = [&]() {
    while (at < data.size()) {
      if (data[at] == '#') {
        while (at < data.size() && data[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
        ++at;
      } else {
        break;
      }
    }
    const std::size_t start = at;
    while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) ++at;
    return data.substr(start, at - start);
  };
  if (token() != "P6") return {};
  Screenshot shot;
  shot.width = std::stoi(token());
  shot.height = std::stoi(token());
  if (token() != "255") return {};
  ++at;  // the single whitespace byte before the pixels
  const std::size_t bytes = static_cast<std::size_t>(shot.width) * shot.height * 3;
  if (data.size() < at + bytes) return {};
  shot.rgb = data.substr(at, bytes);
  return shot;
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  for (int number = kFirstDisplay; number <= kLastDisplay; ++number) {
    if (taken(number)) continue;
    const std::string name = fmt::format(":{}", number);
    auto server = std::make_unique<BackgroundProcess>(
        "Xvfb", std::vector<std::string>{name, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (server->running() && !std::filesystem::exists(socket_of(number)) &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(20ms);
    }
    // The socket may be another server's that won the number a moment before
    // this one found the lock and gave up: the lock names the winner's pid.
    if (server->running() && std::filesystem::exists(socket_of(number)) && lock_owner(number) == server->pid() &&
        opens(name) && server->running()) {
      server_ = std::move(server);
      name_ = name;
      return;
    }
    if (server->running()) {
      server->send_signal(SIGTERM);
      server->wait_for(10s);
    }
  }
  ADD_FAILURE() << "no Xvfb display could be started";
}

XvfbDisplay::~XvfbDisplay() {
  if (server_) {
    server_->send_signal(SIGTERM);
    server_->wait_for(10s);
  }
}

Screenshot take_screenshot(const std::string& display) {
  auto captured = run_captured("import", {"-display", display, "-window", "root", "-depth", "8", "ppm:-"});
  if (!captured || !captured->status.success()) return {};
  return parse_ppm(captured->out);
}

bool save_screenshot_png(const std::string& display, const std::filesystem::path& file) {
  auto captured = run_captured("import", {"-display", display, "-window", "root", "png:" + file.string()});
  return captured && captured->status.success();
}

}  // namespace tarnwick::testing
