// SPDX-License-Identifier: MIT
// stormap-web against hostile and careless clients, over raw sockets to a real server: byte
// ranges by the thousand, Host names that only look like this machine, heads without end,
// more clients than descriptors, answers larger than memory, pipelined requests, downloads
// that would name the server's paths, and signals while runs wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"
#include "web/web_fixture.hpp"

namespace sm::web {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using namespace fixture;

// One answer as it came over the connection.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Sends bytes on a new connection and reads until the server closes it or wait has passed
// since the last byte came.
std::string Exchange(int port, const std::string& bytes, std::chrono::milliseconds wait = 10000ms) {
  const int fd = Connect(port);
  if (fd < 0) return {};
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string got = ReadUntilClosed(fd, wait);
  ::close(fd);
  return got;
}

// The answers in what a connection received, one after the other (each with its length).
std::vector<Answer> Answers(std::string_view bytes) {
  std::vector<Answer> answers;
  while (!bytes.empty()) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos || bytes.substr(0, 9) != "HTTP/1.1 ") break;
    Answer a;
    a.status = std::atoi(std::string(bytes.substr(9, 3)).c_str());
    std::istringstream head{std::string(bytes.substr(0, headEnd))};
    std::string line;
    std::getline(head, line);
    while (std::getline(head, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      a.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    bytes.remove_prefix(headEnd + 4);
    const std::size_t length = a.headers.count("content-length") ? std::stoul(a.headers["content-length"]) : bytes.size();
    a.body = std::string(bytes.substr(0, std::min(length, bytes.size())));
    bytes.remove_prefix(std::min(length, bytes.size()));
    answers.push_back(std::move(a));
  }
  return answers;
}

std::string Get(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// The largest resident memory the process has had, in KiB (VmHWM).
long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// A stand-in for stormap that says it has --export and --png (as --capabilities and --help
// say it), and otherwise writes the output of --export, of size bytes, at once as a sparse
// file, and a picture.
fs::path LargeOutputStormap(const test::TempDir& dir, const std::string& size) {
  const fs::path script = dir / "large-stormap";
  test::WriteFile(script, "#!/bin/sh\n"
                          "if [ \"$1\" = --capabilities ]; then\n"
                          "  echo '{\"options\":[{\"name\":\"--export\"},{\"name\":\"--png\"}]}'; exit 0\n"
                          "fi\n"
                          "if [ \"$1\" = --help ]; then echo '--export FILE --png FILE'; exit 0; fi\n"
                          "out=; png=\n"
                          "while [ $# -gt 0 ]; do case \"$1\" in --export) out=$2;; --png) png=$2;; esac; shift; done\n"
                          "truncate -s " + size + " \"$out\" 2>/dev/null || :\n"
                          "printf '\\211PNG' > \"$png\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

class HostileClients : public WithInstallation {};

TEST_F(HostileClients, OneByteRangeIsAnsweredAndManyAreAnsweredWhole) {
  Server server(s_installation->Path());
  const std::string appJs = test::ReadFile(fs::path(SM_TESTS_DIR) / "../src/web/page/app.js");
  const std::string size = std::to_string(appJs.size());
  std::string thousands = "bytes=0-";
  for (int i = 0; i < 2500; ++i) thousands += ",0-";
  struct Case {
    std::string range;
    int status;
    std::string body;          // the bytes expected
    std::string contentRange;  // empty for none
  };
  const Case kCases[] = {
      {"", 200, appJs, ""},
      {"bytes=0-9", 206, appJs.substr(0, 10), "bytes 0-9/" + size},
      {"bytes=-5", 206, appJs.substr(appJs.size() - 5), "bytes " + std::to_string(appJs.size() - 5) + "-" +
                                                             std::to_string(appJs.size() - 1) + "/" + size},
      {"bytes=10-", 206, appJs.substr(10), "bytes 10-" + std::to_string(appJs.size() - 1) + "/" + size},
      {"bytes=99999999-", 416, "", "bytes */" + size},
      {thousands, 200, appJs, ""},
      {"bytes=0-0,1-1", 200, appJs, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.range.substr(0, 40));
    const std::vector<Answer> answers =
        Answers(Exchange(server.Port(), Get("/app.js", (c.range.empty() ? "" : "Range: " + c.range + "\r\n") +
                                                           "Connection: close\r\n")));
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].status, c.status);
    if (c.status != 416) {
      EXPECT_TRUE(answers[0].body == c.body) << answers[0].body.size() << " bytes";
    }
    EXPECT_EQ(answers[0].headers.count("content-range") ? answers[0].headers.at("content-range") : "", c.contentRange);
  }
  // A map's answer too: a thousand ranges of a GeoJSON are answered whole, once.
  const std::vector<Answer> map = Answers(Exchange(
      server.Port(), Get(MapPath(kDemoLine, "geojson"), "Range: " + thousands + "\r\nConnection: close\r\n")));
  ASSERT_EQ(map.size(), 1U);
  EXPECT_EQ(map[0].status, 200);
  EXPECT_THAT(map[0].body, StartsWith("{"));
  EXPECT_EQ(map[0].body.size(), std::stoul(map[0].headers.at("content-length")));
  EXPECT_LT(PeakKb(server.Pid()), 100 * 1024);
}

TEST_F(HostileClients, TheHostCheckTakesExactlyTheNamesOfTheLoopbackAddressServed) {
  struct Case {
    const char* host;
    int status;
  };
  const std::vector<Case> kFour = {
      {"127.0.0.1", 200},     {"127.0.0.1:8080", 200},  {"localhost", 200},      {"LocalHost:1", 200},
      {"localhost:", 200},    {"127.0.0.1.evil.example", 403}, {"evil.example", 403}, {"127.1", 403},
      {"[::1]", 403},         {"127.0.0.2", 403},       {"localhost.evil.example", 403}, {"localhost:80x", 403},
  };
  const std::vector<Case> kSix = {
      {"[::1]", 200},       {"[::1]:8080", 200}, {"localhost", 200}, {"127.0.0.1", 403},
      {"[::1].evil", 403},  {"::1", 403},        {"evil.example", 403},
  };
  // However the loopback address is written, the check knows it as the address it is.
  struct Listen {
    const char* listen;
    bool ipv6;
    const std::vector<Case>& cases;
  };
  const Listen kListens[] = {{"127.0.0.1", false, kFour}, {"2130706433", false, kFour}, {"0x7f000001", false, kFour},
                             {"localhost", false, kFour}, {"::1", true, kSix}};
  for (const Listen& l : kListens) {
    SCOPED_TRACE(std::string("--listen '") + l.listen + "'");
    Server server(s_installation->Path(), {"--listen", l.listen});
    ASSERT_GT(server.Port(), 0) << server.Errors();
    EXPECT_EQ(server.Address(), l.ipv6 ? "[::1]" : "127.0.0.1") << "the address is printed as bound";
    auto ask = [&](const std::string& head) {
      const int fd = Connect(server.Port(), l.ipv6);
      const std::string request = "GET /formats HTTP/1.1\r\n" + head + "Connection: close\r\n\r\n";
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      const std::string got = ReadUntilClosed(fd);
      ::close(fd);
      return Answers(got);
    };
    for (const Case& c : l.cases) {
      SCOPED_TRACE(c.host);
      const std::vector<Answer> answers = ask(std::string("Host: ") + c.host + "\r\n");
      ASSERT_EQ(answers.size(), 1U);
      EXPECT_EQ(answers[0].status, c.status) << answers[0].body;
    }
    // Two Host headers are no address at all.
    const std::vector<Answer> twice = ask("Host: localhost\r\nHost: evil.example\r\n");
    ASSERT_EQ(twice.size(), 1U);
    EXPECT_EQ(twice[0].status, 403);
  }
  // --listen "" binds the loopback address the system gives first: checked as that one.
  Server server(s_installation->Path(), {"--listen", ""});
  ASSERT_GT(server.Port(), 0) << server.Errors();
  const bool ipv6 = server.Address() == "[::1]";
  const int fd = Connect(server.Port(), ipv6);
  const std::string request = "GET /formats HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[64] = {};
  pollfd p{fd, POLLIN, 0};
  ASSERT_GT(::poll(&p, 1, 10000), 0);
  EXPECT_GT(::recv(fd, buffer, sizeof buffer - 1, 0), 12);
  EXPECT_THAT(std::string(buffer), StartsWith("HTTP/1.1 403"));
  ::close(fd);
}

TEST_F(HostileClients, RequestHeadsAreHeldToTheirLimits) {
  Server server(s_installation->Path());
  auto headers = [](int count, std::size_t length) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "X-" + std::to_string(i) + ": " + std::string(length, 'a') + "\r\n";
    return text;
  };
  struct Case {
    const char* what;
    std::string extra;
    int status;
  };
  const Case kCases[] = {
      {"100 header lines", headers(98, 10), 200},  // with Host and Connection
      {"101 header lines", headers(99, 10), 431},
      {"a head of 15 KiB", headers(3, 5000), 200},
      {"a head of 17 KiB", headers(3, 5800), 431},
      {"a header line of 9000 bytes, then many", headers(1, 9000) + headers(500, 100), 431},
      {"a request line of 20 KiB", "", 431},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string target = c.extra.empty() ? "/formats?x=" + std::string(20 * 1024, 'x') : "/formats";
    const std::vector<Answer> answers = Answers(Exchange(server.Port(), Get(target, c.extra + "Connection: close\r\n")));
    // One answer, and the connection ends with it.
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].status, c.status);
  }
  // Two clients that send header lines for as long as they are read: they are cut off at the
  // limit, and the server's memory stays small.
  std::vector<std::thread> clients;
  std::atomic<int> cutOff{0};
  for (int i = 0; i < 2; ++i) {
    clients.emplace_back([&] {
      const int fd = Connect(server.Port());
      const std::string start = "GET /formats HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      const std::string line = "X-More: " + std::string(8000, 'a') + "\r\n";
      for (int sent = 0; sent < 10000; ++sent) {
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) <= 0) {
          ++cutOff;
          break;
        }
      }
      ::close(fd);
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(cutOff, 2);
  EXPECT_LT(PeakKb(server.Pid()), 100 * 1024);
}

