// SPDX-License-Identifier: MIT
// The command-line text of stormap: fixed columns, keywords, and the files they touch; the
// messages about how the line was read, and the line moved from UTC to CST.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/run_settings.hpp"
#include "fuzz_support.hpp"
#include "reports/year_files.hpp"
#include "stormap/command_line.hpp"
#include "stormap/command_line_checks.hpp"
#include "stormap/line_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  quiet.Reset();
  sm::common::RunSettings settings;
  // Non-empty prefixes keep every name the command line makes inside the work directory.
  settings.dataDirectory = "DATA/";
  settings.gridDirectory = "GRIDS/";
  settings.imageDirectory = "IMAGES/";
  sm::reports::ReportFileState reportFile;
  std::string text(sm::fuzz::InputText(data, size));
  std::string error;
  (void)sm::stormap::UtcGroupsToCst(text, error);
  std::vector<sm::stormap::KeywordRead> reads;
  if (sm::stormap::ParseRunSettings(text, settings, quiet.diag, &reads) == sm::stormap::ParseOutcome::Run) {
    sm::stormap::PrepareRunFiles(settings, reportFile, quiet.diag);
    // Every three-letter identifier is a known station, so that the hint of an ICAO identifier is made too.
    (void)sm::stormap::CheckCommandLine(settings, reads, [](std::string_view id) { return id.size() == 3; });
  }
  return 0;
}
