// SPDX-License-Identifier: MIT
// stormap-web: serves an installation's maps, statistics and exports over HTTP.
#include <CLI/CLI.hpp>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/options.hpp"
#include "platform/places.hpp"
#include "web/explore_routes.hpp"
#include "web/child_process.hpp"
#include "web/map_service.hpp"
#include "web/server.hpp"
#include "web/workspace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace sm::web;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// No file a run writes may grow past this: a print-out of every record of the database
// is a few megabytes.
constexpr rlim_t kLargestRunFile = 256ull << 20;
constexpr std::size_t kMostRunsAtOnce = 8;
// The address space a run may take by default, in MiB: a run over the whole record with an
// export takes about a quarter of it.
constexpr std::size_t kRunMemoryMiB = 2048;
// Under the address sanitizer a program reserves terabytes of address space at its start, so
// no limit of it can be set on a run.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// The program of that name beside this program (as installed), else the one of the build tree.
fs::path DefaultProgram(const char* name, const char* buildTree) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path sibling = self.parent_path() / name;
    if (fs::is_regular_file(sibling, ec)) return sibling;
  }
  if (buildTree != nullptr && fs::is_regular_file(buildTree, ec)) return buildTree;
  return {};
}

#ifdef SM_BUILD_TREE_STORMAP
constexpr const char* kBuildTreeStormap = SM_BUILD_TREE_STORMAP;
#else
constexpr const char* kBuildTreeStormap = nullptr;
#endif
#ifdef SM_BUILD_TREE_VERIFY
constexpr const char* kBuildTreeVerify = SM_BUILD_TREE_VERIFY;
#else
constexpr const char* kBuildTreeVerify = nullptr;
#endif

