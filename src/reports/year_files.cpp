// SPDX-License-Identifier: MIT
// The yearly report files: which file of a year is read, and the year-by-year reading.
#include "reports/year_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "map/carto2/projection.hpp"
#include "platform/cpu_hints.hpp"
#include "platform/diagnostics.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/machine.hpp"
#include "platform/workers.hpp"
#include "reports/database_values.hpp"
#include "reports/record_check.hpp"
#include "reports/report_plotting.hpp"
#include "reports/report_record.hpp"
#include "reports/report_selection.hpp"
#include "reports/symbol_painter.hpp"
#include "reports/tornado_counts.hpp"
#include "scene/scene.hpp"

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
// Files of at most this many records are read, parsed and selected whole ahead of their turn,
// on threads of their own, while the files before them are plotted; at most kAheadFiles of
// them and kAheadRecords records at a time (one file at least), so that the memory held stays
// the same however many years are read.
constexpr std::size_t kAheadFileRecords = 4096;
constexpr std::size_t kAheadRecords = 8192;
constexpr std::size_t kAheadFiles = 4;
constexpr int kMostAheadThreads = 3;
// How often (in records) a file read ahead looks whether the run has stopped waiting for it.
constexpr std::size_t kAheadCancelCheck = 256;

bool HailOrWindMayBeWanted(const common::RunSettings& s) noexcept {
  return s.hailLower != 999 || s.windLower != 999 || s.fatalitiesLowerHail != 999 || s.fatalitiesLowerWind != 999 ||
         s.injuriesLowerHail != 999 || s.injuriesLowerWind != 999 || s.damageLowerHail != 999 ||
         s.damageLowerWind != 999;
}

/// Opens a file to learn whether it can be read: the file when it can, else null with the
/// reason added to reason.
platform::FilePtr TestOpen(const std::string& name, std::string& reason) {
  std::string error;
  platform::FilePtr file = platform::OpenForReading(name, error);
  if (file) return file;
  if (!reason.empty()) reason += "; ";
  reason += platform::ShownPath(name) + ": " + error;
  return nullptr;
}

/// ChooseYearFile, which keeps the file it chose open in opened (null when it chose none).
void ChooseAndOpenYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state,
                           platform::FilePtr& opened);

