// SPDX-License-Identifier: MIT
// Map requests as stormap runs, and their outputs or failures as replies.
#include "web/map_service.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "common/numbers.hpp"
#include "web/child_process.hpp"
#include "web/export_layers.hpp"
#include "web/line_check.hpp"
#include "web/print_out.hpp"

namespace sm::web {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Output files of a run, inside its own directory; the run is told them relative to it, so
// that what it writes into its outputs (an export's metadata and the statistics hold its
// command line) names no path of this server.
constexpr const char* kScreenFile = "screen.png";
constexpr const char* kPrintFile = "print.txt";
constexpr const char* kArchiveFile = "archive.zip";
// The name the runs are started under, whatever the path of the program.
constexpr const char* kProgramName = "stormap";
constexpr std::string_view kExportStem = "output";
// Identifiers offered for a station that is not in the file.
constexpr std::size_t kSimilarStations = 8;
constexpr const char* kStatsFile = "stats.json";
constexpr const char* kViewFile = "view.json";
// Keys after plotting that print the totals with the screen, then the statistics report.
constexpr const char* kPrintKeys = "PS";
// The exit statuses of stormap (its --capabilities lists them).
constexpr int kOutputFailedExit = 1;
constexpr int kUsageExit = 2;
constexpr int kStationNotFoundExit = 3;
constexpr int kInstallationExit = 4;

// Binary mode keeps images byte for byte. A file that exists but is empty still sets ok to true;
// ok is false when the file cannot be opened, which is how Map learns that a run left no output.
std::string ReadWholeFile(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  if (!ok) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = !in.bad();
  return bytes;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    // The carriage return goes before the test for emptiness, so a blank CRLF line is dropped like
    // a blank LF one: "A\r\n\r\nB" gives A and B.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// stormap's standard-error lines as a client should see them: the notes on where the run's
// own files went are left out, and the run directory is left out of the names of the rest.
std::vector<std::string> Messages(std::string_view err, const fs::path& runDirectory) {
  std::vector<std::string> messages;
  // The closing slash belongs to the prefix, so that removing it leaves a bare relative name:
  // "cannot write <run directory>/print.txt" becomes "cannot write print.txt".
  const std::string prefix = runDirectory.string() + "/";
  for (std::string line : SplitLines(err)) {
    if (line.find(" written to " + prefix) != std::string::npos) continue;
    // The search resumes at the place of the erasure, not after it, so a prefix that moves up into
    // that place is found too.
    for (std::size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at)) line.erase(at, prefix.size());
    messages.push_back(std::move(line));
  }
  return messages;
}

// A file name for saving an output, without its extension: the begin date and the station
// of the line.
std::string SaveStem(std::string_view line) {
  std::string name = "stormap";
  for (std::string_view part : {line.substr(0, std::min<std::size_t>(6, line.size())),
                                line.size() > 24 ? line.substr(24, 3) : std::string_view()}) {
    std::string clean;
    for (char c : part) {
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) clean += c;
    }
    if (!clean.empty()) name += "-" + clean;
  }
  return name;
}

std::string SaveName(std::string_view line, std::string_view extension) { return SaveStem(line) + "." + std::string(extension); }

Reply JsonReply(int status, const json& body) {
  Reply reply;
  reply.status = status;
  reply.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return reply;
}

// The stations as the page offers them: a station number only where the file gives one.
json StationsJson(const std::vector<NamedStation>& list) {
  constexpr long kNoNumber = 99999;
  json stations = json::array();
  for (const NamedStation& s : list) {
    json station = {{"id", s.identifier}, {"name", s.name}, {"state", s.state}, {"latitude", s.latitude},
                    {"longitude", s.longitude}};
    station["number"] = s.number == kNoNumber || s.number == 0 ? json(nullptr) : json(s.number);
    stations.push_back(std::move(station));
  }
  return stations;
}

// The verification summary lines of an export, without their program prefix, and the other
// messages apart from them.
constexpr std::string_view kVerificationPrefix = "stormap verification: ";
json VerificationLines(const std::vector<std::string>& messages) {
  json lines = json::array();
  for (const std::string& m : messages) {
    if (m.rfind(kVerificationPrefix, 0) == 0) lines.push_back(m.substr(kVerificationPrefix.size()));
  }
  return lines;
}
json OtherMessages(const std::vector<std::string>& messages) {
  json lines = json::array();
  for (const std::string& m : messages) {
    if (m.rfind(kVerificationPrefix, 0) != 0) lines.push_back(m);
  }
  return lines;
}

