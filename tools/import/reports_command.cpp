// SPDX-License-Identifier: MIT
// The reports subcommand: CSV files into the yearly severe-report and tornado files.
#include <ostream>

#include "import/commands.hpp"
#include "import/report_import.hpp"
#include "import/report_records.hpp"

namespace sm::importer {

int RunReports(const ReportsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    Reporter reporter(&err);
    std::vector<std::string> records;
    ReportCsvOptions options;
    options.kind = command.kind;
    options.dailyDate = command.dailyDate;
    CountyIndex counties;
    if (!command.counties.empty()) {
      counties = ReadCountyIndex(command.counties);
      options.counties = &counties;
    }
    long wholeTracks = 0;
    for (const std::string& input : command.inputs) {
      const ReportCsvSummary s = ReadReportCsv(input, options, records, reporter);
      wholeTracks += s.wholeTrackRows;
      out << input << ": " << s.rows << " rows, " << s.records << " records, " << s.skipped << " rows not used\n";
    }
    if (wholeTracks > 0) {
      out << wholeTracks << " whole-track rows of multi-state tornadoes left out: their state segments are imported\n";
    }
    for (const YearFileSummary& y : MergeIntoYearFiles(command.dataDir, records)) {
      out << YearFileName("SVR", y.year) << ": " << y.severeRecords << " records (" << y.added << " new, " << y.duplicates
          << " duplicates dropped); " << YearFileName("TORN", y.year) << ": " << y.tornadoRecords << " records\n";
    }
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace sm::importer
