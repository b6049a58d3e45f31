// SPDX-License-Identifier: MIT
// What a client may take of the server, given to the HTTP library rather than policed from
// the side: each connection is read and written through a stream that holds it to a deadline
// for its request and for taking its answer, to a bounded request head, and to the server's
// stop; the accepted connections wait for a thread in a bounded queue, and one that finds the
// queue full is answered 503 at once.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sm::web {

/// The limits a connection is held to.
struct ConnectionLimits {
  /// Longest wait for one read from or write to the client.
  std::chrono::milliseconds ioTimeout{5000};
  /// Longest time the client may take to send a whole request (from its connection, or from
  /// the end of the previous answer), or to take a whole answer.
  std::chrono::milliseconds deadline{10000};
  /// Bytes of a request's line and headers together, and the number of header lines.
  std::size_t longestHead = 16 * 1024;
  std::size_t mostHeaders = 100;
};

/// The stream of one accepted connection. Its read buffer lasts as long as the connection,
/// so that requests sent one after the other in one write (pipelined) are all read and
/// answered in order. A read or write past the deadline, a request head beyond its limits,
/// or the server's stop (stopFd becomes readable) makes reads and writes fail from then on;
/// an answer under way at the stop has a second more to go out.
class ClientStream final : public httplib::Stream {
 public:
  /// accepted: when the connection was accepted (the first request's deadline runs from then).
  ClientStream(int socket, const ConnectionLimits& limits, int stopFd, std::chrono::steady_clock::time_point accepted);

  /// Waits up to keepAlive for the next request to begin (at once when it has been read
  /// already); false when none came, the connection ended or the server stops.
  bool WaitForRequest(std::chrono::milliseconds keepAlive);
  /// True once a request head went beyond the limits (answered 431, then the connection ends).
  [[nodiscard]] bool HeadTooLarge() const noexcept { return m_headTooLarge; }
  /// The longest line of the request head read so far, its line end aside.
  [[nodiscard]] std::size_t LongestHeadLine() const noexcept { return m_longestLine; }
  /// The connection ends after the answer being made (the request could not be read whole,
  /// so what follows it cannot be told apart).
  void CloseAfterAnswer() noexcept { m_closeAfterAnswer = true; }
  [[nodiscard]] bool ClosingAfterAnswer() const noexcept { return m_closeAfterAnswer; }
  /// True once anything was written to the client since the request began.
  [[nodiscard]] bool Answered() const noexcept { return m_phase == Phase::Answer; }
  /// True once a read or write failed: the connection ends after this request.
  [[nodiscard]] bool Broken() const noexcept { return m_broken; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return m_socket; }

 private:
  enum class Phase { Head, Body, Answer };
  /// Waits until the socket is ready for events or the wait ends (the shorter of the read or
  /// write timeout and what is left of the deadline): true when it is ready.
  bool Wait(short events, std::chrono::milliseconds timeout) const;
  std::chrono::milliseconds Left(std::chrono::milliseconds timeout) const;
  void Account(const char* bytes, std::size_t count);

  int m_socket;
  ConnectionLimits m_limits;
  int m_stopFd;
  std::chrono::steady_clock::time_point m_since;  // start of the client's part now running
  Phase m_phase = Phase::Head;
  std::size_t m_headBytes = 0;
  std::size_t m_headLines = 0;
  std::size_t m_lineBytes = 0;  // bytes of the head line being read, its line feed aside
  std::size_t m_longestLine = 0;
  bool m_closeAfterAnswer = false;
  bool m_headTooLarge = false;
  mutable bool m_broken = false;
  mutable std::optional<std::chrono::steady_clock::time_point> m_stopSeen;  // when a write found the server stopping
  std::vector<char> m_buffer;
  std::size_t m_begin = 0, m_end = 0;  // the bytes read and not yet taken
};

/// The library's task queue: threads that each serve one connection at a time, and a bounded
/// line of accepted connections waiting for one. A connection that finds the line full is
/// refused at once, on the thread that accepted it (Refusing tells the connection's handler so).
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  ConnectionQueue(std::size_t threads, std::size_t waiting);
  ~ConnectionQueue() override;
  ConnectionQueue(const ConnectionQueue&) = delete;
  ConnectionQueue& operator=(const ConnectionQueue&) = delete;

  void enqueue(std::function<void()> fn) override;
  /// Ends the threads once the connections they serve have ended; those still waiting are
  /// refused.
  void shutdown() override;

  /// On a connection's handler: true when it is to be refused (the line was full), and when it
  /// was accepted.
  [[nodiscard]] static bool Refusing() noexcept;
  [[nodiscard]] static std::chrono::steady_clock::time_point AcceptedAt() noexcept;

 private:
  struct Waiting {
    std::function<void()> serve;
    std::chrono::steady_clock::time_point accepted;
  };
  void Serve();
  static void Refuse(Waiting& waiting);

  std::size_t m_waitingLimit;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<Waiting> m_waiting;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

}  // namespace sm::web