/// The progress line shows the date of the record being read; it is written again only when
/// that date changes, since writing the same text leaves the same screen. Each writing paints
/// the same whole cells of the status row. When nothing watches the screen as it is drawn and
/// no other drawing can reach that row (the clip keeps it to the map), only the last writing
/// can be seen: the line is then written only when the reading ends.
class ProgressLine {
 public:
  explicit ProgressLine(platform::Screen& screen) : m_screen(screen) {}
  ~ProgressLine() { Flush(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// Writes the line if a writing of it is waiting.
  void Flush() {
    if (!m_pending) return;
    m_pending = false;
    m_screen.Text(kStatusRow, 1, std::string_view(m_line.data(), m_line.size()), kProgressColour);
  }

  void Show(const ReportRecord& record) {
    const std::string_view text = record.Text();
    const std::array<char, 6> date = {text[7], text[8], text[9], text[10], text[0], text[1]};
    if (m_shown && date == m_date) return;
    m_shown = true;
    m_date = date;
    // "Reading:  mm/dd/yy": the month, day and year texts (columns 8-9, 10-11 and 1-2).
    std::memcpy(m_line.data() + kMonthAt, text.data() + 7, 2);
    std::memcpy(m_line.data() + kMonthAt + 3, text.data() + 9, 2);
    std::memcpy(m_line.data() + kMonthAt + 6, text.data(), 2);
    m_pending = true;
    if (!Deferred()) Flush();
  }

  /// Whether the line is written only when the reading ends: nothing watches the screen, and
  /// the clip keeps every other drawing off the status row.
  [[nodiscard]] bool Deferred() const noexcept {
    return !m_screen.Observed() && !m_screen.ClipMeetsRows(kStatusTop, kStatusTop + kStatusHeight - 1);
  }

 private:
  static constexpr std::size_t kMonthAt = 10;
  static constexpr int kStatusTop = (kStatusRow - 1) * 8, kStatusHeight = 8;
  platform::Screen& m_screen;
  std::array<char, 6> m_date{};
  bool m_shown = false;
  bool m_pending = false;
  std::array<char, 18> m_line = {'R', 'e', 'a', 'd', 'i', 'n', 'g', ':', ' ', ' ', 'm', 'm', '/', 'd', 'd', '/', 'y', 'y'};
};

/// A record parsed and tested by the selection, waiting for its turn to be plotted.
struct SelectedRecord {
  ReportRecord record;
  PlotValues values;
  bool selected = false;
};

// How many records on the loops that write and read selected records ask for ahead: they are
// written on one thread and read on another, and would otherwise come from the other's cache
// one at a time.
constexpr std::size_t kPrefetchDistance = 4;

void PrefetchForReading(const SelectedRecord* record) noexcept {
  const char* bytes = reinterpret_cast<const char*>(record);
  for (std::size_t at = 0; at < sizeof(SelectedRecord); at += 64) platform::PrefetchToRead(bytes + at);
}

void PrefetchForWriting(SelectedRecord* record) noexcept {
  char* bytes = reinterpret_cast<char*>(record);
  for (std::size_t at = 0; at < sizeof(SelectedRecord); at += 64) platform::PrefetchToWrite(bytes + at);
}

/// Parses and selects records first to last - 1 of bytes (whole records) into records; stops
/// early (the rest left as they were) once cancel, if given, is set.
void SelectRecords(const char* bytes, SelectedRecord* records, std::size_t first, std::size_t last,
                   const ReportSelection& selection, PositionMemo& memo, const std::atomic<bool>* cancel = nullptr) {
  for (std::size_t i = first; i < last; ++i) {
    if (cancel != nullptr && (i - first) % kAheadCancelCheck == 0 && cancel->load(std::memory_order_relaxed)) return;
    if (i + kPrefetchDistance < last) PrefetchForWriting(records + i + kPrefetchDistance);
    SelectedRecord& s = records[i];
    ParseReportRecord(std::string_view(bytes + i * kReportRecordSize, kReportRecordSize), s.record);
    s.selected = selection.SelectReport(s.record, memo, s.values);
  }
}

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

/// A small yearly file read whole, its records parsed and selected, ahead of its turn; or the
/// head of a large one: its first block read and selected, and its second read.
struct AheadFile {
  enum : int { kWaiting, kTaken, kDone };

  int fd = -1;  // open, the file of the year's state; held by the caller
  std::size_t size = 0;  // the file's size when it was chosen: the first read's room
  // What the reading made: the file's bytes, its whole records as selected, and how the file
  // ended (a failed read, or the fragment after the last whole record).
  std::vector<char> bytes;
  std::vector<SelectedRecord> records;
  std::size_t count = 0;
  bool failed = false;
  std::string failure;
  std::size_t fragment = 0;
  std::exception_ptr error;  // what the reading threw (out of memory), thrown again in its turn
  std::string otherBytes;    // why the file holds no report records, if it does not
  std::atomic<int> progress{kWaiting};
  // The head of a large file: the reads go through source, which the reading of the rest of
  // the file goes on with in its turn.
  bool head = false;
  std::optional<BlockSource> source;
  std::array<RecordBlock, 2> headBlocks;

  /// Reads, parses and selects the whole file (or the head); stops early (its result unused)
  /// once cancel is set.
  void Read(const ReportSelection& selection, PositionMemo& memo, const std::atomic<bool>& cancel) {
    try {
      otherBytes = NotReportRecordsReason(fd);
    } catch (...) {
      error = std::current_exception();
      return;
    }
    if (head) {
      ReadHead(selection, memo, cancel);
      return;
    }
    try {
      bytes.resize(std::max(size, kReportRecordSize) + kReportRecordSize);
      std::size_t filled = 0;
      while (true) {
        if (filled == bytes.size()) bytes.resize(2 * bytes.size());  // the file grew since
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got > 0) {
          filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
          break;
        } else if (errno != EINTR) {
          failed = true;
          failure = platform::ErrnoText();
          break;
        }
      }
      count = filled / kReportRecordSize;
      fragment = filled % kReportRecordSize;
      if (records.size() < count) {
        // Room for the largest file read ahead at once: a place never moves its records.
        records.reserve(std::max(count, kAheadFileRecords));
        records.resize(count);
      }
      SelectRecords(bytes.data(), records.data(), 0, count, selection, memo, &cancel);
    } catch (...) {
      error = std::current_exception();
    }
  }

  void ReadHead(const ReportSelection& selection, PositionMemo& memo, const std::atomic<bool>& cancel) {
    try {
      RecordBlock& first = headBlocks[0];
      RecordBlock& second = headBlocks[1];
      first.holds = source->Next(first);
      second.holds = first.holds && source->Next(second);
      if (!first.holds) return;
      const std::size_t n = first.Count();
      if (first.records.size() < n) first.records.resize(n);
      SelectRecords(first.bytes.data(), first.records.data(), 0, n, selection, memo, &cancel);
    } catch (...) {
      error = std::current_exception();
    }
  }
};

// How long a reading thread ahead looks for the next file before it sleeps, and the plotting
// thread for a file read ahead whose turn has come.
constexpr std::chrono::microseconds kAheadLookTime{100};
constexpr std::chrono::microseconds kTurnLookTime{300};

/// The threads that read small files (and heads of large ones) ahead, each taking the oldest
/// waiting. A file not yet taken when its turn comes is read by the thread that plots, which
/// never waits for a thread that has not started it.
class AheadThreads {
 public:
  AheadThreads(const ReportSelection& selection, int threads)
      : m_own(threads > 0 ? std::make_unique<Own>(selection) : nullptr),
        m_selection(m_own ? m_own->selection : selection),
        m_most(threads) {}
  ~AheadThreads() {
    m_cancel.store(true);
    {
      const std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
  }
  AheadThreads(const AheadThreads&) = delete;
  AheadThreads& operator=(const AheadThreads&) = delete;

  /// Whether any thread reads ahead (none when the machine gives one thread).
  [[nodiscard]] bool Any() const noexcept { return m_most > 0; }

  void Submit(AheadFile& file) {
    file.progress.store(AheadFile::kWaiting);
    {
      const std::lock_guard lock(m_mutex);
      m_queue.push_back(&file);
      m_submitted.fetch_add(1, std::memory_order_release);
      // A thread more only when those there are have more waiting than they have taken.
      if (m_threads.size() < static_cast<std::size_t>(m_most) && m_queue.size() > m_idle) {
        try {
          m_threads.emplace_back([this] { Serve(); });
        } catch (const std::exception&) {
          // Without another thread the files wait for those there are, or for their turn.
          m_most = static_cast<int>(m_threads.size());
        }
      }
    }
    m_wake.notify_one();
  }

  /// Waits for the file to be read, reading it here if no thread has taken it.
  void Finish(AheadFile& file, PositionMemo& memo) {
    int expected = AheadFile::kWaiting;
    if (file.progress.compare_exchange_strong(expected, AheadFile::kTaken)) {
      file.Read(m_selection, memo, m_cancel);
      file.progress.store(AheadFile::kDone);
    } else {
      // Its turn usually comes as the file is about to be done: a look first, then a sleep.
      platform::LookFor(kTurnLookTime, [&] { return file.progress.load(std::memory_order_acquire) == AheadFile::kDone; });
      while ((expected = file.progress.load(std::memory_order_acquire)) != AheadFile::kDone) {
        file.progress.wait(expected);
      }
    }
    if (file.error) std::rethrow_exception(file.error);
  }

 private:
  void Serve() {
    // A thread that cannot make its table (memory has run out) takes no file: the others, or
    // the plotting thread in each file's turn, read them. Nothing may leave a thread.
    std::optional<PositionMemo> own;
    try {
      own.emplace(m_selection.Projection());
    } catch (const std::bad_alloc&) {
      return;
    }
    PositionMemo& memo = *own;
    std::unique_lock lock(m_mutex);
    while (true) {
      ++m_idle;
      // Files are handed over one after the other as the years go: a look for the next one
      // before a sleep.
      if (!m_stopping && m_queue.empty()) {
        const std::size_t seen = m_submitted.load(std::memory_order_relaxed);
        lock.unlock();
        platform::LookFor(kAheadLookTime, [&] {
          return m_submitted.load(std::memory_order_acquire) != seen || m_cancel.load(std::memory_order_relaxed);
        });
        lock.lock();
      }
      m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
      --m_idle;
      if (m_stopping) return;
      AheadFile* file = m_queue.front();
      m_queue.pop_front();
      int expected = AheadFile::kWaiting;
      if (!file->progress.compare_exchange_strong(expected, AheadFile::kTaken)) continue;  // read in its turn
      lock.unlock();
      file->Read(m_selection, memo, m_cancel);
      file->progress.store(AheadFile::kDone, std::memory_order_release);
      file->progress.notify_all();
      lock.lock();
    }
  }

  // The threads select through copies of the run's settings and projection of their own,
  // away from the memory that the plotting thread writes as it goes.
  struct alignas(64) Own {
    explicit Own(const ReportSelection& from)
        : settings(from.Settings()), projection(from.Projection()), selection(settings, projection, from.RadiusLimit(), from.Further()) {}
    common::RunSettings settings;
    map::Projection projection;
    ReportSelection selection;
  };
  std::unique_ptr<Own> m_own;
  const ReportSelection& m_selection;
  int m_most;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<AheadFile*> m_queue;
  std::size_t m_idle = 0;  // threads waiting for a file, or looking for one
  std::atomic<std::size_t> m_submitted{0};  // files handed over, for the threads looking for one
  bool m_stopping = false;
  std::atomic<bool> m_cancel{false};
  std::vector<std::thread> m_threads;
};

/// A year whose file was chosen and opened before its turn, so that the file (a small one whole,
/// a large one's head) can be read ahead; what the choice and the opening found is told in the
/// year's turn, in the order it always is.
struct PreparedYear {
  ReportFileState state;
  platform::FilePtr file;  // null when the year reads no file, or its file could not be opened
  std::string openFailure;
  long long size = -1;     // bytes, -1 when unknown
  bool wantsAhead = false;  // a small file read whole ahead, or the head of a large one
  bool large = false;       // read by blocks on the workers
  AheadFile* ahead = nullptr;  // the file as it is read ahead, once handed to the threads
};

/// Everything the reading of the period needs: the years chosen ahead of their turn, the files
/// read ahead, and the reading and plotting of each year's file in its turn.
class YearReader {
 public:
  YearReader(const common::RunSettings& s, const ReportSelection& sel, StatisticsTable& table,
             platform::Machine& m, TornadoTally* tally)
      : settings(s),
        selection(sel),
        statistics(table),
        machine(m),
        tornadoes(tally),
        progress(m.screen),
        positions(sel.Projection()),
        endYear(common::FullYear(s.endYear)),
        ahead(sel, std::min(kMostAheadThreads, platform::AvailableThreads() - 1)),
        workers(platform::AvailableThreads()) {}

