// SPDX-License-Identifier: MIT
// Child processes through posix_spawn, watched with poll on their pipes and a pidfd.
#include "web/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace sm::web {

namespace {

using Clock = std::chrono::steady_clock;

// A file descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = other.m_fd;
      other.m_fd = -1;
    }
    return *this;
  }
  [[nodiscard]] int Get() const noexcept { return m_fd; }
  void Close() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

bool MakePipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read = Fd(fds[0]);
  p.write = Fd(fds[1]);
  return true;
}

// The spawn's attributes and file actions, destroyed with the object.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
};

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Appends what can be read from fd now to text (up to limit, the rest dropped). False at the
// end of the pipe or on an error other than "try again".
bool Drain(int fd, std::string& text, bool& truncated, std::size_t limit) {
  std::array<char, 16384> buffer{};
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  const std::size_t room = limit > text.size() ? limit - text.size() : 0;
  const std::size_t keep = std::min(room, static_cast<std::size_t>(n));
  text.append(buffer.data(), keep);
  if (keep < static_cast<std::size_t>(n)) truncated = true;
  return true;
}

void RecordStatus(int status, ChildResult& result) {
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     const std::filesystem::path& workingDirectory, const ChildLimits& limits) {
  ChildResult result;
  if (argv.empty()) {
    result.startError = "no program given";
    return result;
  }
  Pipe out, err;
  if (!MakePipe(out) || !MakePipe(err)) {
    result.startError = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  SpawnSetup setup;
  // Its own process group, so that the time limit ends whatever it started too; signals as
  // a freshly started program expects them, whatever this server blocks or ignores.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setpgroup(&setup.attr, 0);
  ::posix_spawnattr_setsigmask(&setup.attr, &none);
  ::posix_spawnattr_setsigdefault(&setup.attr, &all);
  ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions, out.write.Get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&setup.actions, err.write.Get(), STDERR_FILENO);
  // Connections of other requests and the listening socket stay with the server.
  ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  ::posix_spawn_file_actions_addchdir_np(&setup.actions, workingDirectory.c_str());

  std::vector<char*> args = CStrings(argv);
  std::vector<char*> env = CStrings(environment);
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.data(), env.data());
  out.write.Close();
  err.write.Close();
  if (spawned != 0) {
    result.startError = argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  result.started = true;
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  const Clock::time_point deadline = start + limits.timeLimit;
  bool outOpen = true, errOpen = true, ended = false;
  // The child is reaped only at the very end: until then its pid, and so its process group's
  // id, cannot be given to another process, and killing the group hits only what it started.
  auto hasEnded = [&] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  };
  while (outOpen || errOpen) {
    if (!ended && hasEnded()) {
      ended = true;
      ::kill(-pid, SIGKILL);  // anything it left running would keep the pipes open
    }
    const auto now = Clock::now();
    if (now >= deadline && !result.timedOut && !ended) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
    }
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    if (outOpen) fds[count++] = {out.read.Get(), POLLIN, 0};
    if (errOpen) fds[count++] = {err.read.Get(), POLLIN, 0};
    if (!ended && pidfd.Get() >= 0) fds[count++] = {pidfd.Get(), POLLIN, 0};
    int wait = 10;
    if (!result.timedOut && !ended) {
      wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
      // Without a pidfd the child's end is looked for every few milliseconds.
      if (pidfd.Get() < 0) wait = std::min(wait, 5);
    }
    if (::poll(fds.data(), count, std::max(wait, 0)) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out.read.Get()) outOpen = Drain(fds[i].fd, result.out, result.outTruncated, limits.outputLimitBytes);
      if (fds[i].fd == err.read.Get()) errOpen = Drain(fds[i].fd, result.err, result.errTruncated, limits.outputLimitBytes);
    }
  }
  // Pipes closed, yet the child may still run (it closed them itself): the time limit holds.
  while (!hasEnded()) {
    if (Clock::now() >= deadline && !result.timedOut) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
    }
    pollfd p{pidfd.Get(), POLLIN, 0};
    ::poll(&p, pidfd.Get() >= 0 ? 1 : 0, 5);
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RecordStatus(status, result);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return result;
}

}  // namespace sm::web