// nlohmann::json turns a braced list of pairs that each begin with a string into an object, so
// this is {"status": ..., "error": ...} and not an array.
json ErrorJson(int status, const std::string& message) { return {{"status", status}, {"error", message}}; }

// What the program says it has (--capabilities): its options, less those of the outputs whose
// libraries it cannot load.
std::set<std::string> ProgramOptions(const fs::path& program, const fs::path& workParent) {
  const ChildResult run = RunChild({program.string(), "--capabilities"}, {"PATH=/usr/bin:/bin", "LC_ALL=C"}, workParent,
                                   ChildLimits{std::chrono::milliseconds(10000), 1u << 20});
  std::set<std::string> options;
  if (run.exitCode != 0) return options;
  const json capabilities = json::parse(run.out, nullptr, false);
  if (!capabilities.is_object()) return options;
  const auto list = capabilities.find("options");
  if (list == capabilities.end() || !list->is_array()) return options;
  for (const json& option : *list) {
    const auto name = option.is_object() ? option.find("name") : option.end();
    if (name != option.end() && name->is_string()) options.insert(name->get<std::string>());
  }
  const auto outputs = capabilities.find("outputs");
  if (outputs == capabilities.end() || !outputs->is_object()) return options;
  for (const json& output : *outputs) {
    if (!output.is_object()) continue;
    const auto available = output.find("available");
    const auto option = output.find("option");
    if (available != output.end() && available->is_boolean() && !available->get<bool>() && option != output.end() &&
        option->is_string()) {
      options.erase(option->get<std::string>());
    }
  }
  return options;
}

}  // namespace

const std::vector<FormatInfo>& Formats() {
  static const std::vector<FormatInfo> kFormats = {
      {"svg", "--figure", "svg", "image/svg+xml", false, false},
      {"pdf", "--figure", "pdf", "application/pdf", false, false},
      {"png", "--figure", "png", "image/png", false, false},
      {"screen", "", "png", "image/png", false, false},
      {"stats", "", "json", "application/json", false, false},
      {"geojson", "--export", "geojson", "application/geo+json", true, false},
      {"csv", "--export", "csv", "text/csv; charset=utf-8", true, false},
      {"gpkg", "--export", "gpkg", "application/geopackage+sqlite3", true, false},
      {"kml", "--export", "kml", "application/vnd.google-earth.kml+xml", true, false},
      // Every layer, each in a file of its own, in one archive.
      {"geojson.zip", "--export", "geojson", "application/zip", true, true},
      {"csv.zip", "--export", "csv", "application/zip", true, true},
      {"shp.zip", "--export", "shp", "application/zip", true, true},
      // The page's view: every layer of the export with the statistics and the verification.
      {"view", "--export", "geojson", "application/json", false, false},
  };
  return kFormats;
}

MapService::MapService(Installation installation, ServiceSettings settings)
    : m_installation(std::move(installation)),
      m_settings(std::move(settings)),
      m_queue(m_settings.runsAtOnce, m_settings.runsWaiting) {
  m_cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_options = ProgramOptions(m_settings.stormapProgram, m_settings.workParent);
  if (m_installation.stationFile.empty()) {
    m_stationError = m_installation.directory.string() + " has no STANDARD.STN";
  } else {
    (void)m_stations.Load(m_installation.stationFile, m_stationError);
  }
}

MapService::~MapService() {
  if (m_cancelFd >= 0) ::close(m_cancelFd);
}

void MapService::Shutdown() noexcept {
  m_queue.Close();
  const std::uint64_t one = 1;
  if (m_cancelFd >= 0) (void)!::write(m_cancelFd, &one, sizeof one);
}

Reply MapService::Error(int status, const std::string& message) { return JsonReply(status, ErrorJson(status, message)); }

Reply MapService::FormatList() const {
  json formats = json::array();
  for (const FormatInfo& f : Formats()) {
    const bool available = f.option.empty() || Supports(f.option);
    formats.push_back({{"name", f.name}, {"available", available}, {"contentType", f.contentType}});
  }
  return JsonReply(200, {{"formats", formats}, {"utc", Supports("--utc")}});
}

Reply MapService::Stations(std::string_view prefix, std::size_t limit) const {
  if (!m_stationError.empty()) return Error(500, "the station file cannot be read: " + m_stationError);
  return JsonReply(200, {{"prefix", common::UpperCase(prefix)}, {"stations", StationsJson(m_stations.Search(prefix, limit))}});
}

