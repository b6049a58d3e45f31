// SPDX-License-Identifier: MIT
// Finding the server's connections among this process's sockets, and ending those whose
// client takes too long.
#include "web/connection_guard.hpp"

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace sm::web {

namespace {

using Clock = std::chrono::steady_clock;

// How often the sockets are looked at: a slow client is ended at most this much late.
constexpr std::chrono::milliseconds kScanInterval{200};

std::optional<int> PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return std::nullopt;
}

// The client of an accepted connection of port on fd, or nothing for any other descriptor.
std::optional<std::string> ClientOf(int fd, int port) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  sockaddr_storage local{}, peer{};
  socklen_t localLength = sizeof local, peerLength = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return std::nullopt;
  if (PortOf(local) != port) return std::nullopt;
  // The listening socket has no peer.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return std::nullopt;
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), peerLength, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
    return std::nullopt;
  }
  const std::optional<int> peerPort = PortOf(peer);
  if (!peerPort) return std::nullopt;
  return ConnectionGuard::PeerName(host, *peerPort);
}

std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && fd != own) fds.push_back(static_cast<int>(fd));
  }
  ::closedir(dir);
  return fds;
}

}  // namespace

ConnectionGuard::ConnectionGuard(int port, std::chrono::milliseconds deadline)
    : m_port(port), m_deadline(deadline), m_thread([this] { Watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

std::string ConnectionGuard::PeerName(const std::string& address, int port) { return address + "|" + std::to_string(port); }

void ConnectionGuard::SetPhase(const std::string& peer, Phase phase) {
  std::lock_guard lock(m_mutex);
  Connection& c = m_connections[peer];
  c.phase = phase;
  c.since = Clock::now();
}

void ConnectionGuard::RequestRead(const std::string& peer) { SetPhase(peer, Phase::Handler); }
void ConnectionGuard::AnswerReady(const std::string& peer) { SetPhase(peer, Phase::Client); }
void ConnectionGuard::AnswerSent(const std::string& peer) { SetPhase(peer, Phase::Client); }

std::size_t ConnectionGuard::Ended() const {
  std::lock_guard lock(m_mutex);
  return m_ended;
}

void ConnectionGuard::Watch() {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    lock.unlock();
    Scan();
    lock.lock();
    m_wake.wait_for(lock, kScanInterval, [this] { return m_stop; });
  }
}

void ConnectionGuard::Scan() {
  const Clock::time_point now = Clock::now();
  std::vector<std::pair<int, std::string>> late;
  std::vector<std::pair<int, std::string>> open;
  for (int fd : OpenDescriptors()) {
    if (auto client = ClientOf(fd, m_port)) open.emplace_back(fd, std::move(*client));
  }
  {
    std::lock_guard lock(m_mutex);
    for (auto& [peer, c] : m_connections) c.seen = false;
    for (const auto& [fd, peer] : open) {
      auto [it, added] = m_connections.try_emplace(peer);
      Connection& c = it->second;
      if (added) c.since = now;  // first seen: the client is sending its request
      c.seen = true;
      if (c.phase == Phase::Client && now - c.since > m_deadline) late.emplace_back(fd, peer);
    }
    // Connections that are gone are forgotten (their handler, if any, has ended too).
    std::erase_if(m_connections, [](const auto& entry) { return !entry.second.seen && entry.second.phase == Phase::Client; });
  }
  for (const auto& [fd, peer] : late) {
    // The descriptor may have been closed and reused since it was looked at: only the same
    // client's connection is ended.
    if (ClientOf(fd, m_port) != peer) continue;
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(m_mutex);
    ++m_ended;
    m_connections.erase(peer);
  }
}

}  // namespace sm::web
