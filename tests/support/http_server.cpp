#include "support/http_server.h"

#include <chrono>
#include <stdexcept>

namespace tarnwick::testing {

LoopbackHttpServer::LoopbackHttpServer(const std::function<void(httplib::Server&)>& routes) {
  server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  routes(server_);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  // Bound from here on: early connections wait in the backlog.
  listener_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so a quick teardown must wait for it.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer() {
  server_.stop();
  listener_.join();
}

std::string LoopbackHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace tarnwick::testing
