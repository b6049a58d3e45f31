// SPDX-License-Identifier: MIT
// The HTTP server of stormap-web: the page, /map, /stations and /formats over one interface
// that the page and scripts share.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/map_service.hpp"

namespace sm::web {

/// How the server listens and how long it waits for clients.
struct ServerSettings {
  std::string address = "127.0.0.1";
  int port = 8080;  ///< 0: any free port
  /// Connections served at once (one thread each).
  std::size_t connections = 64;
  /// Accepted connections that may wait for a thread; one more is answered 503 at once.
  std::size_t waitingConnections = 64;
  /// Longest wait for one read from or write to a client.
  std::chrono::milliseconds ioTimeout{5000};
  /// Longest time a client may take to send a whole request or to take a whole answer.
  std::chrono::milliseconds clientDeadline{10000};
  /// Longest wait for the next request on a kept-alive connection.
  std::chrono::milliseconds keepAlive{5000};
  /// Most stations one /stations answer lists.
  std::size_t stationLimit = 50;
};

class WebServer {
 public:
  WebServer(MapService& service, ServerSettings settings);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  /// The values of a request's query by name (nullopt for a name it does not hold).
  using QueryValues = std::function<std::optional<std::string>(std::string_view name)>;
  using RouteHandler = std::function<Reply(const QueryValues& query)>;
  /// A further GET route at path, served as /map is. Added before Run.
  void AddRoute(const std::string& path, RouteHandler handler);

  /// Binds the address and port. False and error set when that fails.
  bool Bind(std::string& error);
  /// The port bound (the chosen one for port 0).
  [[nodiscard]] int Port() const noexcept;
  /// The address bound, as a URL writes it ("127.0.0.1", "[::1]").
  [[nodiscard]] std::string Address() const;
  /// Serves until Stop is called (from another thread).
  bool Run();
  /// Stops accepting and ends every connection's reads and writes at once; Run returns once
  /// the connections' threads have ended.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace sm::web
