// SPDX-License-Identifier: MIT
// The reports subcommand: CSV files into the yearly severe-report and tornado files.
#include <ostream>

#include "import/commands.hpp"
#include "import/report_import.hpp"
#include "import/report_records.hpp"
#include "import/zip_archive.hpp"

namespace sm::importer {

int RunReports(const ReportsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    Reporter reporter(&err);
    std::vector<ReportBatch> batches;
    ReportCsvOptions options;
    options.kind = command.kind;
    options.dailyDate = command.dailyDate;
    CountyIndex counties;
    if (!command.counties.empty()) {
      counties = ReadCountyIndex(command.counties);
      options.counties = &counties;
    }
    long wholeTracks = 0;
    auto take = [&](const std::string& name, const std::string& bytes) {
      ReportBatch batch;
      const ReportCsvSummary s = ReadReportCsvText(name, bytes, options, batch.records, reporter);
      batch.source = s.daily ? ReportSource::kDaily : ReportSource::kDatabase;
      batch.dailyDay = s.dailyDay;
      batch.dailyKinds = s.dailyKinds;
      batches.push_back(std::move(batch));
      wholeTracks += s.wholeTrackRows;
      out << name << ": " << s.rows << " rows, " << s.records << " records, " << s.skipped << " rows not used\n";
    };
    for (const std::string& input : command.inputs) {
      const bool zip = input.size() > 4 && (input.compare(input.size() - 4, 4, ".zip") == 0 || input.compare(input.size() - 4, 4, ".ZIP") == 0);
      if (!zip) {
        take(input, ReadWholeFile(input));
        continue;
      }
      // An archive as the database is distributed: each CSV file in it.
      for (const ZipEntry& entry : ReadZipArchive(input)) {
        const std::string lower = entry.name.size() > 4 ? entry.name.substr(entry.name.size() - 4) : std::string();
        if (lower == ".csv" || lower == ".CSV") {
          take(entry.name, entry.bytes);
        } else {
          reporter.Note(input + ": " + entry.name + " is no CSV file; left out");
        }
      }
    }
    if (wholeTracks > 0) {
      out << wholeTracks << " whole-track rows of multi-state tornadoes left out: their state segments are imported\n";
    }
    for (const YearFileSummary& y : MergeIntoYearFiles(command.dataDir, batches)) {
      out << YearFileName("SVR", y.year) << ": " << y.severeRecords << " records (" << y.added << " new, " << y.removed
          << " replaced or superseded, " << y.unchanged << " already there";
      if (y.supersededDaily > 0) out << ", " << y.supersededDaily << " daily reports left out: the database holds their year";
      out << "); " << YearFileName("TORN", y.year) << ": " << y.tornadoRecords << " records\n";
      if (y.notInImport > 0) {
        reporter.Note(YearFileName("SVR", y.year) + ": " + std::to_string(y.notInImport) +
                      " database records of earlier imports have a number this import does not hold; kept (a report "
                      "that a new release withdrew stays until the year is imported into an empty data directory)");
      }
    }
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace sm::importer
