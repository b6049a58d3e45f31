// SPDX-License-Identifier: MIT
// The reports subcommand: CSV files into the yearly severe-report and tornado files.
#include <new>
#include <ostream>

#include "import/commands.hpp"
#include "import/report_import.hpp"
#include "import/report_records.hpp"
#include "import/zip_archive.hpp"

namespace sm::importer {

int RunReports(const ReportsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    LockDataDirectory(command.dataDir, err);
    Reporter reporter(command.quiet ? nullptr : &err);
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
    std::size_t recordsRead = 0;
    // Each file's records go into a batch of their own, which says where they came from.
    auto report = [&](const std::string& name, ReportBatch batch, const ReportCsvSummary& s) {
      batch.source = s.daily ? ReportSource::kDaily : ReportSource::kDatabase;
      batch.dailyDay = s.dailyDay;
      batch.dailyKinds = s.dailyKinds;
      batch.databaseKind = s.databaseKind;
      batch.databaseYears = s.databaseYears;
      batch.excerpt = command.excerpt;
      recordsRead += batch.records.size();
      batches.push_back(std::move(batch));
      wholeTracks += s.wholeTrackRows;
      out << name << ": " << s.rows << " rows, " << s.records << " records, " << s.skipped << " rows not used\n";
    };
    for (const std::string& input : command.inputs) {
      // Running out of memory is told with the file that was being read.
      try {
        const bool zip = input.size() > 4 && (input.compare(input.size() - 4, 4, ".zip") == 0 || input.compare(input.size() - 4, 4, ".ZIP") == 0);
        if (!zip) {
          ReportBatch batch;
          const ReportCsvSummary s = ReadReportCsv(input, options, batch.records, reporter);
          report(input, std::move(batch), s);
          continue;
        }
        // An archive as the database is distributed: each CSV file in it, unpacked as it is read.
        const ZipArchive archive(input);
        for (const ZipMember& member : archive.Members()) {
          const std::string lower = member.name.size() > 4 ? member.name.substr(member.name.size() - 4) : std::string();
          if (lower == ".csv" || lower == ".CSV") {
            ReportCsvSink sink(member.name, options, reporter);
            archive.Read(member, [&](std::string_view piece) { sink.Add(piece); });
            ReportBatch batch;
            const ReportCsvSummary s = sink.Finish(batch.records);
            report(member.name, std::move(batch), s);
          } else {
            reporter.Note(input + ": " + member.name + " is no CSV file; left out");
          }
        }
      } catch (const std::bad_alloc&) {
        throw ImportError(input + ": out of memory while importing it (" + std::to_string(recordsRead) +
                          " records read so far); nothing was written");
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
      if (y.withdrawn > 0) {
        reporter.Note(YearFileName("SVR", y.year) + ": " + std::to_string(y.withdrawn) +
                      " database records of an earlier import are not in this one and were removed (a database file "
                      "stands for the whole years it holds; give --excerpt for a file that holds only some reports)");
      }
      if (y.notInExcerpt > 0) {
        reporter.Note(YearFileName("SVR", y.year) + ": " + std::to_string(y.notInExcerpt) +
                      " database records of earlier imports are not in the excerpt; kept");
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    err << "stormap-import: out of memory while writing the yearly files; nothing was changed\n";
    return 1;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
