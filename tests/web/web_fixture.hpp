// SPDX-License-Identifier: MIT
// What the tests of stormap-web share: a small installation made by the importer, the server
// started on a free port, stand-ins for stormap, and raw connections.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace sm::web::fixture {

namespace fs = std::filesystem;

// The made-up day of the demonstration database, around OKC, with watches and an outlook.
inline constexpr const char* kDemoLine = "052049 0000 052149 1200 OKC 3 WT WS OTLK=0700";

inline std::string MapPath(std::string_view line, std::string_view format) {
  return "/map?line=" + httplib::detail::encode_query_param(std::string(line)) + "&format=" + std::string(format);
}

// A small installation made by the importer: the demonstration database, an outline of
// Oklahoma and Kansas, and four stations.
class Installation {
 public:
  Installation() {
    const fs::path inst = Path();
    auto import = [&](const std::vector<std::string>& args) {
      const test::RunResult r = test::RunProgram(SM_IMPORT_EXE, args, m_dir.Path());
      EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    import({"configure", "--dir", inst.string()});
    test::WriteFile(m_dir / "states.geojson",
                    R"({"type":"FeatureCollection","features":[)"
                    R"({"type":"Feature","properties":{"name":"Oklahoma"},"geometry":{"type":"Polygon","coordinates":)"
                    R"([[[-103.0,36.5],[-94.4,36.5],[-94.4,33.6],[-103.0,33.6],[-103.0,36.5]]]}},)"
                    R"({"type":"Feature","properties":{"name":"Kansas"},"geometry":{"type":"Polygon","coordinates":)"
                    R"([[[-102.05,37.0],[-94.6,37.0],[-94.6,40.0],[-102.05,40.0],[-102.05,37.0]]]}}]})");
    import({"outlines", "--output", inst.string(), "--states", (m_dir / "states.geojson").string()});
    test::WriteFile(m_dir / "stations.csv",
                    "iata,name,city,state,country,latitude,longitude\n"
                    "OKC,Will Rogers,Oklahoma City,OK,USA,35.39,-97.60\nOKM,Okmulgee,Okmulgee,OK,USA,35.67,-95.95\n"
                    "ICT,Eisenhower,Wichita,KS,USA,37.65,-97.43\nTUL,Tulsa,Tulsa,OK,USA,36.20,-95.89\n");
    import({"stations", "--output", (inst / "STANDARD.STN").string(), "--names", (inst / "STATIONS.CSV").string(),
            (m_dir / "stations.csv").string()});
    import({"demo", "--data", (inst / "data").string()});
  }
  [[nodiscard]] fs::path Path() const { return m_dir / "inst"; }

  // What stormap itself makes of line in this installation: its screen and its print-out
  // after the keys P and S.
  struct Direct {
    std::string png;
    std::string printOut;
  };
  // The figure stormap itself writes of line (FILE.svg, .png, ...), with the threads of a
  // run of the server (--run-threads).
  [[nodiscard]] std::string RunFigure(const std::string& line, const std::string& extension, int threads) const {
    test::TempDir out;
    const test::RunResult r = test::RunProgram(
        SM_STORMAP_EXE,
        {"--no-window", "--png", (out / "s.png").string(), "--printer", (out / "p.txt").string(), "--figure",
         (out / ("f." + extension)).string(), "--dir", Path().string(), "--", line},
        out.Path(), {"STORMAP_THREADS=" + std::to_string(threads)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return test::ReadFile(out / ("f." + extension));
  }
  [[nodiscard]] Direct RunStormap(const std::string& line) const {
    test::TempDir out;
    const test::RunResult r = test::RunProgram(
        SM_STORMAP_EXE,
        {"--no-window", "--png", (out / "s.png").string(), "--printer", (out / "p.txt").string(), "--keys", "PS",
         "--dir", Path().string(), "--", line},
        out.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return {test::ReadFile(out / "s.png"), test::ReadFile(out / "p.txt")};
  }

 private:
  test::TempDir m_dir;
};

// Tests that share one installation, made once for their suite.
class WithInstallation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_installation = new Installation(); }
  static void TearDownTestSuite() {
    delete s_installation;
    s_installation = nullptr;
  }
  static inline Installation* s_installation = nullptr;
};

// stormap-web started on a free port, ended (and checked to end cleanly) when the object goes.
// openFiles, when given, is its limit of open descriptors (RLIMIT_NOFILE).
class Server {
 public:
  explicit Server(const fs::path& installation, std::vector<std::string> extra = {}, rlim_t openFiles = 0) {
    std::vector<std::string> args = {SM_WEB_EXE, "--dir", installation.string(), "--port", "0", "--work", m_work.Path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // A run, or a request waiting for its turn, is not ended for its time on a loaded machine:
    // the tests of the time limit give their own.
    if (std::find(extra.begin(), extra.end(), "--time-limit") == extra.end()) {
      args.insert(args.end(), {"--time-limit", "300"});
    }
    int out[2];
    if (::pipe(out) != 0) return;
    m_errFile = m_work.Path().parent_path() / (m_work.Path().filename().string() + ".err");
    std::vector<std::string> environment = test::EnvironmentWith({});
    m_pid = ::fork();
    if (m_pid == 0) {
      if (openFiles > 0) {
        const rlimit limit{openFiles, openFiles};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
      }
      ::dup2(out[1], 1);
      const int err = ::open(m_errFile.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
      ::dup2(err, 2);
      std::vector<char*> argv, envp;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (auto& e : environment) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The first line names the address: "stormap-web: serving DIR at http://127.0.0.1:PORT/".
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 120000) > 0 && ::read(out[0], &c, 1) == 1) line += c;
    ::close(out[0]);
    const std::size_t colon = line.rfind(':');
    if (colon != std::string::npos) m_port = std::atoi(line.c_str() + colon + 1);
    const std::size_t scheme = line.find("http://");
    if (scheme != std::string::npos && colon != std::string::npos && colon > scheme) {
      m_address = line.substr(scheme + 7, colon - scheme - 7);
    }
  }
  ~Server() {
    if (m_pid > 0) {
      const Ending ended = Stop({SIGTERM});
      EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << "status " << ended.status << ": " << Errors();
    }
    // Every run's private directory, and the server's own, are gone.
    EXPECT_TRUE(fs::is_empty(m_work.Path())) << Errors();
  }

  // How the server ended: its wait status, and the seconds from the first signal.
  struct Ending {
    int status = -1;
    double seconds = 0;
  };
  // Sends the signals one after the other and waits for the server to end.
  Ending Stop(const std::vector<int>& signals) {
    Ending ended;
    const auto start = std::chrono::steady_clock::now();
    for (int signal : signals) ::kill(m_pid, signal);
    // One that has not ended after two minutes never will: it is killed and counts so.
    while (::waitpid(m_pid, &ended.status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &ended.status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_pid = -1;
    return ended;
  }
  [[nodiscard]] pid_t Pid() const { return m_pid; }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  [[nodiscard]] int Port() const { return m_port; }
  /// The address in the URL the server printed ("127.0.0.1", "[::1]").
  [[nodiscard]] const std::string& Address() const { return m_address; }
  [[nodiscard]] std::string Errors() const { return test::ReadFile(m_errFile); }
  [[nodiscard]] const fs::path& Work() const { return m_work.Path(); }

  [[nodiscard]] httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}) const {
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(300, 0);  // generous: the answer ends the wait
    client.set_url_encode(false);  // the request goes as written
    return client.Get(path, headers);
  }

 private:
  test::TempDir m_work;
  fs::path m_errFile;
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_address;
};

// A stand-in for stormap that answers --capabilities (with nothing) and otherwise runs for a
// long time.
inline fs::path SlowStormap(const test::TempDir& dir, const char* seconds) {
  const fs::path script = dir / "slow-stormap";
  test::WriteFile(script, std::string("#!/bin/sh\n[ \"$1\" = --capabilities ] && exit 0\necho $$ >> \"$(dirname \"$0\")/pids\"\n"
                                      "sleep ") + seconds + " & echo $! >> \"$(dirname \"$0\")/pids\"\nwait\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// A raw connection to the server.
inline int Connect(int port, bool ipv6 = false) {
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in6 address6{};
  address6.sin6_family = AF_INET6;
  address6.sin6_port = htons(static_cast<std::uint16_t>(port));
  address6.sin6_addr = in6addr_loopback;
  const int connected = ipv6 ? ::connect(fd, reinterpret_cast<sockaddr*>(&address6), sizeof address6)
                             : ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (connected != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What arrives on fd until the server closes it, or wait passes without a byte.
inline std::string ReadUntilClosed(int fd, std::chrono::milliseconds wait = std::chrono::milliseconds(10000)) {
  std::string got;
  char buffer[65536];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// True when the server has closed fd (a read gives the end or an error) within wait.
inline bool ClosedWithin(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[512];
  return ::recv(fd, buffer, sizeof buffer, 0) <= 0;
}

}  // namespace sm::web::fixture
