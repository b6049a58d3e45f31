// SPDX-License-Identifier: MIT
// The command-line text of stormap: fixed columns, keywords, and the files they touch.
#include <cstddef>
#include <cstdint>

#include "common/run_settings.hpp"
#include "fuzz_support.hpp"
#include "reports/year_files.hpp"
#include "stormap/command_line.hpp"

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
  (void)sm::stormap::ParseRunSettings(sm::fuzz::InputText(data, size), settings, reportFile, quiet.diag);
  return 0;
}
