// SPDX-License-Identifier: MIT
// A deadline for each client's part of a connection: sending its request, and taking the
// answer. The HTTP library bounds each single read and write; a client that trickles a byte
// now and then would still hold a connection thread for hours. This guard ends such
// connections, so that slow clients cannot use up the server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace sm::web {

class ConnectionGuard {
 public:
  /// port: the server's port, whose accepted connections are watched; deadline: how long a
  /// client may take to send a request (from its connection or its previous answer) or to
  /// take an answer.
  ConnectionGuard(int port, std::chrono::milliseconds deadline);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  /// Names a connection by its client's address and port, as the server sees them.
  [[nodiscard]] static std::string PeerName(const std::string& address, int port);

  /// A request of peer has been read: its handler runs, and the run has limits of its own.
  void RequestRead(const std::string& peer);
  /// The handler is done; the answer goes out now, within the deadline.
  void AnswerReady(const std::string& peer);
  /// The answer is out; the next request of the connection must come within the deadline.
  void AnswerSent(const std::string& peer);

  /// How many connections have been ended so far.
  [[nodiscard]] std::size_t Ended() const;

 private:
  enum class Phase { Client, Handler };
  struct Connection {
    Phase phase = Phase::Client;
    std::chrono::steady_clock::time_point since;
    bool seen = false;
  };
  void Watch();
  void Scan();
  void SetPhase(const std::string& peer, Phase phase);

  int m_port;
  std::chrono::milliseconds m_deadline;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::map<std::string, Connection> m_connections;
  std::size_t m_ended = 0;
  std::thread m_thread;
};

}  // namespace sm::web
