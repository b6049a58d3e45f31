// SPDX-License-Identifier: MIT
// The yearly report files: which file of a year is read, and the year-by-year reading.
#include "reports/year_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "map/carto2/projection.hpp"
#include "platform/diagnostics.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/machine.hpp"
#include "platform/workers.hpp"
#include "reports/record_check.hpp"
#include "reports/report_plotting.hpp"
#include "reports/report_record.hpp"
#include "reports/report_selection.hpp"

namespace sm::reports {

namespace {

constexpr std::string_view kSevereFilePrefix = "SVR";
constexpr std::string_view kTornadoFilePrefix = "TORN";
constexpr std::string_view kNoFilePrefix = "///";  // names no file that can exist
constexpr int kStatusRow = 60;
constexpr int kProgressColour = 15;  // the text colour of the screen set-up
// The years a two-digit year can stand for; a loop never runs outside them.
constexpr int kFirstWindowYear = 1950;
constexpr int kLastWindowYear = 2049;
// Records per block read: large reads keep the file system out of the per-record work.
constexpr std::size_t kRecordsPerBlock = 8192;
// Files of at least this many blocks are read on the workers.
constexpr std::size_t kSharedBlocks = 3;
// A block of at least this many records is parsed and selected on the workers, in parts of
// about this size; a smaller one costs more to hand over than to do.
constexpr std::size_t kSharedRecords = 1024;
constexpr std::size_t kRecordsPerPart = 512;

bool HailOrWindMayBeWanted(const common::RunSettings& s) noexcept {
  return s.hailLower != 999 || s.windLower != 999 || s.fatalitiesLowerHail != 999 || s.fatalitiesLowerWind != 999 ||
         s.injuriesLowerHail != 999 || s.injuriesLowerWind != 999 || s.damageLowerHail != 999 ||
         s.damageLowerWind != 999;
}

/// Opens and closes a file to learn whether it can be read; the reason when it cannot.
bool TestOpen(const std::string& name, std::string& reason) {
  std::string error;
  const platform::FilePtr file = platform::OpenForReading(name, error);
  if (file) return true;
  if (!reason.empty()) reason += "; ";
  reason += platform::ShownPath(name) + ": " + error;
  return false;
}

/// The progress line shows the date of the record being read; it is written again only when
/// that date changes, since writing the same text leaves the same screen.
class ProgressLine {
 public:
  explicit ProgressLine(platform::Screen& screen) : m_screen(screen) {}

  void Show(const ReportRecord& record) {
    const std::string_view text = record.Text();
    const std::array<char, 6> date = {text[7], text[8], text[9], text[10], text[0], text[1]};
    if (m_shown && date == m_date) return;
    m_shown = true;
    m_date = date;
    m_line.assign("Reading:  ");
    m_line += record.monthText;
    m_line += '/';
    m_line += record.dayText;
    m_line += '/';
    m_line += record.yearText;
    m_screen.Text(kStatusRow, 1, m_line, kProgressColour);
  }

 private:
  platform::Screen& m_screen;
  std::array<char, 6> m_date{};
  bool m_shown = false;
  std::string m_line;
};

/// A record parsed and tested by the selection, waiting for its turn to be plotted.
struct SelectedRecord {
  ReportRecord record;
  PlotValues values;
  bool selected = false;
};

/// The records of one read of a file, and what the selection made of them.
struct RecordBlock {
  std::vector<char> bytes;  // kRecordsPerBlock records, allocated on first use
  std::size_t filled = 0;  // bytes held, the last (filled % kReportRecordSize) of them a fragment
  std::vector<SelectedRecord> records;
  bool holds = false;  // whether the last read into it found a record

  [[nodiscard]] std::size_t Count() const noexcept { return filled / kReportRecordSize; }
  [[nodiscard]] std::string_view Record(std::size_t i) const noexcept {
    return {bytes.data() + i * kReportRecordSize, kReportRecordSize};
  }
};

/// The reads of one file, one block at a time: each read fills the block after the fragment
/// that the one before left, as a single buffer read again and again would be filled. The end
/// of the file (or a failed read) is kept for the reader to tell when it gets there in order.
class BlockSource {
 public:
  explicit BlockSource(std::FILE* file) : m_file(file) {}