  const common::RunSettings& settings;
  const ReportSelection& selection;
  StatisticsTable& statistics;
  platform::Machine& machine;
  TornadoTally* tornadoes;  // null: whole tornadoes are not counted
  // The database's own values beside the yearly file of the year in its turn: of every plotted
  // report when a listener asks for them, else of the tornado segments, for their tornado.
  ValuesReader databaseValues;
  bool everyValue = false;
  bool tornadoTracks = false;  // the tornado segments' values in full, for their whole tracks
  ProgressLine progress;
  // The symbols, painted in order; on a thread of their own when nothing but the painting
  // touches the screen until the reading ends (see BeginPainting).
  std::optional<SymbolPainter> painter;
  PositionMemo positions;
  int endYear;  // full year
  // The two-digit year of the last record plotted, and whether it is the end year.
  float lastYear = 0;
  bool lastYearKnown = false;
  bool lastInEndYear = false;
  ReportRecord record;
  std::array<RecordBlock, 3> blocks;
  std::vector<std::unique_ptr<PositionMemo>> workerMemos;  // one per worker beyond this thread
  // The years read, those chosen (the one in its turn first; declared before the threads that
  // read their files), and the index in years of the next to choose.
  std::vector<int> years;
  std::deque<PreparedYear> prepared;
  std::size_t nextYear = 1;
  // The places of the small files and heads read ahead, and the threads that read them
  // (declared after the places: the threads end before the places go).
  std::array<AheadFile, kAheadFiles> aheadFiles;
  std::array<bool, kAheadFiles> aheadInUse{};
  std::size_t aheadRecords = 0;  // the records of the files in use
  AheadThreads ahead;
  // Parsing and selection run on the workers, a block ahead of the plotting, which stays on
  // this thread and in the order of the file. Declared last: its threads end before the blocks
  // and memos they use go.
  platform::Workers workers;

