// SPDX-License-Identifier: MIT
// The reports subcommand: CSV files into the yearly severe-report and tornado files.
#include <new>
#include <ostream>

#include "import/commands.hpp"
#include "import/report_import.hpp"
#include "import/report_records.hpp"
#include "import/zip_archive.hpp"

namespace sm::importer {

// Reads each input, a CSV file or a zip archive of CSV files, into a batch of report records and
// then merges all batches into the yearly files in one call. The merge comes after the loop, so an
// input that cannot be read ends the run before any yearly file is touched. The lambda report is
// the one place where a batch gets its source, day, years and excerpt flag, which the merge rules
// depend on. Results go to out, notes and failures to err; the return value is 0 on success and 1
// on any exception caught here.
int RunReports(const ReportsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    CreateDataDirectory(command.dataDir);
    LockDataDirectory(command.dataDir, err);
    Reporter reporter(command.quiet ? nullptr : &err);
    std::vector<ReportBatch> batches;
    ReportCsvOptions options;
    options.kind = command.kind;
    options.dailyDate = command.dailyDate;
    // Declared outside the if because options keeps only a pointer to it, and every read in the
    // loop below uses options.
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
      // The records must be counted before the batch is moved into the vector on the next line.
      recordsRead += batch.records.size();
      batches.push_back(std::move(batch));
      wholeTracks += s.wholeTrackRows;
      out << name << ": " << Counted(s.rows, "row", "rows") << ", " << Counted(s.records, "record", "records") << ", "
          << Counted(s.skipped, "row", "rows") << " not used\n";
    };
    for (const std::string& input : command.inputs) {
      // Running out of memory is told with the file that was being read.
      try {
        // Only the endings .zip and .ZIP count, with at least one character before them; any other
        // name is read as a CSV file.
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
            try {
              // The member is handed to the sink piece by piece as it is unpacked, so a piece may
              // end in the middle of a row.
              archive.Read(member, [&](std::string_view piece) { sink.Add(piece); });
            } catch (...) {
              // A member that fails halfway never reaches Finish, so no batch is made of the rows
              // already taken in.
              sink.Stop();
              throw;
            }
            ReportBatch batch;
            const ReportCsvSummary s = sink.Finish(batch.records);
            report(member.name, std::move(batch), s);
          } else {
            reporter.Note(input + ": " + member.name + " is no CSV file; left out");
          }
        }
      } catch (const std::bad_alloc&) {
        // Rethrown as an ImportError to name the input. The merge has not started at this point,
        // so the yearly files are as they were.
        throw ImportError(input + ": out of memory while importing it (" +
                        Counted(static_cast<long>(recordsRead), "record", "records") + " read so far); nothing was written");
      }
    }
    if (wholeTracks > 0) {
      out << Counted(wholeTracks, "whole-track row", "whole-track rows")
          << " of multi-state tornadoes left out: their state segments are imported\n";
    }
    // One summary comes back for each year merged. With 5 new, 90 already there and 10 kept, the
    // line reports 105 records; the replaced ones are not part of that sum.
    for (const YearFileSummary& y : MergeIntoYearFiles(command.dataDir, batches)) {
      // The parts before the semicolon add up to the records written; what follows it was not written.
      out << YearFileName("SVR", y.year) << ": " << Counted(y.severeRecords, "record", "records") << " (" << y.added << " new, "
          << y.unchanged << " already there, " << y.kept << " kept from earlier imports; " << y.removed
          << " replaced or superseded";
      if (y.supersededDaily > 0) {
        out << ", " << Counted(y.supersededDaily, "daily report", "daily reports") << " left out: the database holds "
            << (y.supersededDaily == 1 ? "its" : "their") << " year";
      }
      out << "); " << YearFileName("TORN", y.year) << ": " << Counted(y.tornadoRecords, "record", "records") << "\n";
      // Withdrawn records were removed, so they get a note of their own that names --excerpt, the
      // option under which such records are kept instead.
      if (y.withdrawn > 0) {
        const bool one = y.withdrawn == 1;
        reporter.Note(YearFileName("SVR", y.year) + ": " + Counted(y.withdrawn, "database record", "database records") +
                      " of an earlier import " + (one ? "is" : "are") + " not in this one and " + (one ? "was" : "were") +
                      " removed (a database file stands for the whole years it holds; give --excerpt for a file that "
                      "holds only some reports)");
      }
      if (y.notInExcerpt > 0) {
        reporter.Note(YearFileName("SVR", y.year) + ": " + Counted(y.notInExcerpt, "database record", "database records") +
                      " of earlier imports " + (y.notInExcerpt == 1 ? "is" : "are") + " not in the excerpt; kept");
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