  /// Fills block with the next read that holds at least one whole record; false at the end.
  bool Next(RecordBlock& block) {
    block.bytes.resize(kRecordsPerBlock * kReportRecordSize);
    std::memcpy(block.bytes.data(), m_fragment.data(), m_fragmentSize);
    block.filled = m_fragmentSize;
    while (true) {
      const std::size_t got = std::fread(block.bytes.data() + block.filled, 1, block.bytes.size() - block.filled, m_file);
      block.filled += got;
      if (got == 0) {
        if (std::ferror(m_file) != 0) {
          m_failed = true;
          m_failure = platform::ErrnoText();
        }
        m_fragmentSize = block.filled;  // under one record, or nothing would be read again
        return false;
      }
      if (block.filled >= kReportRecordSize) break;
    }
    m_fragmentSize = block.filled % kReportRecordSize;
    std::memcpy(m_fragment.data(), block.bytes.data() + block.filled - m_fragmentSize, m_fragmentSize);
    return true;
  }

  [[nodiscard]] bool Failed() const noexcept { return m_failed; }
  [[nodiscard]] const std::string& Failure() const noexcept { return m_failure; }
  /// The bytes after the last whole record at the end of the file.
  [[nodiscard]] std::size_t FinalFragment() const noexcept { return m_fragmentSize; }

 private:
  std::FILE* m_file;
  std::array<char, kReportRecordSize> m_fragment{};
  std::size_t m_fragmentSize = 0;
  bool m_failed = false;
  std::string m_failure;
};

/// Everything the reading of one file needs.
class YearReader {
 public:
  YearReader(const common::RunSettings& s, const ReportSelection& sel, StatisticsTable& table,
             platform::Machine& m)
      : settings(s),
        selection(sel),
        statistics(table),
        machine(m),
        progress(m.screen),
        positions(sel.Projection()),
        endYear(common::FullYear(s.endYear)),
        workers(platform::AvailableThreads()) {}

  const common::RunSettings& settings;
  const ReportSelection& selection;
  StatisticsTable& statistics;
  platform::Machine& machine;
  ProgressLine progress;
  PositionMemo positions;
  int endYear;  // full year
  ReportRecord record;
  std::array<RecordBlock, 3> blocks;
  std::vector<std::unique_ptr<PositionMemo>> workerMemos;  // one per worker beyond this thread
  // Parsing and selection run on the workers, a block ahead of the plotting, which stays on
  // this thread and in the order of the file. Declared last: its threads end before the blocks
  // and memos they use go.
  platform::Workers workers;

  /// One record parsed and selected: progress line, early stop in the end year's severe-report
  /// file, and plotting. Returns false when the reading of the file ends after this record.
  bool Plot(const ReportRecord& r, bool isSelected, const PlotValues& values, float reportFileKind) {
    progress.Show(r);
    bool keepReading = true;
    if (reportFileKind == 1 && common::FullYear(r.yearNumber) == endYear) {
      if ((r.monthNumber == settings.endMonth && r.dayNumber > settings.endDay) || r.monthNumber > settings.endMonth) {
        keepReading = false;
      }
    }
    if (isSelected) PlotReport(r, values, settings, statistics, machine);
    return keepReading;
  }

  /// How a file read to its end ended, after so many records: a failed read, or a fragment of a
  /// record that is not read as one (nothing for a clean end).
  void TellEnd(const ReportFileState& state, long records, bool failed, const std::string& failure,
               std::size_t fragment) {
    if (failed) {
      machine.diag.Skip(state.fileName, "read failed after record " + std::to_string(records) + ": " + failure +
                                            "; rest of the file skipped");
    } else if (fragment > 0) {
      machine.diag.Skip(state.fileName, "ends in a fragment of " + std::to_string(fragment) + " bytes after record " +
                                            std::to_string(records) + "; it is not read as a record");
    }
  }

  /// One record read on this thread: parsed, selected and plotted.
  bool Process(std::string_view block, float reportFileKind) {
    ParseReportRecord(block, record);
    PlotValues values;
    const bool isSelected = selection.SelectReport(record, positions, values);
    return Plot(record, isSelected, values, reportFileKind);
  }