  /// One record parsed and selected: progress line, early stop in the end year's severe-report
  /// file, and plotting. Returns false when the reading of the file ends after this record.
  bool Plot(const ReportRecord& r, bool isSelected, const PlotValues& values, float reportFileKind) {
    progress.Show(r);
    bool keepReading = true;
    if (reportFileKind == 1 && InEndYear(r.yearNumber)) {
      if ((r.monthNumber == settings.endMonth && r.dayNumber > settings.endDay) || r.monthNumber > settings.endMonth) {
        keepReading = false;
      }
    }
    if (isSelected) {
      const DatabaseValues* own = nullptr;
      if (everyValue) {
        own = databaseValues.Find(r, ValuesReader::Detail::All);
      } else if (tornadoes != nullptr && r.kind == 1) {
        own = databaseValues.Find(r, tornadoTracks ? ValuesReader::Detail::All : ValuesReader::Detail::Tornado);
      }
      PlotReport(r, values, settings, statistics, machine, painter ? &*painter : nullptr, tornadoes, own);
    }
    return keepReading;
  }

  /// Lets a thread of its own paint the symbols once there are many, where nothing else touches
  /// the screen while the reports are read: no window watches it, and the progress line waits
  /// for the end. With one thread everything stays on this one.
  void BeginPainting() {
    const bool onThread = platform::AvailableThreads() > 1 && progress.Deferred() && settings.countGrid != 1;
    painter.emplace(machine.screen, settings, onThread);
  }

