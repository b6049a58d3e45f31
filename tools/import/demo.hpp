// SPDX-License-Identifier: MIT
// A small DEMONSTRATION database: made-up reports, watches and an outlook of one day, so a
// new installation shows a full map before any real data is imported. Every record is
// marked as made up (DEMO / DEMONSTRATION in columns the program does not read).
#pragma once

#include <string>
#include <vector>

#include "import/outlook_import.hpp"
#include "import/watch_import.hpp"

namespace sm::importer {

/// The day of the demonstration: 20 May 2049, a year no real database holds yet, so the
/// made-up reports can never mix with imported ones. Its command line dates read 052049.
constexpr int kDemoYear = 2049;
constexpr int kDemoMonth = 5;
constexpr int kDemoDay = 20;

/// The made-up data, the same for the same seed.
struct DemoDatabase {
  std::vector<std::string> reportRecords;
  std::vector<WatchFields> watches;
  OutlookProduct outlook;
};

[[nodiscard]] DemoDatabase MakeDemoDatabase(unsigned seed);

/// Writes the demonstration into the yearly files of dataDir (SVR2049, TORN2049, WW2049,
/// ACS2049) and a DEMONSTRATION.TXT that says what they are.
void WriteDemoDatabase(const std::string& dataDir, const DemoDatabase& demo);

}  // namespace sm::importer
