// SPDX-License-Identifier: MIT
// A yearly report file read by the year loop: records, selection, plotting, statistics and
// the count grid. The first byte of the input chooses keywords; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "common/run_settings.hpp"
#include "fuzz_support.hpp"
#include "platform/machine.hpp"
#include "reports/period_reading.hpp"
#include "reports/statistics.hpp"
#include "reports/year_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  sm::fuzz::EnterWorkDirectory();
  sm::platform::Machine& machine = sm::fuzz::QuietMachine();
  const unsigned options = data[0];
  const std::string_view file = sm::fuzz::InputText(data + 1, size - 1);

  sm::common::RunSettings settings = sm::fuzz::PeriodSettings("010190 0000", "123190 2400");
  settings.gridDirectory = "GRIDS/";
  settings.stationText = "OKC";
  settings.scale = 1;
  if (options & 1u) settings.plotFScale = true;
  if (options & 2u) settings.plotHailSize = true;
  if (options & 4u) settings.plotWindSpeed = true;
  if (options & 8u) settings.radiusMiles = 300;
  if (options & 16u) settings.ignoreMonth = settings.ignoreDay = settings.ignoreTime = true;
  if (options & 32u) {
    settings.countGrid = true;
    settings.gridName = "FZ";
  }
  if (options & 64u) {
    // Tornadoes only: the tornado file is read to its end.
    settings.hailLower = settings.windLower = 999;
    settings.fatalitiesLowerTornado = 0;
  }
  if (options & 128u) {
    settings.stateFilter = 40;
    settings.countyFilter = 109;
  }
  sm::fuzz::WriteInput((options & 64u) ? "DATA/TORN1990" : "DATA/SVR1990", file);
  sm::fuzz::RemoveFile((options & 64u) ? "DATA/SVR1990" : "DATA/TORN1990");

  sm::reports::ReportFileState state;
  sm::reports::ChooseYearFile(settings, 1990, state);
  sm::reports::StatisticsTable statistics{};
  sm::reports::ReadReportPeriod(settings, state, sm::fuzz::OklahomaProjection(), 300 * 2.116f, statistics, machine);
  return 0;
}