  /// Whether a record's year (two digits) is the end year; the answer for the year of the
  /// record before is kept, since a file's records nearly all share one year.
  bool InEndYear(float yearNumber) noexcept {
    if (!lastYearKnown || !(yearNumber == lastYear)) {
      lastYearKnown = true;
      lastYear = yearNumber;
      lastInEndYear = common::FullYear(yearNumber) == endYear;
    }
    return lastInEndYear;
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
      SelectRecords(block.bytes.data(), block.records.data(), part * perPart, last, selection, memo);
    });
  }

  /// Plots the records of a block in order; returns how many (fewer than all when the file's
  /// reading ends early).
  std::size_t PlotBlock(const RecordBlock& block, float reportFileKind) {
    return PlotSelected(block.records.data(), block.Count(), reportFileKind);
  }

  /// Plots count records selected on other threads, in order; returns how many (fewer than all
  /// when the file's reading ends early).
  std::size_t PlotSelected(const SelectedRecord* records, std::size_t count, float reportFileKind) {
    for (std::size_t i = 0; i < count; ++i) {
      // The records were written by other threads: the ones a few places on are asked for now,
      // so that they have come by the time they are plotted.
      if (i + kPrefetchDistance < count) PrefetchForReading(records + i + kPrefetchDistance);
      const SelectedRecord& s = records[i];
      if (!Plot(s.record, s.selected, s.values, reportFileKind)) return i + 1;
    }
    return count;
  }


  /// Plots the records of a file read ahead, in order, and tells how it ended.
  void PlotAhead(const ReportFileState& state, const AheadFile& file) {
    if (PlotSelected(file.records.data(), file.count, state.reportFileKind) < file.count) return;
    TellEnd(state, static_cast<long>(file.count), file.failed, file.failure, file.fragment);
  }

