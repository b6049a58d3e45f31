// SPDX-License-Identifier: MIT
// The reading of a period's yearly report files: read, parsed and selected on the run's pool,
// plotted in order on the caller.
#pragma once

#include <memory>

#include "reports/statistics.hpp"
#include "reports/year_files.hpp"

namespace sm::common {
struct RunSettings;
}
namespace sm::map {
class Projection;
}
namespace sm::platform {
class Machine;
}
namespace sm::scene {
class Listener;
}

namespace sm::reports {

class ReportFilter;
class TornadoTally;

/// Reads every year of the period, from the begin year (whose file ChooseYearFile has
/// chosen into state) to the end year in full years, record by record: shows the progress
/// line on text row 60, selects each record and plots those selected. radiusLimit is
/// RAD= x 2.116 in the distance units of RangeAndBearing (unused without RAD=). On return
/// state holds the file choice of the last year for which ChooseYearFile ran. Files that
/// are missing, fail to read or end in a fragment are reported through machine.diag.
/// tornadoes, when given, counts the whole tornadoes of the plotted segments, with the values
/// files beside the yearly files (VALUES<year>.csv); the values of every plotted report are
/// read when listener asks for them (scene::Listener::WantsDatabaseValues, asked as the reading
/// begins). listener, when given, hears every report plotted or counted.
///
/// The files are read in pieces of a few thousand records, each read, parsed and selected as a
/// job of the machine's pool, a bounded number of them ahead of the plotting, which takes them
/// in order on the caller's thread; the pieces also find their records' lines in the values
/// files and prepare the tornado segments for the tally, which the plotting takes where they
/// are what reading the values in order finds. When the listener does not hear the tornado of
/// each segment (scene::Listener::WantsTornadoes), the segments of the years with values are
/// counted into tornadoes beside the plotting, in their order, on the pool: tornadoes is then
/// complete when the reading returns, and not before. The outputs are those of reading every
/// record in order on one thread, and the memory held is the same however many years are read.
void ReadReportPeriod(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                      float radiusLimit, StatisticsTable& statistics, platform::Machine& machine,
                      TornadoTally* tornadoes = nullptr, scene::Listener* listener = nullptr);

/// ReadReportPeriod begun before its turn. Begin chooses and opens the files of the first years
/// and hands their first pieces to the pool: nothing is drawn, told or counted, so that the run
/// draws its map meanwhile. Read then does all that ReadReportPeriod does, in the same order
/// (it begins if Begin was not called). The settings, state, projection, statistics and
/// machine must outlive the reading and stay as they are until Read, but for the screen and
/// the machine's messages. further, when given, selects among the reports the line selected
/// (ReportFilter) and must outlive the reading.
class PeriodReading {
 public:
  PeriodReading(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                float radiusLimit, StatisticsTable& statistics, platform::Machine& machine,
                const ReportFilter* further = nullptr, TornadoTally* tornadoes = nullptr,
                scene::Listener* listener = nullptr);
  ~PeriodReading();
  PeriodReading(const PeriodReading&) = delete;
  PeriodReading& operator=(const PeriodReading&) = delete;

  void Begin();
  void Read();

 private:
  struct Parts;
  const common::RunSettings& m_settings;
  ReportFileState& m_state;
  platform::Machine& m_machine;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace sm::reports