TEST_F(HostileClients, MoreClientsThanDescriptorsAreAnsweredAndTheSlowOnesEnded) {
  // More connections than the server may have descriptors, each with a byte of a request.
  rlimit own{};
  ::getrlimit(RLIMIT_NOFILE, &own);
  constexpr int kClients = 1100;
  if (own.rlim_max < kClients + 100) GTEST_SKIP() << "this process may not open " << kClients << " connections";
  const rlimit raised{own.rlim_max, own.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &raised);
  {
    Server server(s_installation->Path(), {"--client-timeout", "2"}, 1024);
    ASSERT_GT(server.Port(), 0) << server.Errors();
    std::vector<int> slow;
    for (int i = 0; i < kClients; ++i) {
      const int fd = Connect(server.Port());
      if (fd < 0) break;
      ::send(fd, "G", 1, MSG_NOSIGNAL);
      slow.push_back(fd);
    }
    ASSERT_EQ(slow.size(), static_cast<std::size_t>(kClients));
    // An ordinary request is answered at once: served, or told the server is busy.
    const std::vector<Answer> busy = Answers(Exchange(server.Port(), Get("/formats", "Connection: close\r\n"), 5000ms));
    ASSERT_EQ(busy.size(), 1U);
    EXPECT_TRUE(busy[0].status == 200 || busy[0].status == 503) << busy[0].status;
    // Every slow client is ended: answered 503 at once, or cut off at its deadline.
    int ended = 0;
    for (const int fd : slow) {
      char buffer[512];
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, 10000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      ended += ::poll(&p, 1, 0) > 0 ? 1 : 0;
      ::close(fd);
    }
    EXPECT_EQ(ended, kClients);
    // Then ordinary requests are served again.
    const std::vector<Answer> served = Answers(Exchange(server.Port(), Get("/formats", "Connection: close\r\n"), 5000ms));
    ASSERT_EQ(served.size(), 1U);
    EXPECT_EQ(served[0].status, 200);
  }
  ::setrlimit(RLIMIT_NOFILE, &own);
}