  /// The reading on this thread alone, record by record from one buffer read again and again.
  void ReadInOrder(const ReportFileState& state, std::FILE* file) {
    std::vector<char>& buffer = blocks[0].bytes;
    buffer.resize(kRecordsPerBlock * kReportRecordSize);
    std::size_t filled = 0, pos = 0;
    long records = 0;
    while (true) {
      if (filled - pos < kReportRecordSize) {
        const std::size_t rest = filled - pos;
        if (rest > 0) std::memmove(buffer.data(), buffer.data() + pos, rest);
        filled = rest;
        pos = 0;
        const std::size_t got = std::fread(buffer.data() + filled, 1, buffer.size() - filled, file);
        filled += got;
        if (got == 0) {
          TellEnd(state, records, std::ferror(file) != 0, std::ferror(file) != 0 ? platform::ErrnoText() : "", rest);
          return;
        }
        if (filled < kReportRecordSize) continue;
      }
      ++records;
      const bool keepReading = Process(std::string_view(buffer.data() + pos, kReportRecordSize), state.reportFileKind);
      pos += kReportRecordSize;
      if (!keepReading) return;
    }
  }

  /// Parses and selects the records of a block: on the workers, beside the caller, when the
  /// block is large enough to pay for it, else at once on the caller; and, as one more part of
  /// the same job, reads the next block of the source into readInto (if any), so that reading
  /// too stays off the thread that plots. workers.Wait() ends it.
  void StartSelecting(RecordBlock& block, RecordBlock* readInto = nullptr, BlockSource* source = nullptr) {
    const std::size_t count = block.Count();
    if (block.records.size() < count) block.records.resize(count);
    while (workerMemos.size() + 1 < static_cast<std::size_t>(workers.Count())) {
      workerMemos.push_back(std::make_unique<PositionMemo>(selection.Projection()));
    }
    const std::size_t parts = count < kSharedRecords ? 1 : (count + kRecordsPerPart - 1) / kRecordsPerPart;
    const std::size_t perPart = (count + parts - 1) / parts;
    const std::size_t reads = readInto != nullptr ? 1 : 0;
    workers.Start(parts + reads, [this, &block, count, perPart, reads, readInto, source](std::size_t part, int worker) {
      if (part < reads) {
        readInto->holds = source->Next(*readInto);
        return;
      }
      part -= reads;
      PositionMemo& memo = worker == 0 ? positions : *workerMemos[static_cast<std::size_t>(worker - 1)];
      const std::size_t last = std::min(count, (part + 1) * perPart);
      for (std::size_t i = part * perPart; i < last; ++i) {
        SelectedRecord& s = block.records[i];
        ParseReportRecord(block.Record(i), s.record);
        s.selected = selection.SelectReport(s.record, memo, s.values);
      }
    });
  }

  /// Plots the records of a block in order; returns how many (fewer than all when the file's
  /// reading ends early).
  std::size_t PlotBlock(const RecordBlock& block, float reportFileKind) {
    const std::size_t count = block.Count();
    for (std::size_t i = 0; i < count; ++i) {
      const SelectedRecord& s = block.records[i];
      if (!Plot(s.record, s.selected, s.values, reportFileKind)) return i + 1;
    }
    return count;
  }

