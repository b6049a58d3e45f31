// SPDX-License-Identifier: MIT
// stormap-web under load: the latency of one map of the whole tornado record, then of many
// clients that each ask for a different map at once.
//
// Usage: web_load_bench [clients [rounds [jobs [format]]]]
//        web_load_bench memory [clients [jobs]]
// Builds an installation from the default one (its map files and stations) and the real
// tornado database of 1950-2022 (from the shared data), starts stormap-web on a free port with
// --jobs jobs (default: its own default), and
//  - asks 20 times, one after another, for the screen, the statistics, each figure (SVG, PNG,
//    PDF) and the page's view of the whole record, the view of 27 April 2011 around BHM and
//    the history of OKC within 25 miles;
//  - then, rounds times (default 5), starts clients threads at once (default 50), each asking
//    for a map of its own year and station (format, default svg; screen when this stormap
//    makes no figure), and counts every answer.
// Prints the latency percentiles of each and every answer that was not a 200.
// First, clients at once (default 50) ask for the whole record as GeoJSON (each answer tens of
// megabytes, read and dropped as it comes), and the server's peak resident memory during
// that is printed; "memory" does only that.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


std::string TwoDigits(int year) {
  const int yy = year % 100;
  return (yy < 10 ? "0" : "") + std::to_string(yy);
}

bool Run(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Percentiles {
  double p50, p90, p99, max;
};

Percentiles Of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))]; };
  return {at(0.50), at(0.90), at(0.99), ms.back()};
}

void Print(const char* what, const std::vector<double>& ms) {
  const Percentiles p = Of(ms);
  std::printf("%-48s n=%-5zu p50 %7.1f ms  p90 %7.1f ms  p99 %7.1f ms  max %7.1f ms\n", what, ms.size(), p.p50, p.p90, p.p99,
              p.max);
}

}  // namespace

// The largest resident memory of a process since it was last reset, in KiB (VmHWM).
long PeakKb(pid_t pid) {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  }
  std::fclose(status);
  return kb;
}

// Starts the peak of a process's resident memory again from what it holds now.
void ResetPeak(pid_t pid) {
  FILE* refs = std::fopen(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), "w");
  if (refs == nullptr) return;
  std::fputs("5", refs);
  std::fclose(refs);
}

