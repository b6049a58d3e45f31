// SPDX-License-Identifier: MIT
// Tests in real windows: a private X server (Xvfb), background programs and bounded waits.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace sm::test {

/// Full path of a program on PATH, or empty when there is none.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}


/// A program running in the background. It is ended (SIGTERM, then SIGKILL) and reaped
/// when the object goes, so no test leaves a process behind.
class BackgroundProcess {
 public:
  /// Starts argv[0] (a full path) in cwd with the environment; standard input from
  /// /dev/null, standard output and error to outputFile (or /dev/null when empty).
  /// keepFd, when not -1, stays open in the child (for Xvfb's -displayfd).
  BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                    const std::vector<std::string>& environment, const std::filesystem::path& outputFile = {},
                    int keepFd = -1) {
    std::vector<std::string> env = environment;
    m_pid = ::fork();
    if (m_pid == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = outputFile.empty() ? ::open("/dev/null", O_WRONLY)
                                         : ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd) ::close(fd);
      }
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      std::vector<char*> envp;
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
  }
  ~BackgroundProcess() { Stop(); }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  [[nodiscard]] bool Started() const noexcept { return m_pid > 0; }

  /// Processor seconds (user and system) the running process has used so far, from
  /// /proc/PID/stat; -1 when it cannot be read.
  [[nodiscard]] double CpuSeconds() const {
    const std::string stat = ReadFile("/proc/" + std::to_string(m_pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // After the name: state, then fields 4 to 13; utime and stime are fields 14 and 15.
    std::size_t at = close + 2;
    for (int field = 3; field < 14 && at != std::string::npos; ++field) {
      at = stat.find(' ', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    const double user = std::strtod(stat.c_str() + at, &end);
    const double system = std::strtod(end, nullptr);
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  /// Waits up to the given seconds for the process to end. Its exit status (128 + signal
  /// when killed), or nullopt while it still runs.
  std::optional<int> WaitForExit(double seconds) {
    if (m_status) return m_status;
    if (m_pid <= 0) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
      if (done == m_pid) {
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
      }
      if (done < 0 || std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  /// Ends the process if it still runs: SIGTERM, up to 2 seconds, then SIGKILL.
  void Stop() {
    if (m_pid <= 0 || m_status) return;
    ::kill(m_pid, SIGTERM);
    if (!WaitForExit(2.0)) {
      ::kill(m_pid, SIGKILL);
      WaitForExit(5.0);
    }
  }

 private:
  pid_t m_pid = -1;
  std::optional<int> m_status;
};

/// A private Xvfb server on a display number it chooses itself (-displayfd), so tests that
/// run in parallel never meet. Stopped when the object goes.
class XvfbDisplay {
 public:
  explicit XvfbDisplay(const std::string& geometry = "1280x1024x24") {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) {
      m_reason = "Xvfb is not installed";
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      m_reason = "no pipe for Xvfb";
      return;
    }
    // -noreset: by default the server resets itself whenever its last client leaves, and a
    // program that connects during the reset is turned away (on a loaded machine the reset
    // takes long enough for the next program of a test to meet it). -r: no auto-repeat, so a
    // key typed by a tool that is slow to send its release is still typed once.
    m_server = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", geometry, "-nolisten",
                                 "tcp", "-noreset", "-r"},
        std::filesystem::temp_directory_path(), EnvironmentWith({}), std::filesystem::path{}, fds[1]);
    ::close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[32];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      m_reason = "Xvfb did not start within 60 seconds";
      m_server.reset();
      return;
    }
    m_name = ":" + number.substr(0, number.find('\n'));
  }

  [[nodiscard]] bool Ok() const noexcept { return !m_name.empty(); }
  [[nodiscard]] const std::string& Reason() const noexcept { return m_reason; }
  /// The display name, ":N".
  [[nodiscard]] const std::string& Name() const noexcept { return m_name; }
  /// The environment entry that points a program at this display.
  [[nodiscard]] std::string EnvironmentEntry() const { return "DISPLAY=" + m_name; }

 private:
  std::unique_ptr<BackgroundProcess> m_server;
  std::string m_name;
  std::string m_reason;
};

/// The tools the window tests need that are missing ("Xvfb, import"), or empty.
inline std::string MissingWindowTools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "xdotool", "import", "timeout"}) {
    if (FindOnPath(tool).empty()) missing += (missing.empty() ? "" : ", ") + std::string(tool);
  }
  return missing;
}

/// Runs an X tool (xdotool, import) on the display, ended after 20 seconds at the latest.
inline RunResult RunXTool(const XvfbDisplay& display, const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"20", FindOnPath(tool)};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(FindOnPath("timeout"), all, std::filesystem::temp_directory_path(), {display.EnvironmentEntry()});
}

/// The id of the first visible window whose name matches the pattern (xdotool search),
/// waiting up to the given seconds for it to appear; empty when none does.
inline std::string FindWindow(const XvfbDisplay& display, const std::string& pattern, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const RunResult found = RunXTool(display, "xdotool", {"search", "--onlyvisible", "--name", pattern});
    if (found.exitCode == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
    if (std::chrono::steady_clock::now() >= end) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

/// A screenshot: 8-bit RGB, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  /// Red, green and blue of a pixel packed as 0xRRGGBB; -1 outside the picture.
  [[nodiscard]] long At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return (static_cast<long>(rgb[i]) << 16) | (static_cast<long>(rgb[i + 1]) << 8) | rgb[i + 2];
  }
};

/// Takes a screenshot of the window (ImageMagick import) through the file; false on failure.
inline bool Screenshot(const XvfbDisplay& display, const std::string& windowId, const std::filesystem::path& file,
                       Picture& picture) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  const RunResult shot = RunXTool(display, "import", {"-window", windowId, file.string()});
  if (shot.exitCode != 0) return false;
  return ReadPngRgb(file, picture.width, picture.height, picture.rgb);
}

/// Takes screenshots until one satisfies the test or the seconds have passed; the last one
/// stays in picture. True when one satisfied it.
template <typename Test>
bool WaitForPicture(const XvfbDisplay& display, const std::string& windowId, const std::filesystem::path& file,
                    Picture& picture, double seconds, Test test) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (Screenshot(display, windowId, file, picture) && test(picture)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace sm::test