  void ReadFile(const ReportFileState& state) {
    std::string error;
    const platform::FilePtr file = platform::OpenForReading(state.fileName, error);
    if (!file) {
      machine.diag.Skip(state.fileName, "cannot open: " + error + "; no reports read for " +
                                            std::to_string(state.currentYear));
      return;
    }
    // A file of other bytes is read as records as any file is, but named once as such.
    if (const std::string other = NotReportRecordsReason(fileno(file.get())); !other.empty()) {
      machine.diag.Skip(state.fileName, other);
    }
    // A file of a block or two is read before the workers would have taken over: it is read
    // here alone, as are all files when there is one thread.
    struct stat info {};
    const bool large = fstat(fileno(file.get()), &info) == 0 &&
                       info.st_size >= static_cast<off_t>(kSharedBlocks * kRecordsPerBlock * kReportRecordSize);
    if (workers.Count() == 1 || !large) {
      ReadInOrder(state, file.get());
      return;
    }
    BlockSource source(file.get());
    long records = 0;
    // Three blocks in turn: one plotted here while the workers select the next and read the one
    // after it.
    RecordBlock* current = &blocks[0];
    RecordBlock* next = &blocks[1];
    RecordBlock* after = &blocks[2];
    try {
      if (source.Next(*current)) {
        StartSelecting(*current, next, &source);
        while (true) {
          workers.Wait();
          if (next->holds) StartSelecting(*next, after, &source);
          const std::size_t plotted = PlotBlock(*current, state.reportFileKind);
          records += static_cast<long>(plotted);
          if (plotted < current->Count()) {
            if (next->holds) workers.Wait();
            return;
          }
          if (!next->holds) break;
          std::swap(current, next);
          std::swap(next, after);
        }
      }
    } catch (...) {
      // The plotting failed (out of memory) with a job under way: it reads this file through
      // source, which must outlive it.
      try {
        workers.Wait();
      } catch (...) {
      }
      throw;
    }
    TellEnd(state, records, source.Failed(), source.Failure(), source.FinalFragment());
  }
};

}  // namespace

std::string YearFileName(std::string_view prefix, int fullYear) {
  return std::string(prefix) + common::YearFileText(fullYear);
}

void ChooseYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state) {
  // A pair of yearly files whose replacement an import did not finish (it was killed) is
  // completed first, so that the severe-report and tornado files never disagree.
  {
    const std::filesystem::path severe =
        platform::ReadingPath(YearFileName(settings.dataDirectory + std::string(kSevereFilePrefix), fullYear));
    std::ostringstream unheard;
    platform::Diagnostics quiet("", &unheard);
    platform::CompleteLeftFileSet(platform::JournalBeside(severe), platform::DataDirectoryLock(severe.parent_path()), quiet,
                                  severe.parent_path().string());
  }
  state.currentYear = fullYear;
  state.missedFiles.clear();
  state.reportFileKind = 0;
  if (HailOrWindMayBeWanted(settings)) {
    state.prefix = settings.dataDirectory + std::string(kSevereFilePrefix);
    state.reportFileKind = 1;
    if (!TestOpen(YearFileName(state.prefix, fullYear), state.missedFiles)) state.reportFileKind -= 1;
  }
  if (state.reportFileKind == 0) {
    state.prefix = settings.dataDirectory + std::string(kTornadoFilePrefix);
    if (!TestOpen(YearFileName(state.prefix, fullYear), state.missedFiles)) state.reportFileKind -= 1;
  }
  if (state.reportFileKind == -1) state.prefix = std::string(kNoFilePrefix);
  state.fileName = YearFileName(state.prefix, fullYear);
}

void ReadReportPeriod(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                      float radiusLimit, StatisticsTable& statistics, platform::Machine& machine) {
  const ReportSelection selection(settings, projection, radiusLimit);
  const int beginYear = common::FullYear(common::ParseNumber(settings.beginYearText));
  const int endYear = common::FullYear(common::ParseNumber(settings.endYearText));
  YearReader reader(settings, selection, statistics, machine);
  const bool wanted = settings.AnyReportsWanted();
  const bool yearsInWindow = beginYear >= kFirstWindowYear && beginYear <= kLastWindowYear &&
                             endYear >= kFirstWindowYear && endYear <= kLastWindowYear;
  if (!yearsInWindow && wanted) {
    machine.diag.Skip("report files", "the period's years \"" + settings.beginYearText + "\" and \"" +
                                          settings.endYearText +
                                          "\" are not both two-digit years; only the begin year's file is looked for");
  }

  while (true) {
    if (state.reportFileKind == -1) {
      if (wanted) {
        machine.diag.Skip("reports of " + std::to_string(state.currentYear),
                          "no report file can be opened (" + state.missedFiles + "); year skipped");
      }
    } else if (wanted) {
      if (!state.missedFiles.empty()) {
        machine.diag.Skip(state.missedFiles, "tornado file " + platform::ShownPath(state.fileName) + " read instead");
      }
      reader.ReadFile(state);
    }
    const int next = state.currentYear + 1;
    if (!yearsInWindow || next > endYear || next < beginYear) break;
    ChooseYearFile(settings, next, state);
  }
}

}  // namespace sm::reports
