// SPDX-License-Identifier: MIT
// Child processes through fork and exec, watched with poll on their pipes and a pidfd.
#include "web/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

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

// What the child does between fork and exec: system calls only, as another thread of this
// process may have held a lock of the C library at the fork that the child would wait for
// forever. Its process group of its own lets the time limit end whatever it starts too;
// signals are as a freshly started program expects them, whatever this server blocks or
// ignores. A failure is told through report (close-on-exec: it closes without a word when the
// program starts).
[[noreturn]] void ReportAndExit(int report) {
  const int code = errno;
  (void)!::write(report, &code, sizeof code);
  ::_exit(127);
}

[[noreturn]] void BecomeChild(const char* program, char* const* argv, char* const* envp, const char* cwd, int outFd,
                              int errFd, int report, rlim_t memoryLimit) {
  const auto fail = [report] { ReportAndExit(report); };
  ::setpgid(0, 0);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) (void)::sigaction(signal, &defaults, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0) {
    fail();
  }
  // Connections of other requests and the listening socket stay with the server.
  ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
  ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  if (::chdir(cwd) != 0) fail();
  if (memoryLimit > 0) {
    const rlimit limit{memoryLimit, memoryLimit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) fail();
  }
  ::execve(program, argv, envp);
  ReportAndExit(report);
}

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

// The process groups of the children running now.
struct RunningChildren {
  std::mutex mutex;
  std::set<pid_t> groups;
};

RunningChildren& Running() {
  static RunningChildren running;
  return running;
}

// Holds a child's group in the list from its start until it is reaped.
class RunningChild {
 public:
  explicit RunningChild(pid_t pid) : m_pid(pid) {
    const std::lock_guard lock(Running().mutex);
    Running().groups.insert(pid);
  }
  ~RunningChild() { Release(); }
  /// Before the child is reaped.
  void Release() {
    const std::lock_guard lock(Running().mutex);
    Running().groups.erase(m_pid);
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

 private:
  pid_t m_pid;
};

// True once fd (when there is one) is readable: the caller cancels.
bool Cancelled(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

void RecordStatus(int status, ChildResult& result) {
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

void KillRunningChildren() noexcept {
  // Not reaped before they are off the list: no group id here is another process's yet.
  const std::lock_guard lock(Running().mutex);
  for (const pid_t group : Running().groups) ::kill(-group, SIGKILL);
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     const std::filesystem::path& workingDirectory, const ChildLimits& limits) {
  if (argv.empty()) {
    ChildResult result;
    result.startError = "no program given";
    return result;
  }
  return RunChild(argv[0], argv, environment, workingDirectory, limits);
}

ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, const std::filesystem::path& workingDirectory,
                     const ChildLimits& limits) {
  ChildResult result;
  if (argv.empty()) {
    result.startError = "no program given";
    return result;
  }
  Pipe out, err, report;
  if (!MakePipe(out) || !MakePipe(err) || !MakePipe(report)) {
    result.startError = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  // Everything the child needs is made before the fork: it allocates nothing.
  std::vector<char*> args = CStrings(argv);
  std::vector<char*> env = CStrings(environment);
  const std::string programPath = program.string();
  const std::string cwd = workingDirectory.string();
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    BecomeChild(programPath.c_str(), args.data(), env.data(), cwd.c_str(), out.write.Get(), err.write.Get(),
                report.write.Get(), static_cast<rlim_t>(limits.memoryLimitBytes));
  }
  out.write.Close();
  err.write.Close();
  report.write.Close();
  if (pid < 0) {
    result.startError = programPath + ": fork: " + std::strerror(errno);
    return result;
  }
  int code = 0;
  ssize_t told = 0;
  do {
    told = ::read(report.read.Get(), &code, sizeof code);
  } while (told < 0 && errno == EINTR);
  if (told == static_cast<ssize_t>(sizeof code)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.startError = programPath + ": " + std::strerror(code);
    return result;
  }
  result.started = true;
  RunningChild running(pid);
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
    if (!ended && !result.cancelled && Cancelled(limits.cancelFd)) {
      result.cancelled = true;
      ::kill(-pid, SIGKILL);
    }
    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    if (outOpen) fds[count++] = {out.read.Get(), POLLIN, 0};
    if (errOpen) fds[count++] = {err.read.Get(), POLLIN, 0};
    if (!ended && pidfd.Get() >= 0) fds[count++] = {pidfd.Get(), POLLIN, 0};
    if (!ended && !result.cancelled && limits.cancelFd >= 0) fds[count++] = {limits.cancelFd, POLLIN, 0};
    int wait = 10;
    if (!result.timedOut && !result.cancelled && !ended) {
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
    if (!result.cancelled && Cancelled(limits.cancelFd)) {
      result.cancelled = true;
      ::kill(-pid, SIGKILL);
    }
    pollfd p{pidfd.Get(), POLLIN, 0};
    ::poll(&p, pidfd.Get() >= 0 ? 1 : 0, 5);
  }
  ::kill(-pid, SIGKILL);
  running.Release();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RecordStatus(status, result);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return result;
}

}  // namespace sm::web
