// A cpp-httplib server on 127.0.0.1 in its own thread, for tests that need a
// clip-data service answering exactly as they say.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace tarnwick::testing {

class LoopbackHttpServer {
 public:
  /// Installs the routes, binds a free port and starts serving.
  explicit LoopbackHttpServer(const std::function<void(httplib::Server&)>& routes);
  /// Stops serving and joins the server's thread.
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  /// "http://127.0.0.1:{port}".
  std::string url() const;
  int port() const { return port_; }
  /// Requests received so far, whatever their path.
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread listener_;
};

}  // namespace tarnwick::testing