Reply MapService::Map(const MapQuery& query) {
  const std::string& line = query.line;
  const auto format = std::find_if(Formats().begin(), Formats().end(), [&](const FormatInfo& f) { return f.name == query.format; });
  if (format == Formats().end()) {
    std::string names;
    for (const FormatInfo& f : Formats()) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return Error(400, "unknown format \"" + query.format + "\": one of " + names);
  }
  if (!format->option.empty() && !Supports(format->option)) {
    return Error(501, "format " + std::string(format->name) + " needs stormap " + std::string(format->option) +
                          ", which this stormap does not have");
  }
  if (query.utc && !Supports("--utc")) return Error(501, "UTC times need stormap --utc, which this stormap does not have");
  if (auto refused = CheckLine(line)) {
    json body = ErrorJson(400, *refused);
    body["line"] = line.size() > kLongestLine ? line.substr(0, kLongestLine) + "..." : line;
    return JsonReply(400, body);
  }

  const std::string outputName = std::string(kExportStem) + "." + std::string(format->extension);
  // The run's working directory is its own: every place is told it relative to it.
  std::vector<std::string> argv = {kProgramName, "--no-window", "--png", kScreenFile, "--printer", kPrintFile};
  const bool view = format->name == "view";
  if (format->name == "stats" || view) {
    // The figures come from --stats; the keys print the totals and the report for its text.
    argv.insert(argv.end(), {"--stats", kStatsFile});
    if (!HasPrintKeyword(line)) argv.insert(argv.end(), {"--keys", kPrintKeys});
  }
  if (!format->option.empty()) {
    argv.insert(argv.end(), {std::string(format->option), outputName});
  }
  if (query.utc) argv.emplace_back("--utc");
  argv.insert(argv.end(), {"--dir", ".", "--", line});
  return Run(m_settings.stormapProgram, argv,
             [&](const RunDirectory& dir, const ChildResult& run, const std::vector<std::string>& messages) {
               return Answer(query, *format, dir, run, messages);
             });
}

Reply MapService::Run(const fs::path& program, const std::vector<std::string>& argv, const RunAnswer& answer) {
  RunQueue::Turn turn(m_queue, m_settings.timeLimit);
  switch (turn.Result()) {
    case RunQueue::Outcome::Granted: break;
    case RunQueue::Outcome::Full:
      return Error(503, "the server is busy: every place in its queue of runs is taken; try again shortly");
    case RunQueue::Outcome::TimedOut:
      return Error(503, "the server is busy: no run could start in time; try again shortly");
    case RunQueue::Outcome::Closed: return Error(503, "the server is stopping");
  }

  RunDirectory dir(m_settings.workParent, m_installation);
  if (!dir.Ok()) return Error(500, "no working directory for the run: " + dir.Error());
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + dir.Path().string(),
                                          "TMPDIR=" + dir.Path().string(),
                                          "STORMAP_THREADS=" + std::to_string(std::max(1u, m_settings.runThreads))};
  for (const std::string& name : m_settings.passedEnvironment) {
    if (const char* value = std::getenv(name.c_str())) environment.push_back(name + "=" + value);
  }
  ChildLimits limits{m_settings.timeLimit, m_settings.outputLimitBytes};
  limits.memoryLimitBytes = m_settings.runMemoryBytes;
  limits.cancelFd = m_cancelFd;
  const ChildResult run = RunChild(program, argv, environment, dir.Path(), limits);
  if (!run.started) return Error(500, argv.front() + " could not be started: " + run.startError);
  if (run.cancelled) return Error(503, "the server is stopping: the run was ended");
  return answer(dir, run, Messages(run.err, dir.Path()));
}