int main(int argc, char** argv) {
  const bool memoryOnly = argc > 1 && std::string(argv[1]) == "memory";
  if (memoryOnly) {
    --argc;
    ++argv;
  }
  const int clients = argc > 1 ? std::atoi(argv[1]) : 50;
  const int rounds = memoryOnly ? 1 : argc > 2 ? std::atoi(argv[2]) : 5;
  const int jobs = argc > (memoryOnly ? 2 : 3) ? std::atoi(argv[memoryOnly ? 2 : 3]) : 0;
  std::string loadFormat = !memoryOnly && argc > 4 ? argv[4] : "svg";
  if (clients < 1 || clients > 1000 || rounds < 1 || jobs < 0) {
    std::cerr << "usage: web_load_bench [clients (1-1000) [rounds [jobs [format]]]]\n";
    return 2;
  }
  const fs::path database = fs::path(SM_SHARED_DATA_DIR) / "spc/database/1950-2022_torn.csv.zip";
  const fs::path defaults = SM_DEFAULT_INSTALLATION;
  if (!fs::exists(database) || !fs::exists(defaults / "STANDARD.STN")) {
    std::cerr << "web_load_bench: needs " << database << " and the default installation " << defaults
              << " (cmake --build build --target installation)\n";
    return 1;
  }

  char pattern[] = "/tmp/web_load_bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const fs::path inst = dir / "inst";
  fs::copy(defaults, inst, fs::copy_options::recursive);
  fs::remove_all(inst / "data");
  fs::create_directory(inst / "data");
  fs::create_directory(dir / "work");
  if (!Run({SM_IMPORT_EXE, "reports", "--data", (inst / "data").string(), database.string()})) {
    std::cerr << "web_load_bench: the import failed\n";
    return 1;
  }

  // stormap-web on a free port; the address is the first line it writes.
  int out[2];
  if (::pipe(out) != 0) return 1;
  std::vector<std::string> args = {SM_WEB_EXE, "--dir", inst.string(), "--port", "0", "--work", (dir / "work").string(),
                                   "--queue", std::to_string(std::max(64, clients * 2)), "--time-limit", "300"};
  if (jobs > 0) args.insert(args.end(), {"--jobs", std::to_string(jobs)});
  const pid_t server = ::fork();
  if (server == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    std::vector<char*> words;
    for (const auto& a : args) words.push_back(const_cast<char*>(a.c_str()));
    words.push_back(nullptr);
    ::execv(words[0], words.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string banner;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') banner += c;
  const std::size_t colon = banner.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(banner.c_str() + colon + 1);
  if (port <= 0) {
    std::cerr << "web_load_bench: stormap-web did not start: " << banner << '\n';
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return 1;
  }
  std::printf("%s\n", banner.c_str());

  auto timed = [port](const std::string& path, int& status, std::size_t& bytes) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120, 0);
    client.set_connection_timeout(30, 0);
    const auto start = Clock::now();
    const httplib::Result r = client.Get(path);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    status = r ? r->status : -static_cast<int>(r.error());
    bytes = r ? r->body.size() : 0;
    return ms;
  };

  int failures = 0;
  const std::string whole = "010150 0000 123122 2359 OKC 10";
  {
    // Many clients at once for answers of tens of megabytes: the server sends each from its
    // file; its memory is what it holds besides.
    ResetPeak(server);
    const long before = PeakKb(server);
    std::vector<std::thread> threads;
    std::vector<double> ms(static_cast<std::size_t>(clients));
    std::vector<std::size_t> sizes(static_cast<std::size_t>(clients));
    std::atomic<int> ready{0}, bad{0};
    for (int i = 0; i < clients; ++i) {
      threads.emplace_back([&, i] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(600, 0);
        client.set_connection_timeout(60, 0);
        std::size_t size = 0;
        ++ready;
        while (ready.load() < clients) std::this_thread::yield();
        const auto start = Clock::now();
        const httplib::Result r = client.Get("/map?format=geojson&line=" + httplib::detail::encode_query_param(whole),
                                             [&size](const char*, std::size_t length) {
                                               size += length;
                                               return true;
                                             });
        ms[static_cast<std::size_t>(i)] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        sizes[static_cast<std::size_t>(i)] = size;
        if (!r || r->status != 200) ++bad;
      });
    }
    for (std::thread& t : threads) t.join();
    failures += bad;
    Print((std::to_string(clients) + " clients at once, whole record as GeoJSON (" +
           std::to_string(sizes.front() >> 10) + " KiB)").c_str(), ms);
    std::printf("%-48s %.1f MB (%.1f MB before), %d answers not 200\n", "stormap-web peak resident memory",
                static_cast<double>(PeakKb(server)) / 1024, static_cast<double>(before) / 1024, bad.load());
  }
  if (memoryOnly) {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    fs::remove_all(dir);
    return failures == 0 ? 0 : 1;
  }
  // The page's view of one day (every layer of the export with the statistics: one run), and a
  // place's history over every year.
  const std::string day = "042711 0000 042711 2359 BHM 3 WT WS TL=000";
  const std::pair<std::string, std::string> kAsked[] = {
      {"screen", "/map?format=screen&line=" + httplib::detail::encode_query_param(whole)},
      {"stats", "/map?format=stats&line=" + httplib::detail::encode_query_param(whole)},
      {"svg", "/map?format=svg&line=" + httplib::detail::encode_query_param(whole)},
      {"png", "/map?format=png&line=" + httplib::detail::encode_query_param(whole)},
      {"pdf", "/map?format=pdf&line=" + httplib::detail::encode_query_param(whole)},
      {"view", "/map?format=view&line=" + httplib::detail::encode_query_param(whole)},
      {"view of 27 April 2011", "/map?format=view&line=" + httplib::detail::encode_query_param(day)},
      {"history of OKC within 25 miles", "/history?station=OKC&miles=25"},
  };
  for (const auto& [format, path] : kAsked) {
    std::vector<double> ms;
    std::size_t size = 0;
    for (int i = 0; i < 20; ++i) {
      int status = 0;
      std::size_t bytes = 0;
      ms.push_back(timed(path, status, bytes));
      if (status == 501) break;  // this stormap cannot make it
      if (status != 200) {
        ++failures;
        std::printf("  %s: status %d\n", format.c_str(), status);
      }
      size = bytes;
    }
    if (size == 0) {
      std::printf("%s: not made by this stormap\n", format.c_str());
      continue;
    }
    Print(((format.find(' ') == std::string::npos ? "whole 1950-2022 record, format=" : "") + format + " (" +
           std::to_string(size / 1024) + " KiB)").c_str(),
          ms);
  }

  // Stations to centre the clients' maps on: the first of the station file.
  std::vector<std::string> stations;
  {
    httplib::Client client("127.0.0.1", port);
    const httplib::Result r = client.Get("/stations?prefix=");
    if (r && r->status == 200) {
      for (std::size_t at = r->body.find("\"id\":\""); at != std::string::npos; at = r->body.find("\"id\":\"", at + 1)) {
        stations.push_back(r->body.substr(at + 6, r->body.find('"', at + 6) - at - 6));
      }
    }
    if (stations.empty()) stations.push_back("OKC");
  }

  {
    int status = 0;
    std::size_t bytes = 0;
    (void)timed("/map?format=" + loadFormat + "&line=" + httplib::detail::encode_query_param(whole), status, bytes);
    if (status == 501) loadFormat = "screen";
  }
  std::vector<double> all;
  std::map<int, int> statuses;
  const auto loadStart = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> ms(static_cast<std::size_t>(clients));
    std::vector<int> status(static_cast<std::size_t>(clients));
    std::vector<std::size_t> bytes(static_cast<std::size_t>(clients));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
      threads.emplace_back([&, i] {
        const int year = 2022 - (i + round * 7) % 73;
        const std::string& station = stations[static_cast<std::size_t>(i) % stations.size()];
        const std::string line = "0101" + TwoDigits(year) + " 0000 1231" + TwoDigits(year) + " 2359 " + station + " " +
                                 std::to_string(2 + i % 4);
        ++ready;
        while (ready.load() < clients) std::this_thread::yield();
        const auto k = static_cast<std::size_t>(i);
        ms[k] = timed("/map?format=" + loadFormat + "&line=" + httplib::detail::encode_query_param(line), status[k], bytes[k]);
      });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < clients; ++i) {
      const auto k = static_cast<std::size_t>(i);
      all.push_back(ms[k]);
      ++statuses[status[k]];
      if (status[k] != 200 || bytes[k] == 0) ++failures;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
  Print((std::to_string(clients) + " clients at once, different " + loadFormat + " maps, x" + std::to_string(rounds)).c_str(), all);
  std::printf("%-48s %.1f maps/s\n", "throughput under load", static_cast<double>(all.size()) / seconds);
  for (const auto& [status, count] : statuses) std::printf("  status %d: %d answers\n", status, count);
  std::printf("answers not 200 or empty: %d\n", failures);

  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
