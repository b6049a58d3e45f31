// SPDX-License-Identifier: MIT
// Connections read and written under their deadline and limits, and the bounded line of
// accepted connections waiting for a thread.
#include "web/connection_guard.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sm::web {

namespace {

using Clock = std::chrono::steady_clock;

// What one read from the socket takes at most: the library reads a request head a byte at a
// time, from this buffer.
constexpr std::size_t kReadBlock = 16 * 1024;
// How long an answer under way may still take to go out once the server stops.
constexpr std::chrono::milliseconds kStopGrace{1000};

thread_local bool t_refusing = false;
thread_local Clock::time_point t_accepted{};

void AddressOf(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
    return;
  }
  ip = host;
  if (address.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

}  // namespace

ClientStream::ClientStream(int socket, const ConnectionLimits& limits, int stopFd, Clock::time_point accepted)
    : m_socket(socket), m_limits(limits), m_stopFd(stopFd), m_since(accepted), m_buffer(kReadBlock) {}

std::chrono::milliseconds ClientStream::Left(std::chrono::milliseconds timeout) const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_since + m_limits.deadline - Clock::now());
  return std::min(timeout, left);
}

bool ClientStream::Wait(short events, std::chrono::milliseconds timeout) const {
  if (m_broken) return false;
  for (;;) {
    std::chrono::milliseconds wait = Left(timeout);
    // Once the server stops, nothing more is read; an answer under way has a moment to go out.
    const bool writing = (events & POLLIN) == 0;
    if (writing && m_stopFd >= 0 && !m_stopSeen) {
      pollfd stop{m_stopFd, POLLIN, 0};
      if (::poll(&stop, 1, 0) > 0) m_stopSeen = Clock::now();
    }
    if (m_stopSeen) {
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(*m_stopSeen + kStopGrace - Clock::now()));
    }
    if (wait.count() <= 0) {
      m_broken = true;
      return false;
    }
    pollfd fds[2] = {{m_socket, events, 0}, {m_stopFd, POLLIN, 0}};
    const int ready = ::poll(fds, m_stopFd >= 0 && !writing ? 2 : 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && !writing && (fds[1].revents & POLLIN) != 0) {
      m_broken = true;  // the server stops
      return false;
    }
    if (ready > 0 && fds[0].revents != 0) return true;
    if (ready == 0 && wait < timeout) {
      m_broken = true;  // the deadline passed
      return false;
    }
    if (ready == 0) return false;
    m_broken = true;
    return false;
  }
}

bool ClientStream::WaitForRequest(std::chrono::milliseconds keepAlive) {
  if (m_broken || m_headTooLarge) return false;
  // A request after an answer has the deadline from the answer's end; the first has it from
  // the connection's acceptance, however long it waited for a thread.
  if (m_phase != Phase::Head) m_since = Clock::now();
  m_phase = Phase::Head;
  m_headBytes = m_headLines = m_lineBytes = m_longestLine = 0;
  if (m_begin < m_end) return true;
  return Wait(POLLIN, keepAlive);
}

void ClientStream::Account(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count && m_phase == Phase::Head; ++i) {
    ++m_headBytes;
    if (bytes[i] == '\n') {
      // The empty line that ends the head (one before the request line is part of it).
      if (m_lineBytes == 0 && m_headLines > 0) {
        m_phase = Phase::Body;
        break;
      }
      ++m_headLines;
      m_lineBytes = 0;
    } else if (bytes[i] != '\r') {
      m_longestLine = std::max(m_longestLine, ++m_lineBytes);
    }
    // The request line and mostHeaders header lines, in longestHead bytes.
    if (m_headBytes > m_limits.longestHead || m_headLines > m_limits.mostHeaders + 1) {
      m_headTooLarge = true;
      return;
    }
  }
}

bool ClientStream::is_readable() const { return m_begin < m_end || Wait(POLLIN, m_limits.ioTimeout); }

bool ClientStream::is_writable() const { return Wait(POLLOUT, m_limits.ioTimeout); }

ssize_t ClientStream::read(char* ptr, std::size_t size) {
  if (m_broken || m_headTooLarge) return -1;
  while (m_begin == m_end) {
    if (!Wait(POLLIN, m_limits.ioTimeout)) return -1;
    const ssize_t n = ::recv(m_socket, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {
      m_broken = true;
      return n;
    }
    m_begin = 0;
    m_end = static_cast<std::size_t>(n);
  }
  const std::size_t taken = std::min(size, m_end - m_begin);
  std::memcpy(ptr, m_buffer.data() + m_begin, taken);
  m_begin += taken;
  Account(ptr, taken);
  if (m_headTooLarge) return -1;
  return static_cast<ssize_t>(taken);
}

ssize_t ClientStream::write(const char* ptr, std::size_t size) {
  if (m_phase != Phase::Answer) {
    m_phase = Phase::Answer;
    m_since = Clock::now();
  }
  for (;;) {
    if (!Wait(POLLOUT, m_limits.ioTimeout)) return -1;
    const ssize_t n = ::send(m_socket, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      m_broken = true;
      return -1;
    }
  }
}

void ClientStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, length, ip, port);
}

void ClientStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, length, ip, port);
}

ConnectionQueue::ConnectionQueue(std::size_t threads, std::size_t waiting) : m_waitingLimit(waiting) {
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) m_threads.emplace_back([this] { Serve(); });
}

ConnectionQueue::~ConnectionQueue() { shutdown(); }

void ConnectionQueue::enqueue(std::function<void()> fn) {
  Waiting waiting{std::move(fn), Clock::now()};
  {
    std::lock_guard lock(m_mutex);
    if (!m_stop && m_waiting.size() < m_waitingLimit) {
      m_waiting.push_back(std::move(waiting));
      m_ready.notify_one();
      return;
    }
  }
  Refuse(waiting);
}

void ConnectionQueue::shutdown() {
  std::deque<Waiting> refused;
  {
    std::lock_guard lock(m_mutex);
    if (m_stop && m_threads.empty()) return;
    m_stop = true;
    refused.swap(m_waiting);
  }
  m_ready.notify_all();
  for (Waiting& waiting : refused) Refuse(waiting);
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
}

void ConnectionQueue::Serve() {
  for (;;) {
    Waiting waiting;
    {
      std::unique_lock lock(m_mutex);
      m_ready.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
      if (m_stop) return;
      waiting = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
    t_accepted = waiting.accepted;
    waiting.serve();
  }
}

void ConnectionQueue::Refuse(Waiting& waiting) {
  t_refusing = true;
  t_accepted = waiting.accepted;
  waiting.serve();
  t_refusing = false;
}

bool ConnectionQueue::Refusing() noexcept { return t_refusing; }

Clock::time_point ConnectionQueue::AcceptedAt() noexcept { return t_accepted; }

}  // namespace sm::web
