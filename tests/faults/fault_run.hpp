// SPDX-License-Identifier: MIT
// Running a program under a fault: a disk that fills up, a kill at a chosen moment.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace sm::test {

/// The fault a program runs under.
struct Fault {
  /// Largest size in bytes any file may grow to (RLIMIT_FSIZE), or -1 for no limit. The
  /// program sees a write past it fail with EFBIG, as on a disk that is full.
  long fileSizeLimit = -1;
  /// Seconds after the start at which the program is killed with SIGKILL, or -1.
  double killAfterSeconds = -1;
  /// Seconds the program may run; one still running then is killed with SIGKILL and counts
  /// as hung. -1: no limit.
  double timeoutSeconds = -1;
  /// Largest address space in bytes (RLIMIT_AS), or -1 for no limit: an allocation past it
  /// fails as it does when memory runs out.
  long memoryLimitBytes = -1;
};

/// What a run under a fault gave, besides its status and output.
struct FaultRunResult : RunResult {
  bool timedOut = false;  ///< killed at the timeout
  double seconds = 0;     ///< wall-clock time of the run
  long peakKb = 0;        ///< largest resident memory of the program, in KiB
};

/// True in a build whose address sanitizer reserves terabytes of address space, where no
/// address space limit can hold.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

/// In a child just forked: standard input from /dev/null, output and error to the given
/// descriptors, no display, the working directory cwd.
inline void EnterChild(int outFd, int errFd, const std::filesystem::path& cwd) {
  const int nullFd = ::open("/dev/null", O_RDONLY);
  ::dup2(nullFd, 0);
  ::dup2(outFd, 1);
  ::dup2(errFd, 2);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  if (::chdir(cwd.c_str()) != 0) ::_exit(126);
}

/// In a child: becomes exe with args, or exits 127.
[[noreturn]] inline void ExecProgram(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());
  ::_exit(127);
}

/// A font configuration for a program under a fault, written into dir: the system's fonts and
/// caches as they are, with a cache directory of its own put first. Fontconfig writes the cache
/// of a font directory it could not read into the first cache directory it may write, and a run
/// whose memory runs out while it loads the fonts reads none of them: as root, the system's
/// cache would then list no fonts for every program after it, until it is rebuilt.
inline std::filesystem::path PrivateFontCacheConfig(const std::filesystem::path& dir) {
  const std::filesystem::path config = dir / ".fonts.conf";
  WriteFile(config,
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
            "  <cachedir>" + (dir / ".fontconfig").string() + "</cachedir>\n"
            "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n");
  return config;
}

/// Runs exe with args headless in cwd under the fault. Standard output and error go to files
/// in outputDir (outside the limit's reach only in that they stay small).
inline FaultRunResult RunUnderFault(const std::string& exe, const std::vector<std::string>& args,
                                    const std::filesystem::path& cwd, const std::filesystem::path& outputDir,
                                    const Fault& fault) {
  FaultRunResult result;
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path outPath = outputDir / "run.out";
  const std::filesystem::path errPath = outputDir / "run.err";
  const int outFd = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errFd = ::open(errPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string fontConfig = PrivateFontCacheConfig(outputDir).string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    EnterChild(outFd, errFd, cwd);
    ::setenv("FONTCONFIG_FILE", fontConfig.c_str(), 1);
    if (fault.fileSizeLimit >= 0) {
      // A full disk fails the write; it does not kill the writer.
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(fault.fileSizeLimit), static_cast<rlim_t>(fault.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (fault.memoryLimitBytes >= 0 && !kAddressSanitizer) {
      const rlimit limit{static_cast<rlim_t>(fault.memoryLimitBytes), static_cast<rlim_t>(fault.memoryLimitBytes)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    ExecProgram(exe, args);
  }
  ::close(outFd);
  ::close(errFd);
  if (fault.killAfterSeconds >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(fault.killAfterSeconds));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  rusage usage{};
  if (fault.timeoutSeconds >= 0) {
    const auto deadline = start + std::chrono::duration<double>(fault.timeoutSeconds);
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        result.timedOut = true;
        ::wait4(pid, &status, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    ::wait4(pid, &status, 0, &usage);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peakKb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

/// A program started and not yet waited for.
struct StartedProgram {
  pid_t pid = -1;
  std::filesystem::path outPath;
  std::filesystem::path errPath;
};

/// Starts exe with args in cwd, without waiting; standard output and error go to
/// outputDir/<tag>.out and .err.
inline StartedProgram StartProgram(const std::string& exe, const std::vector<std::string>& args,
                                   const std::filesystem::path& cwd, const std::filesystem::path& outputDir,
                                   const std::string& tag) {
  StartedProgram started;
  started.outPath = outputDir / (tag + ".out");
  started.errPath = outputDir / (tag + ".err");
  const int outFd = ::open(started.outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errFd = ::open(started.errPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  started.pid = ::fork();
  if (started.pid == 0) {
    EnterChild(outFd, errFd, cwd);
    ExecProgram(exe, args);
  }
  ::close(outFd);
  ::close(errFd);
  return started;
}

/// Waits for a started program; killAfterSeconds >= 0 kills it with SIGKILL that long
/// after this call first.
inline RunResult WaitProgram(const StartedProgram& started, double killAfterSeconds = -1) {
  if (killAfterSeconds >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(killAfterSeconds));
    ::kill(started.pid, SIGKILL);
  }
  RunResult result;
  int status = 0;
  ::waitpid(started.pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  result.out = ReadFile(started.outPath);
  result.err = ReadFile(started.errPath);
  return result;
}

/// True while a started program has not ended (it is not waited for here).
inline bool StillRunning(const StartedProgram& started) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

/// Whether a started program has written text to its standard error within the deadline (or
/// has ended first); looked at again every few milliseconds.
inline bool WaitForErrorText(const StartedProgram& started, const std::string& text,
                             std::chrono::seconds deadline = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    if (ReadFile(started.errPath).find(text) != std::string::npos) return true;
    if (!StillRunning(started) || std::chrono::steady_clock::now() >= until) {
      return ReadFile(started.errPath).find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

/// Makes a file or directory unwritable for the program, in a way that also holds for root
/// (which ignores permission bits): the immutable attribute when running as root, else the
/// write bits removed. Undone when the object goes, so the temporary directory can be removed.
class WriteProtection {
 public:
  explicit WriteProtection(std::filesystem::path path) : m_path(std::move(path)) {
    if (::geteuid() == 0) {
      const std::string command = "chattr +i '" + m_path.string() + "' 2>/dev/null";
      m_immutable = std::system(command.c_str()) == 0;
      m_active = m_immutable;
    } else {
      struct stat info {};
      if (::stat(m_path.c_str(), &info) == 0) {
        m_mode = info.st_mode & 07777;
        m_active = ::chmod(m_path.c_str(), m_mode & ~static_cast<mode_t>(0222)) == 0;
      }
    }
  }
  ~WriteProtection() {
    if (!m_active) return;
    if (m_immutable) {
      const std::string command = "chattr -i '" + m_path.string() + "' 2>/dev/null";
      (void)std::system(command.c_str());
    } else {
      ::chmod(m_path.c_str(), m_mode);
    }
  }
  WriteProtection(const WriteProtection&) = delete;
  WriteProtection& operator=(const WriteProtection&) = delete;

  /// False when the protection could not be set (root without the immutable attribute).
  [[nodiscard]] bool Active() const noexcept { return m_active; }

 private:
  std::filesystem::path m_path;
  mode_t m_mode = 0;
  bool m_immutable = false;
  bool m_active = false;
};

}  // namespace sm::test