  /// Whether a file of size bytes (-1 when unknown) is read by blocks on the workers. A file of
  /// a block or two is read before the workers would have taken over: it is read on this thread
  /// alone, as are all files when there is one thread.
  [[nodiscard]] bool Large(long long size) const noexcept {
    return workers.Count() > 1 &&
           size >= static_cast<long long>(kSharedBlocks * kRecordsPerBlock * kReportRecordSize);
  }

  /// Takes a large file's head read ahead: its first block, selected, and its second, read,
  /// take the places of the first two blocks (the second keeps the records of its place for its
  /// selection); the file place keeps the blocks' old storage for another head.
  void AdoptHead(AheadFile& head) {
    std::swap(blocks[0], head.headBlocks[0]);
    RecordBlock& second = head.headBlocks[1];
    std::swap(blocks[1].bytes, second.bytes);
    std::swap(blocks[1].filled, second.filled);
    std::swap(blocks[1].holds, second.holds);
  }

  /// Reads an open file in its turn, of size bytes (-1 when unknown); source is the reading of
  /// a large file whose head was read ahead and adopted, null for any other file.
  void ReadOpened(const ReportFileState& state, std::FILE* file, long long size, BlockSource* headSource = nullptr) {
    if (headSource == nullptr && !Large(size)) {
      ReadInOrder(state, file);
      return;
    }
    std::optional<BlockSource> own;
    BlockSource& source = headSource != nullptr ? *headSource : own.emplace(file);
    long records = 0;
    // Three blocks in turn: one plotted here while the workers select the next and read the one
    // after it.
    RecordBlock* current = &blocks[0];
    RecordBlock* next = &blocks[1];
    RecordBlock* after = &blocks[2];
    try {
      if (headSource != nullptr ? current->holds : source.Next(*current)) {
        if (headSource == nullptr) StartSelecting(*current, next, &source);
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

  /// Adds the year chosen into state to the years prepared: opens its file (when reports are
  /// wanted and it has one) and hands a small one to the threads when there is room.
  /// opened is the year's file when the choice kept it open, else it is opened here.
  /// first is set for the year whose turn comes first.
  void Prepare(const ReportFileState& state, bool wanted, bool first, platform::FilePtr opened = nullptr) {
    PreparedYear& year = prepared.emplace_back();
    year.state = state;
    if (!wanted || state.reportFileKind == -1) return;
    year.file = opened ? std::move(opened) : platform::OpenForReading(state.fileName, year.openFailure);
    if (!year.file) return;
    const int fd = fileno(year.file.get());
    struct stat info {};
    if (fstat(fd, &info) == 0) year.size = info.st_size;
    year.large = Large(year.size);
    // A large file's head is read ahead only for a year after the one whose turn it is: the
    // year in its turn is read by all the workers at once.
    year.wantsAhead = ahead.Any() && year.size >= 0 &&
                      (year.large ? !first : year.size <= static_cast<long long>(kAheadFileRecords * kReportRecordSize));
    HandAhead(year);
  }

  /// The records a year read ahead holds at once.
  [[nodiscard]] static std::size_t AheadRecords(const PreparedYear& year) noexcept {
    return year.large ? kRecordsPerBlock : static_cast<std::size_t>(year.size) / kReportRecordSize + 1;
  }

  /// Hands a year's small file to the threads if a file place is free and its records fit
  /// beside those already ahead; returns whether it is (or was already) read ahead.
  bool HandAhead(PreparedYear& year) {
    if (year.ahead != nullptr) return true;
    if (!year.wantsAhead) return false;
    const std::size_t records = AheadRecords(year);
    if (aheadRecords > 0 && aheadRecords + records > kAheadRecords) return false;
    std::size_t place = 0;
    while (place < kAheadFiles && aheadInUse[place]) ++place;
    if (place == kAheadFiles) return false;
    AheadFile& file = aheadFiles[place];
    aheadInUse[place] = true;
    aheadRecords += records;
    file.fd = fileno(year.file.get());
    file.size = static_cast<std::size_t>(year.size);
    file.count = 0;
    file.failed = false;
    file.failure.clear();
    file.fragment = 0;
    file.error = nullptr;
    file.head = year.large;
    if (file.head) file.source.emplace(year.file.get());
    year.ahead = &file;
    ahead.Submit(file);
    return true;
  }

  /// Gives back the file place of a year read ahead.
  void Release(PreparedYear& year) {
    const auto place = static_cast<std::size_t>(year.ahead - aheadFiles.data());
    aheadInUse[place] = false;
    aheadRecords -= AheadRecords(year);
    year.ahead = nullptr;
    year.wantsAhead = false;
  }

  /// Prepares the years after those prepared (of years, from index nextYear on) while their
  /// files go ahead: the year after the one in its turn always, and after that a file read in
  /// its turn, or one waiting for room, ends the looking ahead until its turn comes.
  void LookAhead(bool wanted) {
    for (PreparedYear& year : prepared) {
      if (!HandAhead(year) && year.wantsAhead) return;
    }
    ReportFileState chosen;
    platform::FilePtr opened;
    while (nextYear < years.size() && prepared.size() <= kAheadFiles) {
      if (prepared.size() > 1 && prepared.back().ahead == nullptr) return;
      ChooseAndOpenYearFile(settings, years[nextYear++], chosen, opened);
      Prepare(chosen, wanted, false, std::move(opened));
    }
  }

  /// The turn of the first year prepared: what its choice and opening found is told, and its
  /// file read and plotted. state becomes the year's file choice.
  void TakeTurn(ReportFileState& state, bool wanted) {
    PreparedYear& year = prepared.front();
    state = year.state;
    databaseValues.Stop();
    if (wanted && state.reportFileKind != -1 && year.file && (everyValue || tornadoes != nullptr)) {
      databaseValues.Start(settings.dataDirectory, state.currentYear);
    }
    if (state.reportFileKind == -1) {
      if (wanted) {
        machine.diag.Skip("reports of " + std::to_string(state.currentYear),
                          "no report file can be opened (" + state.missedFiles + "); year skipped");
      }
    } else if (wanted) {
      if (!state.missedFiles.empty()) {
        machine.diag.Skip(state.missedFiles, "tornado file " + platform::ShownPath(state.fileName) + " read instead");
      }
      if (!year.file) {
        machine.diag.Skip(state.fileName, "cannot open: " + year.openFailure + "; no reports read for " +
                                              std::to_string(state.currentYear));
      } else if (year.ahead != nullptr) {
        AheadFile& file = *year.ahead;
        ahead.Finish(file, positions);
        // A file of other bytes is read as records as any file is, but named once as such.
        if (!file.otherBytes.empty()) machine.diag.Skip(state.fileName, file.otherBytes);
        if (file.head) {
          // Adopted, the head frees its place at once: the head of the next large file can go
          // ahead while this one is read.
          AdoptHead(file);
          BlockSource source = std::move(*file.source);
          Release(year);
          LookAhead(wanted);
          ReadOpened(state, year.file.get(), year.size, &source);
        } else {
          PlotAhead(state, file);
          Release(year);
        }
      } else {
        const std::string otherBytes = NotReportRecordsReason(fileno(year.file.get()));
        if (!otherBytes.empty()) machine.diag.Skip(state.fileName, otherBytes);
        ReadOpened(state, year.file.get(), year.size);
      }
      if (std::string problem = databaseValues.TakeProblem(); !problem.empty()) {
        machine.diag.Skip(databaseValues.Path(), problem);
      }
    }
    databaseValues.Stop();
    prepared.pop_front();
  }
};

}  // namespace

std::string YearFileName(std::string_view prefix, int fullYear) {
  return std::string(prefix) + common::YearFileText(fullYear);
}

void ChooseYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state) {
  platform::FilePtr opened;
  ChooseAndOpenYearFile(settings, fullYear, state, opened);
}

namespace {

void ChooseAndOpenYearFile(const common::RunSettings& settings, int fullYear, ReportFileState& state,
                           platform::FilePtr& opened) {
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
  opened.reset();
  if (HailOrWindMayBeWanted(settings)) {
    state.prefix = settings.dataDirectory + std::string(kSevereFilePrefix);
    state.reportFileKind = 1;
    opened = TestOpen(YearFileName(state.prefix, fullYear), state.missedFiles);
    if (!opened) state.reportFileKind -= 1;
  }
  if (state.reportFileKind == 0) {
    state.prefix = settings.dataDirectory + std::string(kTornadoFilePrefix);
    opened = TestOpen(YearFileName(state.prefix, fullYear), state.missedFiles);
    if (!opened) state.reportFileKind -= 1;
  }
  if (state.reportFileKind == -1) state.prefix = std::string(kNoFilePrefix);
  state.fileName = YearFileName(state.prefix, fullYear);
}

}  // namespace

struct PeriodReading::Parts {
  Parts(const common::RunSettings& settings, const map::Projection& projection, float radiusLimit,
        StatisticsTable& statistics, platform::Machine& machine, const ReportFilter* further, TornadoTally* tornadoes)
      : selection(settings, projection, radiusLimit, further),
        reader(settings, selection, statistics, machine, tornadoes) {}
  const ReportSelection selection;
  YearReader reader;
  bool begun = false;
  bool wanted = false;
  bool yearsInWindow = false;
};

PeriodReading::PeriodReading(const common::RunSettings& settings, ReportFileState& state,
                             const map::Projection& projection, float radiusLimit, StatisticsTable& statistics,
                             platform::Machine& machine, const ReportFilter* further, TornadoTally* tornadoes)
    : m_settings(settings),
      m_state(state),
      m_machine(machine),
      m_parts(std::make_unique<Parts>(settings, projection, radiusLimit, statistics, machine, further, tornadoes)) {}

PeriodReading::~PeriodReading() = default;

void PeriodReading::Begin() { Begin(false); }

void PeriodReading::Begin(bool inTurn) {
  if (m_parts->begun) return;
  m_parts->begun = true;
  const common::RunSettings& settings = m_settings;
  const int beginYear = common::FullYear(common::ParseNumber(settings.beginYearText));
  const int endYear = common::FullYear(common::ParseNumber(settings.endYearText));
  m_parts->wanted = settings.AnyReportsWanted();
  m_parts->yearsInWindow = beginYear >= kFirstWindowYear && beginYear <= kLastWindowYear &&
                           endYear >= kFirstWindowYear && endYear <= kLastWindowYear;
  // The years read: the begin year (chosen already) and those after it to the end year.
  std::vector<int>& years = m_parts->reader.years;
  years = {m_state.currentYear};
  while (m_parts->yearsInWindow) {
    const int next = years.back() + 1;
    if (next > endYear || next < beginYear) break;
    years.push_back(next);
  }
  // A large first file's head is read ahead only when there is time for it before the reading:
  // in its turn, all the workers read it at once.
  m_parts->reader.Prepare(m_state, m_parts->wanted, inTurn);
  m_parts->reader.LookAhead(m_parts->wanted);
}

void PeriodReading::Read() {
  Begin(true);
  YearReader& reader = m_parts->reader;
  const bool wanted = m_parts->wanted;
  if (!m_parts->yearsInWindow && wanted) {
    m_machine.diag.Skip("report files", "the period's years \"" + m_settings.beginYearText + "\" and \"" +
                                            m_settings.endYearText +
                                            "\" are not both two-digit years; only the begin year's file is looked for");
  }
  // Each year's file is chosen and opened in order, and a few small ones (and the heads of
  // large ones) are read ahead of their turn; each year's turn tells what was found and plots
  // its reports, in order.
  reader.everyValue = m_machine.Scene() != nullptr && m_machine.Scene()->WantsDatabaseValues();
  reader.tornadoTracks = m_machine.Scene() != nullptr && m_machine.Scene()->WantsTornadoTracks();
  reader.BeginPainting();
  for (std::size_t turn = 0; turn < reader.years.size(); ++turn) {
    reader.LookAhead(wanted);
    reader.TakeTurn(m_state, wanted);
  }
  reader.painter->Finish();
  reader.progress.Flush();
}

void ReadReportPeriod(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                      float radiusLimit, StatisticsTable& statistics, platform::Machine& machine,
                      TornadoTally* tornadoes) {
  PeriodReading reading(settings, state, projection, radiusLimit, statistics, machine, nullptr, tornadoes);
  reading.Read();
}

}  // namespace sm::reports
