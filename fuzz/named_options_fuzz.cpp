// SPDX-License-Identifier: MIT
// stormap's named options: every value read (ISO moments, points, ranges, lists, names), the
// line they build, and that line read back as it was built, with no message about it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/iso_time.hpp"
#include "common/run_settings.hpp"
#include "fuzz_support.hpp"
#include "stormap/command_line.hpp"
#include "stormap/command_line_checks.hpp"
#include "stormap/named_options.hpp"

// The input is one option a line: its name (with or without the leading --) and, after the
// first blank, its value; the lines after a line "COUNTIES" are a CNTYMAP.DAT text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  const std::string text(sm::fuzz::InputText(data, size));
  sm::platform::PlatformOptions options;
  std::string counties;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line == "COUNTIES") {
      counties.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      break;
    }
    const std::size_t blank = line.find(' ');
    std::string name = line.substr(0, blank);
    if (name.rfind("--", 0) != 0) name = "--" + name;
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    options.extras.emplace_back(name, value);
    // The readers on their own, whatever the option.
    std::string error;
    (void)sm::common::ParseIsoMoment(value, sm::common::TimeZone::Utc, sm::common::DayPart::Last, error);
    (void)sm::common::ParseLatLon(value, error);
  }
  // --utc, stormap's own option, as the first byte's lowest bit says.
  if (!text.empty() && (static_cast<unsigned char>(text[0]) & 1) != 0) options.own.emplace_back("--utc", "");
  std::string error;
  const std::optional<sm::stormap::NamedRequest> request = sm::stormap::ReadNamedOptions(options, error);
  if (!request || !request->buildsLine) return 0;
  sm::stormap::InstallationLookups lookups;
  lookups.stationKnown = [](std::string_view id) { return id.size() == 3; };
  lookups.countiesNamed = [&](int state, std::string_view name, bool& known) {
    return sm::stormap::CountiesNamedIn(counties, state, name, known);
  };
  const std::optional<sm::stormap::NamedRun> run = sm::stormap::BuildNamedRun(*request, lookups, error);
  if (!run || run->line.empty()) return 0;
  // The line is read as it was built: no message about it.
  static sm::fuzz::QuietDiagnostics quiet;
  quiet.Reset();
  sm::common::RunSettings settings;
  settings.dataDirectory = "DATA/";
  settings.gridDirectory = "GRIDS/";
  settings.imageDirectory = "IMAGES/";
  std::vector<sm::stormap::KeywordRead> reads;
  if (sm::stormap::ParseRunSettings(run->line, settings, quiet.diag, &reads) != sm::stormap::ParseOutcome::Run) {
    std::abort();
  }
  if (!sm::stormap::CheckCommandLine(settings, reads, [](std::string_view) { return true; }).empty()) std::abort();
  return 0;
}
