// SPDX-License-Identifier: MIT
// What the web server answers, free of any HTTP library: a map request becomes one stormap
// run in a private directory, and its output or the reason it failed becomes a reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "web/child_process.hpp"
#include "web/reply_file.hpp"
#include "web/run_queue.hpp"
#include "web/stations.hpp"
#include "web/workspace.hpp"

namespace sm::web {

/// An answer: status, body and how to present it.
struct Reply {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  /// The body when it is an output file of the run (body is then empty): sent from the file.
  std::shared_ptr<const ReplyFile> file;
  std::string fileName;     ///< a name for saving the body, empty for none
  bool attachment = false;  ///< offer the body for saving rather than showing it
};

/// How the runs are made.
struct ServiceSettings {
  std::filesystem::path stormapProgram;  ///< the stormap program to run
  /// The stormap-verify program the history of a place runs; empty when there is none.
  std::filesystem::path verifyProgram;
  std::filesystem::path workParent;      ///< where the run directories are made
  std::chrono::milliseconds timeLimit{20000};
  std::size_t runsAtOnce = 4;
  std::size_t runsWaiting = 64;
  /// Output of a run kept for a reply (standard output and error each).
  std::size_t outputLimitBytes = 1u << 20;
  /// The address space each run may take, in bytes (0: no limit).
  std::size_t runMemoryBytes = 0;
  /// The threads each run may use (STORMAP_THREADS), so that the runs at once share the
  /// processors instead of each taking them all.
  unsigned runThreads = 1;
  /// Environment variables passed on to the runs, when set (sanitizer settings, for example);
  /// everything else of this process's environment stays here.
  std::vector<std::string> passedEnvironment = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
};

/// One request of /map: the line exactly as stormap reads it, the output wanted, and whether
/// the line's date/time groups are UTC.
struct MapQuery {
  std::string line;
  std::string format;
  bool utc = false;
};

/// The outputs of /map by name, and the option of stormap each needs.
struct FormatInfo {
  std::string_view name;         ///< "screen", "stats", "svg", ...
  std::string_view option;       ///< "--figure" or "--export", or empty when every stormap makes it
  std::string_view extension;    ///< of the output file
  std::string_view contentType;  ///< of the reply
  bool attachment;               ///< saved rather than shown
  bool zipped;                   ///< every file of the export in one zip archive
};
[[nodiscard]] const std::vector<FormatInfo>& Formats();

class MapService {
 public:
  /// Asks the program which of the options it has (the figure and export formats need
  /// theirs) and reads the station file.
  MapService(Installation installation, ServiceSettings settings);
  ~MapService();
  MapService(const MapService&) = delete;
  MapService& operator=(const MapService&) = delete;

  /// GET /map. Never throws for anything a request holds.
  [[nodiscard]] Reply Map(const MapQuery& query);
  /// GET /stations?prefix=: up to limit stations whose identifier starts with prefix.
  [[nodiscard]] Reply Stations(std::string_view prefix, std::size_t limit) const;
  /// GET /formats: the formats, and which of them this program's stormap can make.
  [[nodiscard]] Reply FormatList() const;

  /// What a run's answer is made from, while its directory is still there: the directory, how
  /// the program ended, and its standard-error lines as a client should see them (the run
  /// directory left out of every name).
  using RunAnswer = std::function<Reply(const RunDirectory& directory, const ChildResult& run,
                                        const std::vector<std::string>& messages)>;
  /// One run of a program of this server (stormap, stormap-verify) as every request's run: a
  /// turn of the queue, a private directory made from the installation (its working directory,
  /// every place of argv relative to it), the environment and the time, output and memory
  /// limits of the settings. The failures before the program ends by itself (the queue full or
  /// closed, no directory, not started, ended as the server stops) are answered here; any other
  /// end is answer's.
  [[nodiscard]] Reply Run(const std::filesystem::path& program, const std::vector<std::string>& argv, const RunAnswer& answer);
  [[nodiscard]] const ServiceSettings& Settings() const noexcept { return m_settings; }

  [[nodiscard]] bool Supports(std::string_view option) const { return m_options.count(std::string(option)) > 0; }
  [[nodiscard]] const Installation& GetInstallation() const noexcept { return m_installation; }
  [[nodiscard]] RunQueue& Queue() noexcept { return m_queue; }
  [[nodiscard]] const StationIndex& StationList() const noexcept { return m_stations; }
  /// The server stops: no queued run starts, and the running ones are ended at once (their
  /// requests are answered 503). Safe from any thread, once or more.
  void Shutdown() noexcept;

  /// An error reply: {"error": message, "status": status}.
  [[nodiscard]] static Reply Error(int status, const std::string& message);

 private:
  /// The reply of a /map run that ended by itself.
  [[nodiscard]] Reply Answer(const MapQuery& query, const FormatInfo& format, const RunDirectory& dir, const ChildResult& run,
                             const std::vector<std::string>& messages) const;

  Installation m_installation;
  ServiceSettings m_settings;
  std::set<std::string> m_options;  ///< the options stormap's --capabilities lists, less outputs it cannot make
  StationIndex m_stations;
  std::string m_stationError;
  RunQueue m_queue;
  int m_cancelFd = -1;  // readable once the runs must end (an eventfd)
};

}  // namespace sm::web