TEST_F(HostileClients, LargeAnswersAreSentFromTheirFiles) {
  // Answers of 200 MB (the largest file a run may write is 256 MB) to eight clients at once,
  // far more than the server's memory grows by.
  test::TempDir dir;
  const fs::path large = LargeOutputStormap(dir, "200M");
  Server server(s_installation->Path(), {"--stormap", large.string(), "--jobs", "8"});
  ASSERT_GT(server.Port(), 0) << server.Errors();
  constexpr int kClients = 8;
  std::vector<std::thread> clients;
  std::vector<std::size_t> sizes(kClients);
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      const int fd = Connect(server.Port());
      const std::string request = Get(MapPath(kDemoLine, "geojson"), "Connection: close\r\n");
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      char buffer[1 << 16];
      std::size_t total = 0;
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, 30000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
      }
      sizes[static_cast<std::size_t>(i)] = total;
      ::close(fd);
    });
  }
  for (std::thread& t : clients) t.join();
  for (std::size_t size : sizes) EXPECT_GT(size, 200U << 20);
  EXPECT_LT(PeakKb(server.Pid()), 100 * 1024);
}

TEST_F(HostileClients, DownloadsNameTheLineAndTheProgramButNoPathOfTheServer) {
  Server server(s_installation->Path());
  for (const char* format : {"geojson", "gpkg", "csv", "stats"}) {
    SCOPED_TRACE(format);
    const auto res = server.Get(MapPath(kDemoLine, format));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string& body = res->body;
    if (std::string(format) != "csv") {
      EXPECT_THAT(body, HasSubstr(kDemoLine));
      EXPECT_THAT(body, HasSubstr("stormap"));
    }
    for (const fs::path& place : {server.Work(), s_installation->Path(), fs::path(SM_STORMAP_EXE).parent_path(),
                                  fs::path(SM_TESTS_DIR).parent_path()}) {
      EXPECT_THAT(body, Not(HasSubstr(place.string()))) << place;
    }
  }
  // The CSV says its characters as they are (UTF-8), and the metadata beside it is no answer.
  const auto csv = server.Get(MapPath(kDemoLine, "csv"));
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(server.Get("/formats")->get_header_value("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(HostileClients, PipelinedRequestsAreAnsweredInOrder) {
  Server server(s_installation->Path());
  const std::string three = Get("/formats") + Get("/stations?prefix=TU") + Get("/stations?prefix=OK", "Connection: close\r\n");
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Answer> answers = Answers(Exchange(server.Port(), three));
  // The server closes after the third, at once: the client does not wait for a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  ASSERT_EQ(answers.size(), 3U);
  for (const Answer& a : answers) EXPECT_EQ(a.status, 200);
  EXPECT_THAT(answers[0].body, HasSubstr("\"formats\""));
  EXPECT_THAT(answers[1].body, HasSubstr("\"TUL\""));
  EXPECT_THAT(answers[2].body, HasSubstr("\"OKC\""));
  // A request whose end comes with the next one's beginning, in a second write, is read alike.
  const std::string first = Get("/stations?prefix=TU");
  const std::string second = Get("/formats", "Connection: close\r\n");
  const int fd = Connect(server.Port());
  ::send(fd, first.data(), first.size() - 3, MSG_NOSIGNAL);
  const std::string rest = first.substr(first.size() - 3) + second;
  ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
  const std::vector<Answer> split = Answers(ReadUntilClosed(fd));
  ::close(fd);
  ASSERT_EQ(split.size(), 2U);
  EXPECT_THAT(split[0].body, HasSubstr("\"TUL\""));
  EXPECT_THAT(split[1].body, HasSubstr("\"formats\""));
}

TEST_F(HostileClients, ASignalStartsNoQueuedRunAndTheServerEndsAtOnce) {
  struct Case {
    const char* what;
    std::vector<int> signals;
  };
  const Case kCases[] = {
      {"SIGTERM", {SIGTERM}},
      {"SIGINT", {SIGINT}},
      {"SIGTERM twice", {SIGTERM, SIGTERM}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path slow = SlowStormap(dir, "30");
    Server server(s_installation->Path(), {"--stormap", slow.string(), "--jobs", "1", "--queue", "5"});
    ASSERT_GT(server.Port(), 0) << server.Errors();
    // One run starts; two more requests wait for its place.
    std::vector<std::thread> clients;
    std::vector<std::vector<Answer>> answers(3);
    for (int i = 0; i < 3; ++i) {
      clients.emplace_back([&, i] {
        answers[static_cast<std::size_t>(i)] =
            Answers(Exchange(server.Port(), Get(MapPath(kDemoLine, "screen"), "Connection: close\r\n"), 60000ms));
      });
    }
    // The run has started what it runs (its script wrote both process numbers).
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto started = [&] {
      const std::string pids = test::ReadFile(dir / "pids");
      return std::count(pids.begin(), pids.end(), '\n') == 2;
    };
    while (!started() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(started());
    const Server::Ending ended = server.Stop(c.signals);
    for (std::thread& t : clients) t.join();
    // Ended within a second or two (the run would take 30 s), the queued runs never started,
    // the running one and what it started gone.
    EXPECT_LT(ended.seconds, 5.0);
    if (c.signals.size() == 1) {
      EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
      // The run's request is told that the server stops, as is every other it had read (one
      // still unread when the signal came is closed unanswered).
      int told = 0;
      for (const std::vector<Answer>& a : answers) {
        if (a.empty()) continue;
        ++told;
        EXPECT_EQ(a[0].status, 503);
        EXPECT_THAT(a[0].body, HasSubstr("the server is stopping"));
      }
      EXPECT_GE(told, 1);
    }
    std::istringstream pids(test::ReadFile(dir / "pids"));
    int count = 0;
    for (pid_t pid = 0; pids >> pid; ++count) {
      const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
      const std::size_t paren = stat.rfind(')');
      EXPECT_TRUE(stat.empty() || (paren != std::string::npos && stat.compare(paren, 4, ") Z ") == 0))
          << "process " << pid << " still runs: " << stat;
    }
    EXPECT_EQ(count, 2) << "one run (the script and its sleep), none of the queued";
  }
}

TEST(WebRuns, ReadTheInstallationThroughAnInterruptedImportAndNeverWriteIt) {
  // An import was killed after the journal of its yearly file was in place: the new SVR2049
  // (no report at all) waits beside the old one.
  const Installation installation;
  const fs::path data = installation.Path() / "data";
  const std::string old = test::ReadFile(data / "SVR2049");
  ASSERT_FALSE(old.empty());
  test::WriteFile(data / ".SVR2049.part-99999-0", "");
  test::WriteFile(data / ".SVR2049.set", ".SVR2049.part-99999-0\tSVR2049\n");
  auto files = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : fs::directory_iterator(data)) bytes[entry.path().filename().string()] = test::ReadFile(entry.path());
    return bytes;
  };
  const auto before = files();
  {
    Server server(installation.Path());
    const auto res = server.Get(MapPath(kDemoLine, "stats"));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    // The run read the files as the import leaves them once complete.
    EXPECT_EQ(nlohmann::json::parse(res->body)["totals"]["TOT"], 0);
  }
  // And wrote nothing: the journal is the next import's (or a run of stormap's) to carry out.
  EXPECT_TRUE(files() == before);
  EXPECT_TRUE(test::ReadFile(data / "SVR2049") == old);
}

}  // namespace
}  // namespace sm::web
