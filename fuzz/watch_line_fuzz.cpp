// SPDX-License-Identifier: MIT
// One line of a yearly watch file: its fields and the selection rules, under several settings.
#include <cstddef>
#include <cstdint>

#include "common/run_settings.hpp"
#include "fuzz_support.hpp"
#include "watches/watch_record.hpp"

// Reads the input as one watch record and puts it through the selection twice: first against a
// fixed one-day period, then with the ignore flags set and the forecaster taken from the record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto record = sm::watches::ParseWatchRecord(sm::fuzz::InputText(data, size));
  sm::common::RunSettings settings;
  settings.beginYearText = "90";
  settings.beginMonthText = "05";
  settings.beginDayText = "20";
  settings.beginTime = 1200;
  settings.endYearText = "90";
  settings.endMonthText = "05";
  settings.endDayText = "21";
  settings.endTime = 1200;
  settings.endYear = 90;
  settings.endMonth = 5;
  settings.endDay = 21;
  settings.currentYearText = "90";
  settings.watchKinds = sm::common::WatchKinds::Tornado;
  (void)sm::watches::SelectWatchRecord(record, settings);
  settings.ignoreMonth = settings.ignoreDay = settings.ignoreTime = settings.ignoreYear = true;
  settings.issuedWatchesOnly = true;
  // Taking the number from the parsed record lets the two forecasters agree whatever the input
  // holds; a fixed number would seldom match.
  settings.forecasterNumber = record.forecaster;
  (void)sm::watches::SelectWatchRecord(record, settings);
  return 0;
}