// The limits are set on this process and inherited by each child it starts, so this must run
// before the first of them. Both are soft limits; the hard ones stay as they were.
void LimitRunFiles() {
  rlimit limit{};
  // The limit is lowered but not raised: unlimited becomes 256 MiB, while a soft limit of 100 MiB
  // already in force is kept.
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kLargestRunFile)) {
    limit.rlim_cur = kLargestRunFile;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  rlimit noCore{0, 0};
  ::getrlimit(RLIMIT_CORE, &limit);
  // The hard limit is carried over, so that setrlimit changes the soft one alone: no core files
  // from here on.
  noCore.rlim_max = limit.rlim_max;
  ::setrlimit(RLIMIT_CORE, &noCore);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"stormap-web: serves the maps, statistics and exports of a stormap installation over HTTP. "
               "Open the address it prints in a browser."};
  std::string dir, stormap, verify, work, listen = "127.0.0.1";
  int port = 8080;
  double timeLimit = 20, clientTimeout = 10;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::size_t jobs = std::min<std::size_t>(cores, kMostRunsAtOnce), queue = 64, connections = 64;
  std::size_t runMemory = kRunMemoryMiB;
  unsigned runThreads = 0;
  app.add_option("--dir", dir,
                 "The installation to serve (default: $STORMAP_DIR, else the working directory when it holds "
                 "stormap.cfg, else the installed one)")->type_name("DIR");
  app.add_option("--port", port, "Port to listen on (0: any free port; default 8080)")->check(CLI::Range(0, 65535));
  app.add_option("--listen", listen, "Address to listen on (default 127.0.0.1, this machine only; 0.0.0.0 serves a network)")
      ->type_name("ADDRESS");
  app.add_option("--stormap", stormap, "The stormap program to run (default: the one beside this program)")->type_name("FILE");
  app.add_option("--verify", verify,
                 "The stormap-verify program the history of a place runs (default: the one beside this program)")
      ->type_name("FILE");
  app.add_option("--jobs", jobs, "Runs of stormap at once (default: the processors, at most 8)")->check(CLI::Range(1, 256));
  app.add_option("--queue", queue, "Requests that may wait for a run; more are answered 503 (default 64)")
      ->check(CLI::Range(0, 100000));
  app.add_option("--connections", connections,
                 "Connections served at once (default 64); as many more may wait for their turn, and any beyond "
                 "them are answered 503")
      ->check(CLI::Range(1, 4096));
  app.add_option("--run-memory", runMemory,
                 "MiB of address space each run of stormap may take; 0 for no limit (default 2048)")
      ->check(CLI::Range(0, 1 << 20));
  app.add_option("--run-threads", runThreads,
                 "Threads each run of stormap may use (STORMAP_THREADS; default: the processors shared among "
                 "--jobs runs)")
      ->check(CLI::Range(1, 256));
  app.add_option("--time-limit", timeLimit, "Seconds a run may take before it is ended (default 20)")
      ->check(CLI::Validator([](std::string& input) { return sm::platform::RangeCheck(input, 0.01, 3600.0); },
                             "FLOAT in [0.01 - 3600]"));
  app.add_option("--client-timeout", clientTimeout,
                 "Seconds a client may take to send a request or to take an answer (default 10)")
      ->check(CLI::Validator([](std::string& input) { return sm::platform::RangeCheck(input, 0.1, 3600.0); },
                             "FLOAT in [0.1 - 3600]"));
  app.set_version_flag("--version", sm::platform::VersionText("stormap-web"), "Print the version, then end");
  app.add_option("--work", work, "Where the runs' private directories are made (default: $TMPDIR, else /tmp)")->type_name("DIR");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    (void)app.exit(e);
    return kExitUsage;
  }

  // The installation as stormap finds it: --dir, STORMAP_DIR, the working directory when it
  // holds stormap.cfg, else the one installed with the programs.
  if (dir.empty()) {
    if (const char* env = std::getenv("STORMAP_DIR")) dir = env;
  }
  std::error_code ec;
  if (dir.empty() && fs::is_regular_file("stormap.cfg", ec)) dir = fs::current_path(ec).string();
  if (dir.empty()) {
    const fs::path installed = sm::platform::InstalledDefault();
    if (!installed.empty() && fs::is_directory(installed / "data", ec)) dir = installed.string();
  }
  if (dir.empty()) {
    std::cerr << "stormap-web: which installation? Give --dir DIR or set STORMAP_DIR\n";
    return kExitUsage;
  }
  Installation installation;
  std::string error;
  if (!OpenInstallation(dir, installation, error)) {
    std::cerr << "stormap-web: " << error << '\n';
    return kExitFailure;
  }
  const fs::path program = stormap.empty() ? DefaultProgram("stormap", kBuildTreeStormap) : fs::absolute(stormap);
  if (program.empty() || !fs::is_regular_file(program)) {
    std::cerr << "stormap-web: no stormap program" << (program.empty() ? "" : " at " + program.string())
              << ": give --stormap FILE\n";
    return kExitFailure;
  }
  const fs::path verifyProgram = verify.empty() ? DefaultProgram("stormap-verify", kBuildTreeVerify) : fs::absolute(verify);
  if (!verify.empty() && !fs::is_regular_file(verifyProgram)) {
    std::cerr << "stormap-web: no stormap-verify program at " << verifyProgram.string() << '\n';
    return kExitFailure;
  }
  if (verifyProgram.empty()) {
    std::cerr << "stormap-web: no stormap-verify beside this program: the history of a place is not served (give --verify FILE)\n";
  }
  if (work.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    work = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }

  // Signals end the server in an orderly way (its work directory removed), from one thread;
  // a client that goes away mid-answer is no reason to end.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  LimitRunFiles();

  const WorkRoot root(work);
  if (!root.Ok()) {
    std::cerr << "stormap-web: " << root.Error() << '\n';
    return kExitFailure;
  }
  ServiceSettings service;
  service.stormapProgram = program;
  service.verifyProgram = verifyProgram;
  service.workParent = root.Path();
  service.timeLimit = std::chrono::milliseconds(static_cast<long long>(timeLimit * 1000));
  service.runsAtOnce = jobs;
  service.runsWaiting = queue;
  // The runs at once share the processors: each takes its part (STORMAP_THREADS).
  service.runThreads = runThreads > 0 ? runThreads : static_cast<unsigned>(std::max<std::size_t>(1, cores / jobs));
  if (!kAddressSanitizer) service.runMemoryBytes = runMemory << 20;
  MapService maps(installation, service);

  ServerSettings serverSettings;
  serverSettings.address = listen;
  serverSettings.port = port;
  serverSettings.connections = connections;
  serverSettings.waitingConnections = connections;
  serverSettings.clientDeadline = std::chrono::milliseconds(static_cast<long long>(clientTimeout * 1000));
  WebServer server(maps, serverSettings);
  ExploreService explore(maps);
  AddExploreRoutes(server, explore, maps);
  if (!server.Bind(error)) {
    std::cerr << "stormap-web: " << error << '\n';
    return kExitFailure;
  }
  std::cout << "stormap-web: serving " << installation.directory.string() << " at http://" << server.Address() << ":"
            << server.Port() << "/" << std::endl;

  // The first signal stops the server in order: nothing more is accepted, no queued run
  // starts, the running ones are ended, and the work directory goes once the connections'
  // threads are done. A second one ends it at once.
  std::atomic<bool> served{false};
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (served) return;
    maps.Shutdown();
    server.Stop();
    sigwait(&stopSignals, &signal);
    if (served) return;
    KillRunningChildren();
    // The runs' own threads may be removing their directories at the same moment.
    std::error_code removeError;
    for (int attempt = 0; attempt < 5 && fs::exists(root.Path(), removeError); ++attempt) {
      fs::remove_all(root.Path(), removeError);
    }
    ::_exit(128 + signal);
  });
  const bool ok = server.Run();
  // Ended by anything but a signal, or done after one: the signal thread is released by one
  // of its own.
  served = true;
  ::pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return ok ? 0 : kExitFailure;
}
