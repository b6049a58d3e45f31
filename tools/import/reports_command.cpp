// SPDX-License-Identifier: MIT
// The reports subcommand: CSV files into the yearly severe-report and tornado files.
#include <algorithm>
#include <filesystem>
#include <new>
#include <ostream>
#include <system_error>

#include "import/commands.hpp"
#include "import/report_guards.hpp"
#include "import/report_import.hpp"
#include "import/report_records.hpp"
#include "import/zip_archive.hpp"
#include "platform/files.hpp"

namespace sm::importer {

namespace {

// Whether the name of an archive's member is of no data: what an archiver of another system
// adds (a __MACOSX/ folder of resource forks, hidden dot files such as ._NAME or .DS_Store).
bool HoldsNoData(const std::string& member) {
  if (member.rfind("__MACOSX/", 0) == 0) return true;
  const std::size_t slash = member.find_last_of('/');
  return member[slash == std::string::npos ? 0 : slash + 1] == '.';
}

// The summary line of a year: the parts before the semicolon add up to the records written;
// what follows it was not written.
std::string YearLine(const YearFileSummary& y) {
  std::string line = YearFileName("SVR", y.year) + ": " + Counted(y.severeRecords, "record", "records") + " (" +
                     std::to_string(y.added) + " new, " + std::to_string(y.unchanged) + " already there, " +
                     std::to_string(y.kept) + " kept from earlier imports; " + std::to_string(y.removed) + " replaced or superseded";
  if (y.supersededDaily > 0) {
    line += ", " + Counted(y.supersededDaily, "daily report", "daily reports") + " left out: the database holds " +
            (y.supersededDaily == 1 ? "its" : "their") + (y.supersededByPlace ? " state and day" : " year");
  }
  return line + "); " + YearFileName("TORN", y.year) + ": " + Counted(y.tornadoRecords, "record", "records");
}

}  // namespace

int RunReports(const ReportsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    // A dry run writes nothing, not even the directory or its lock.
    std::error_code ec;
    const bool there = std::filesystem::is_directory(platform::ResolvePath(command.dataDir.empty() ? "." : command.dataDir), ec);
    if (!command.dryRun) CreateDataDirectory(command.dataDir);
    if (!command.dryRun || there) LockDataDirectory(command.dataDir, err);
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
    auto report = [&](const std::string& name, ReportBatch batch, ReportCsvSummary s) {
      CheckNotDamaged(name, s);
      batch.file = name;
      batch.values.reserve(s.values.size());
      for (ValuesEntry& e : s.values) batch.values.emplace_back(e.hash, std::move(e.line));
      s.values.clear();
      batch.source = s.daily ? ReportSource::kDaily : ReportSource::kDatabase;
      batch.dailyDay = s.dailyDay;
      batch.dailyKinds = s.dailyKinds;
      batch.databaseKind = s.databaseKind;
      batch.databaseYears = s.databaseYears;
      batch.databaseYearRecords = s.databaseYearRecords;
      batch.excerpt = command.excerpt;
      recordsRead += batch.records.size();
      batches.push_back(std::move(batch));
      wholeTracks += s.wholeTrackRows;
      out << PrintableText(name) << ": " << Counted(s.rows, "row", "rows") << ", " << Counted(s.records, "record", "records") << ", "
          << Counted(s.skipped, "row", "rows") << " not used\n";
    };
    for (const std::string& input : command.inputs) {
      // Running out of memory is told with the file that was being read.
      try {
        const bool zip = input.size() > 4 && (input.compare(input.size() - 4, 4, ".zip") == 0 || input.compare(input.size() - 4, 4, ".ZIP") == 0);
        if (!zip) {
          ReportBatch batch;
          ReportCsvSummary s = ReadReportCsv(input, options, batch.records, reporter);
          report(input, std::move(batch), std::move(s));
          continue;
        }
        // An archive as the database is distributed: each CSV file in it, unpacked as it is read.
        const ZipArchive archive(input);
        std::vector<std::string> noData;
        for (const ZipMember& member : archive.Members()) {
          if (HoldsNoData(member.name)) {
            noData.push_back(member.name);
            continue;
          }
          const std::string lower = member.name.size() > 4 ? member.name.substr(member.name.size() - 4) : std::string();
          if (lower == ".csv" || lower == ".CSV") {
            ReportCsvSink sink(member.name, options, reporter);
            try {
              archive.Read(member, [&](std::string_view piece) { sink.Add(piece); });
            } catch (...) {
              sink.Stop();
              throw;
            }
            ReportBatch batch;
            ReportCsvSummary s = sink.Finish(batch.records);
            report(member.name, std::move(batch), std::move(s));
          } else {
            reporter.Note(input + ": " + member.name + " is no CSV file; left out");
          }
        }
        if (!noData.empty()) {
          reporter.Note(input + ": " + Counted(static_cast<long>(noData.size()), "member", "members") + " of another system's archiver (" +
                        noData.front() + (noData.size() > 1 ? ", ..." : "") + ") " + (noData.size() == 1 ? "holds" : "hold") +
                        " no data; left out");
        }
      } catch (const std::bad_alloc&) {
        throw ImportError(input + ": out of memory while importing it (" +
                        Counted(static_cast<long>(recordsRead), "record", "records") + " read so far); nothing was written");
      }
    }
    if (wholeTracks > 0) {
      out << Counted(wholeTracks, "whole-track row", "whole-track rows")
          << " of multi-state tornadoes left out: their state segments are imported\n";
    }
    // Nothing is written before every file is known to stand for what it replaces.
    const bool wholeYears = std::any_of(batches.begin(), batches.end(), [](const ReportBatch& b) {
      return b.source == ReportSource::kDatabase && !b.excerpt;
    });
    if (wholeYears && !command.allowOlder) CheckReleases(batches, ReadHeldDatabase(command.dataDir), false);

    MergeOptions merge;
    merge.write = !command.dryRun;
    // Each year is told before its files are replaced; a year that loses records is told even
    // with --quiet, on standard error, since removing records is never silent.
    merge.beforeWriting = [&](const YearFileSummary& y) {
      out << YearLine(y) << '\n';
      if (command.quiet && y.removed > 0) err << "stormap-import: " << YearLine(y) << '\n';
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
    };
    (void)MergeIntoYearFiles(command.dataDir, batches, merge);
    if (command.dryRun) out << "--dry-run: nothing was written\n";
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
