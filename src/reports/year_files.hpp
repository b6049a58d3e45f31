// SPDX-License-Identifier: MIT
// The yearly report files: which file of a year is read, and the year-by-year reading.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "reports/statistics.hpp"

namespace sm::common {
struct RunSettings;
}
namespace sm::map {
class Projection;
}
namespace sm::platform {
class Machine;
}

namespace sm::reports {

class ReportFilter;
class TornadoTally;

/// Which file the reading of a year uses. reportFileKind: 1 severe-report file ("SVR"),
/// 0 tornado file ("TORN"), -1 none found (prefix "///", no file is read).
struct ReportFileState {
  std::string prefix;        ///< dataDirectory + "SVR", "TORN", or "///"
  float reportFileKind = 0;
  std::string fileName;      ///< the file of the current year: prefix + "1990"
  int currentYear = 0;       ///< full year being read
  /// Why the preferred file of the year was not taken ("SVR1990: No such file ..."), empty
  /// when it was. Reported by the reader for a year it reads.
  std::string missedFiles;
};

/// The name of a yearly file: prefix ("SVR", "TORN", "WW" after the data directory) and
/// the full year ("SVR1990", "SVR2005").
[[nodiscard]] std::string YearFileName(std::string_view prefix, int fullYear);

/// Decides which file kind the year uses and tests that it can be opened: the severe-report
/// file when hail or wind reports may be wanted (any of AL=, WL=, KLA=, KLW=, JLA=, JLW=,
/// DLA=, DLW= other than 999), else or failing that the tornado file, else none (-1).
/// Sets every field of state; never fails.
void ChooseYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state);

/// Reads every year of the period, from the begin year (whose file ChooseYearFile has
/// chosen into state) to the end year in full years, record by record: shows the progress
/// line on text row 60, selects each record and plots those selected. radiusLimit is
/// RAD= x 2.116 in the distance units of RangeAndBearing (unused without RAD=). On return
/// state holds the file choice of the last year for which ChooseYearFile ran. Files that
/// are missing, fail to read or end in a fragment are reported through machine.diag.
/// tornadoes, when given, counts the whole tornadoes of the plotted segments, with the values
/// files beside the yearly files (VALUES<year>.csv); the values of every plotted report are
/// read when the machine's listener asks for them (scene::Listener::WantsDatabaseValues).
void ReadReportPeriod(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                      float radiusLimit, StatisticsTable& statistics, platform::Machine& machine,
                      TornadoTally* tornadoes = nullptr);

/// ReadReportPeriod begun before its turn. Begin chooses and opens the files of the first years
/// and reads small ones (and the head of a large one) ahead on threads of its own: nothing is
/// drawn, told or counted, so that the run draws its map meanwhile. Read then does all that
/// ReadReportPeriod does, in the same order (it begins if Begin was not called). The settings,
/// state, projection, statistics and machine must outlive the reading and stay as they are
/// until Read, but for the screen and the machine's messages. further, when given, selects
/// among the reports the line selected (ReportFilter) and must outlive the reading.
class PeriodReading {
 public:
  PeriodReading(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                float radiusLimit, StatisticsTable& statistics, platform::Machine& machine,
                const ReportFilter* further = nullptr, TornadoTally* tornadoes = nullptr);
  ~PeriodReading();
  PeriodReading(const PeriodReading&) = delete;
  PeriodReading& operator=(const PeriodReading&) = delete;

  void Begin();
  void Read();

 private:
  void Begin(bool inTurn);
  struct Parts;
  const common::RunSettings& m_settings;
  ReportFileState& m_state;
  platform::Machine& m_machine;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace sm::reports