Reply MapService::Answer(const MapQuery& query, const FormatInfo& format, const RunDirectory& dir, const ChildResult& run,
                         const std::vector<std::string>& messages) const {
  const std::string& line = query.line;
  const fs::path screen = dir / kScreenFile;
  const fs::path print = dir / kPrintFile;
  const fs::path statsFile = dir / kStatsFile;
  const fs::path output = dir / (std::string(kExportStem) + "." + std::string(format.extension));
  const bool view = format.name == "view";
  auto failure = [&](int status, const std::string& message) {
    json body = ErrorJson(status, message);
    body["line"] = line;
    body["messages"] = messages;
    body["output"] = SplitLines(run.out);
    return JsonReply(status, body);
  };
  if (run.timedOut) {
    return failure(504, "the run took longer than " + std::to_string(m_settings.timeLimit.count()) +
                            " ms and was ended");
  }
  if (run.signal != 0) return failure(500, "stormap was ended by signal " + std::to_string(run.signal));
  if (run.exitCode == kStationNotFoundExit) {
    const std::string station = line.size() > 24 ? std::string(common::TrimBlanks(line.substr(24, 3))) : std::string();
    // A line that stops before the station's columns names none: the line is at fault, not the station file.
    if (station.empty()) return failure(400, "the line names no station: columns 25-27, after the two date/time groups, are blank");
    json body = ErrorJson(404, "station " + station + " is not in the station file");
    body["line"] = line;
    body["station"] = station;
    body["similar"] = StationsJson(m_stations.SpelledLike(station, kSimilarStations));
    body["messages"] = messages;
    body["output"] = SplitLines(run.out);
    return JsonReply(404, body);
  }
  if (run.exitCode == kUsageExit) return failure(400, "stormap cannot read the line");
  if (run.exitCode == kInstallationExit) {
    return failure(500, "the installation is missing or unreadable (its stormap.cfg, projection, station file or data "
                        "directory; see the messages)");
  }
  if (run.exitCode == kOutputFailedExit) return failure(500, "stormap could not write what the request asks for");
  if (run.exitCode != 0) return failure(500, "stormap failed with exit status " + std::to_string(run.exitCode));
  if (!fs::exists(screen)) {
    // stormap ended before its map: the usage text (an empty line or HELP), or a line too
    // short to hold a period.
    const std::string normalised(common::TrimBlanks(common::UpperCase(line)));
    if (normalised.empty() || normalised == "HELP") {
      json body = ErrorJson(400, "the line is empty or HELP: stormap shows its usage text");
      body["line"] = line;
      body["usage"] = run.out;
      return JsonReply(400, body);
    }
    return failure(400, "the line is too short: it needs at least the begin date mmddyy");
  }

  bool ok = false;
  if (format.zipped) {
    std::string error;
    Reply reply;
    const fs::path archive = dir / kArchiveFile;
    if (!ZipArchive(ExportFiles(dir.Path(), kExportStem), kExportStem, SaveStem(line), archive, error) ||
        (reply.file = ReplyFile::Open(archive, error)) == nullptr) {
      return failure(500, "the export cannot be packed: " + error);
    }
    reply.contentType = std::string(format.contentType);
    reply.fileName = SaveName(line, std::string(format.extension) + ".zip");
    reply.attachment = true;
    return reply;
  }
  if (format.name == "stats" || view) {
    const std::string statsText = ReadWholeFile(statsFile, ok);
    if (!ok) return failure(500, "stormap wrote no statistics");
    const std::string raw = ReadWholeFile(print, ok);
    if (!ok) return failure(500, "stormap printed nothing");
    std::string error;
    std::optional<json> statistics = StatisticsReply(statsText, raw, error);
    if (!statistics) return failure(500, error);
    json body = std::move(*statistics);
    body["line"] = line;
    body["messages"] = messages;
    if (view) {
      json answer = {{"line", line}, {"messages", OtherMessages(messages)}, {"verification", VerificationLines(messages)},
                     {"stats", std::move(body)}};
      answer["stats"].erase("messages");
      // The view is written to a file of the run and answered from it: the layers, JSON
      // already, are copied in as they are rather than parsed again or held in memory.
      const fs::path viewFile = dir / kViewFile;
      {
        std::ofstream out(viewFile, std::ios::binary | std::ios::trunc);
        std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
        text.back() = ',';
        out << text << "\"layers\":";
        if (!WriteGeoJsonLayers(ExportFiles(dir.Path(), kExportStem), kExportStem, out, error)) {
          return failure(500, "the export cannot be read: " + error);
        }
        out << '}';
        out.close();
        if (!out) return failure(500, "the view cannot be written in the run's directory");
      }
      Reply reply;
      reply.file = ReplyFile::Open(viewFile, error);
      if (reply.file == nullptr) return failure(500, "the view cannot be read back: " + error);
      reply.fileName = SaveName(line, "view.json");
      return reply;
    }
    Reply reply = JsonReply(200, body);
    reply.fileName = SaveName(line, "json");
    return reply;
  }
  const fs::path& file = format.name == "screen" ? screen : output;
  Reply reply;
  std::string error;
  reply.file = ReplyFile::Open(file, error);
  if (reply.file == nullptr) return failure(500, "stormap made no " + std::string(format.name) + " output");
  reply.contentType = std::string(format.contentType);
  reply.fileName = SaveName(line, format.name == "screen" ? "screen.png" : format.extension);
  reply.attachment = format.attachment;
  return reply;
}

}  // namespace sm::web
