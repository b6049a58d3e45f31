// SPDX-License-Identifier: MIT
// The reading of a period's yearly report files: read, parsed and selected on the run's pool,
// plotted in order on the caller.
#include "reports/period_reading.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "common/years.hpp"
#include "map/carto2/projection.hpp"
#include "platform/cpu_hints.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/machine.hpp"
#include "platform/pool.hpp"
#include "platform/serial_work.hpp"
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

constexpr int kStatusRow = 60;
constexpr int kProgressColour = 15;  // the text colour of the screen set-up
// The years a two-digit year can stand for; a loop never runs outside them.
constexpr int kFirstWindowYear = 1950;
constexpr int kLastWindowYear = 2049;
// The records of a piece of a file: a file of up to half as many again is read as one piece.
// Alone, the caller takes pieces small enough for their records to stay in its caches between
// their parsing and their plotting.
constexpr std::size_t kPieceRecords = 2048;
constexpr std::size_t kPieceRecordsAlone = 512;
// Pieces handed to the pool and not yet plotted, at most: kPiecesPerThread for each thread of
// the pool, and never more than kMostPieces, so that the memory held stays the same however
// many years are read and however many threads there are.
constexpr std::size_t kPiecesPerThread = 3;
constexpr std::size_t kMostPieces = 16;
// Years chosen (their files open) ahead of their turn, at most.
constexpr std::size_t kMostYearsAhead = 32;
// How often (in records) a piece looks whether the run has stopped waiting for it.
constexpr std::size_t kCancelCheck = 256;
// The bytes of values files that the pieces read ahead of their years' turns, at most (a larger
// file is read ahead only when no other is held); the real database's largest is some 10 MB.
constexpr std::size_t kValuesAheadBytes = std::size_t{32} << 20;
// The room of the values files of years done with, kept for the years after them (so that
// their buffers are not made and given back year after year), at most.
constexpr std::size_t kSpareValuesBytes = std::size_t{16} << 20;
// The pieces' tornado segments waiting to be counted beside the plotting, at most: with as
// many waiting, the plotting counts those of the first itself.
constexpr std::size_t kTallyBatchesWaiting = 4;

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
    if (!m_deferred) Flush();
  }

  /// Decides, as the reading begins, whether the line is written only when the reading ends:
  /// nothing watches the screen, and the clip keeps every other drawing off the status row
  /// (neither changes while the reports are read). Returns the decision.
  bool Decide() noexcept {
    m_deferred = !m_screen.Observed() && !m_screen.ClipMeetsRows(kStatusTop, kStatusTop + kStatusHeight - 1);
    return m_deferred;
  }

 private:
  static constexpr std::size_t kMonthAt = 10;
  static constexpr int kStatusTop = (kStatusRow - 1) * 8, kStatusHeight = 8;
  platform::Screen& m_screen;
  std::array<char, 6> m_date{};
  bool m_shown = false;
  bool m_pending = false;
  bool m_deferred = false;
  std::array<char, 18> m_line = {'R', 'e', 'a', 'd', 'i', 'n', 'g', ':', ' ', ' ', 'm', 'm', '/', 'd', 'd', '/', 'y', 'y'};
};

/// How the tornado segment of a record (in Piece::segments) was prepared: not at all, from the
/// values of the line found for it, or without values.
enum class SegmentBasis : std::uint8_t { None, Line, NoValues };

/// A record parsed and tested by the selection, waiting for its turn to be plotted. A record
/// selected that asks for its database values (Selecting::Asks) has the line found for it in
/// its year's values file (-1 when none was found, or the file was not read ahead) and, when
/// its tornado is counted, how its segment was prepared.
struct SelectedRecord {
  ReportRecord record;
  PlotValues values;
  bool selected = false;
  SegmentBasis basis = SegmentBasis::None;
  std::int32_t line = -1;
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

/// The values file of a year, for the pieces of its file read ahead and for its turn: read by the
/// first of them that needs it while the values files held ahead fit in kValuesAheadBytes, else
/// in the year's turn.
struct YearValues {
  std::string path;
  std::mutex mutex;
  std::atomic<bool> ready{false};  // file read (written under mutex before it is set)
  ValuesFile file;
  std::size_t held = 0;  // of Selecting::valuesAhead, the bytes of this file
};

/// What the pieces of every file share: the selection, through copies of the run's settings
/// and projection of their own, away from the memory that the plotting writes as it goes; and
/// a memo of positions for each thread of the pool.
struct alignas(64) Selecting {
  Selecting(const ReportSelection& from, int threads)
      : settings(from.Settings()),
        projection(from.Projection()),
        selection(settings, projection, from.RadiusLimit(), from.Further()),
        memos(static_cast<std::size_t>(threads)) {}
  common::RunSettings settings;
  map::Projection projection;
  ReportSelection selection;
  std::vector<std::unique_ptr<PositionMemo>> memos;  // by worker, each made by its worker

  // Which records ask for their database values, set before the first piece is handed over:
  // every record plotted, or the tornado segments whose whole tornadoes are counted; and how
  // much of their lines is read.
  bool everyValue = false;
  bool countTornadoes = false;
  ValuesReader::Detail detail = ValuesReader::Detail::Tornado;
  std::atomic<std::size_t> valuesAhead{0};  // bytes of the values files read and not yet done with

  PositionMemo& Memo(int worker) {
    std::unique_ptr<PositionMemo>& memo = memos[static_cast<std::size_t>(worker)];
    if (!memo) memo = std::make_unique<PositionMemo>(projection);
    return *memo;
  }

  /// Whether a record, parsed and selected, asks for its database values.
  [[nodiscard]] bool Asks(const SelectedRecord& s) const noexcept {
    return s.selected && (everyValue || (countTornadoes && s.record.kind == 1));
  }

  /// The values file of a year, read now if no one has read it and there is room for it ahead
  /// of its turn (else null); inTurn: in the year's turn, where it is read in any case.
  const ValuesFile* ReadValues(YearValues& values, bool inTurn) {
    if (values.ready.load(std::memory_order_acquire)) return &values.file;
    const std::lock_guard<std::mutex> lock(values.mutex);
    if (values.ready.load(std::memory_order_relaxed)) return &values.file;
    const bool read = values.file.Read(values.path, [&](std::size_t bytes) {
      std::size_t held = valuesAhead.load(std::memory_order_relaxed);
      do {
        if (!inTurn && held > 0 && held + bytes > kValuesAheadBytes) return false;
      } while (!valuesAhead.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
      values.held = bytes;
      return true;
    });
    if (!read) return nullptr;
    values.ready.store(true, std::memory_order_release);
    return &values.file;
  }

  /// A year's values file is done with: its bytes are no longer held.
  void Release(YearValues& values) noexcept {
    valuesAhead.fetch_sub(values.held, std::memory_order_relaxed);
    values.held = 0;
    values.file.Clear();
    values.ready.store(false, std::memory_order_relaxed);
  }
};

/// A piece of a yearly file: its bytes from offset on (records many, or to the end of the
/// file when records is 0), read, parsed and selected as a job of the pool.
struct Piece final : platform::Job {
  // What to read, set before the piece is handed over.
  Selecting* selecting = nullptr;
  YearValues* yearValues = nullptr;  // null: its records ask for no values
  int fd = -1;
  off_t offset = 0;
  std::size_t firstRecord = 0;  // the place of its first record in the file
  std::size_t records = 0;
  std::size_t sizeHint = 0;  // the bytes a piece read to the end is expected to find
  bool first = false;        // the file's first: its bytes are looked at for what they hold
  std::atomic<bool> cancel{false};
  // What the reading made: the records as selected, and how the file ended here (a failed
  // read, or the end of the file with the fragment after the last whole record).
  std::vector<char> bytes;
  std::vector<SelectedRecord> selected;
  // The tornado segments prepared, as the tally counts them: one for each record whose basis is
  // not None, in order.
  std::vector<TornadoSegment> segments;
  std::size_t count = 0;
  bool ended = false;
  bool failed = false;
  std::string failure;
  std::size_t fragment = 0;
  std::string otherBytes;  // why the file holds no report records, if it does not

  void Run(int worker) override {
    count = 0;
    ended = failed = false;
    failure.clear();
    fragment = 0;
    otherBytes.clear();
    std::size_t want = records > 0 ? records * kReportRecordSize
                                   : std::max(sizeHint, kReportRecordSize) + kReportRecordSize;
    if (bytes.size() < want) bytes.resize(want);
    std::size_t filled = 0;
    while (true) {
      if (filled == want) {
        if (records > 0) break;
        want *= 2;  // the file grew since its size was taken
        bytes.resize(want);
      }
      const ssize_t got = ::pread(fd, bytes.data() + filled, want - filled, offset + static_cast<off_t>(filled));
      if (got > 0) {
        filled += static_cast<std::size_t>(got);
      } else if (got == 0) {
        ended = true;
        break;
      } else if (errno != EINTR) {
        failed = true;
        failure = platform::ErrnoText();
        break;
      }
    }
    count = filled / kReportRecordSize;
    fragment = filled % kReportRecordSize;
    if (first) otherBytes = NotReportRecordsReason(std::string_view(bytes.data(), filled));
    if (selected.size() < count) {
      // As many as the largest file's piece has needed, not twice that: the pieces are many.
      selected.reserve(count);
      selected.resize(count);
    }
    PositionMemo& memo = selecting->Memo(worker);
    const ReportSelection& selection = selecting->selection;
    for (std::size_t i = 0; i < count; ++i) {
      if (i % kCancelCheck == 0 && cancel.load(std::memory_order_relaxed)) return;
      if (i + kPrefetchDistance < count) PrefetchForWriting(&selected[i + kPrefetchDistance]);
      SelectedRecord& s = selected[i];
      ParseReportRecord(std::string_view(bytes.data() + i * kReportRecordSize, kReportRecordSize), s.record);
      s.selected = selection.SelectReport(s.record, memo, s.values);
    }
    if (yearValues != nullptr) FindValues();
  }

  /// The values of the records that ask for them, found in the year's values file as the
  /// plotting would find them if nothing before this piece changed where it looks (which it
  /// checks, ValuesReader::Takes), and the tornado segments prepared for the tally.
  void FindValues() {
    const Selecting& how = *selecting;
    const ValuesFile* const file = selecting->ReadValues(*yearValues, false);
    const bool tornadoDetail = how.detail == ValuesReader::Detail::Tornado;
    // In a values file of a line for each record of the yearly file, the line of the piece's
    // first record is its place in the file (in a tornado file's, at or after it).
    std::size_t from = firstRecord;
    // After as many records in a row without a line as the reading in order gives a file up
    // for, the piece looks no further (each miss reads the rest of the file).
    int misses = 0;
    // Without values (none read ahead, or a year without them) the plotting counts the
    // segments from their records.
    const bool usable = file != nullptr && file->Usable();
    segments.clear();
    if (usable) segments.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (i % kCancelCheck == 0 && cancel.load(std::memory_order_relaxed)) return;
      SelectedRecord& s = selected[i];
      if (!how.Asks(s)) continue;
      s.basis = SegmentBasis::None;
      s.line = -1;
      if (!usable) continue;
      if (misses < kValuesMissesBeforeGivingUp) {
        const std::ptrdiff_t line = file->FirstMatch(from, RecordHash(s.record.Text()), tornadoDetail);
        if (line >= 0) {
          s.line = static_cast<std::int32_t>(line);
          from = static_cast<std::size_t>(line) + 1;
          misses = 0;
        } else {
          ++misses;
        }
      }
      if (!how.countTornadoes || s.record.kind != 1) continue;
      if (s.line < 0) {
        segments.push_back(TornadoTally::Prepare(s.record, {}, nullptr));
        s.basis = SegmentBasis::NoValues;
      } else if (tornadoDetail) {
        const std::optional<std::string_view> tornado = TornadoOfLine(file->Line(static_cast<std::size_t>(s.line)));
        segments.push_back(TornadoTally::Prepare(s.record, tornado.value_or(std::string_view()), nullptr));
        s.basis = SegmentBasis::Line;
      }
    }
  }
};

/// The tornado segments plotted from one piece, counted into the tally beside the plotting: the
/// piece's segments (taken over from it), those prepared while it was plotted, and the order
/// in which they were plotted.
struct TallyBatch {
  std::vector<TornadoSegment> ofPiece;
  std::deque<TornadoSegment> prepared;
  std::vector<const TornadoSegment*> order;
};

/// A year whose file was chosen and opened before its turn, so that its pieces can be read
/// ahead; what the choice and the opening found is told in the year's turn, in the order it
/// always is.
struct PreparedYear {
  ReportFileState state;
  // The file's name as it was found on disk (data/SVR1990 for DATA/SVR1990), taken when it
  // was opened: the lookups of the years after it may have been more than are remembered.
  std::string shownName;
  platform::FilePtr file;  // null when the year reads no file, or its file could not be opened
  std::string openFailure;
  long long size = -1;     // bytes, -1 when unknown
  std::unique_ptr<YearValues> values;  // when its records ask for values
  std::size_t pieces = 0;  // its file's pieces (0: no file is read)
  std::size_t handed = 0;  // of them handed to the pool
  std::size_t plotted = 0;  // of them plotted (or passed over)
};

/// Everything the reading of the period needs: the years chosen ahead of their turn, the pieces
/// of their files read ahead on the pool, and the plotting of each in its turn.
class PeriodReader {
 public:
  PeriodReader(const common::RunSettings& s, const ReportSelection& sel, StatisticsTable& table, platform::Machine& m,
               TornadoTally* tally, scene::Listener* heard)
      : settings(s),
        statistics(table),
        machine(m),
        pool(m.pool),
        tornadoes(tally),
        listener(heard),
        progress(m.screen),
        endYear(common::FullYear(s.endYear)),
        selecting(sel, m.pool.Count()),
        pieceRecords(m.pool.Count() > 1 ? kPieceRecords : kPieceRecordsAlone),
        mostPieces(std::min(kMostPieces, kPiecesPerThread * static_cast<std::size_t>(m.pool.Count()))) {
    for (Piece& piece : pieces) {
      piece.selecting = &selecting;
      free.push_back(&piece);
    }
  }

  /// The pieces still handed over are called back (their work is dropped).
  ~PeriodReader() {
    if (tallying) {
      try {
        tallying->Drain();
      } catch (...) {
        // The counts are not read in any case.
      }
    }
    for (Piece* piece : inFlight) piece->cancel.store(true, std::memory_order_relaxed);
    for (Piece* piece : inFlight) {
      try {
        pool.Finish(*piece);
      } catch (...) {
        // Its records would be dropped in any case.
      }
    }
  }
  PeriodReader(const PeriodReader&) = delete;
  PeriodReader& operator=(const PeriodReader&) = delete;

  const common::RunSettings& settings;
  StatisticsTable& statistics;
  platform::Machine& machine;
  platform::Pool& pool;
  TornadoTally* tornadoes;  // null: whole tornadoes are not counted
  scene::Listener* listener;  // null: no output beside the screen hears the reports
  // The database's own values beside the yearly file of the year in its turn (see
  // Selecting::Asks), read by the pieces or in the turn; spare files of years done with.
  ValuesReader valuesReader;
  ValuesReader* databaseValues = nullptr;  // valuesReader, while the year's file is read
  std::vector<std::unique_ptr<YearValues>> spareValues;
  std::size_t spareRoom = 0;  // of spareValues, their bytes of room
  TornadoSegment preparedHere;  // the last segment prepared on this thread
  // Without a listener that hears the whole tornado of each segment (scene::Listener::
  // WantsTornadoes), the segments of a year with values are counted beside the plotting, a
  // piece's batch at a time in their order, on the pool; done when the reading ends
  // (FinishTally). A year without values counts them as it plots them (the pieces prepared
  // nothing for it, and the pool has the reading to do).
  std::optional<platform::SerialWork> tallying;
  bool tallyLater = false;  // the year in its turn counts beside the plotting: it has values
  std::shared_ptr<TallyBatch> filling;  // the batch of the piece being plotted
  std::mutex tallyMutex;
  std::vector<std::vector<TornadoSegment>> spareSegments;  // under tallyMutex: room of batches counted
  std::exception_ptr tallyFailure;                         // under tallyMutex: the first failure
  ProgressLine progress;
  // The symbols, painted in order; on the pool when nothing but the painting touches the screen
  // until the reading ends (see BeginPainting). Declared after the progress line: the painting
  // has ended before the line is written.
  std::optional<SymbolPainter> painter;
  int endYear;  // full year
  // The two-digit year of the last record plotted, and whether it is the end year.
  float lastYear = 0;
  bool lastYearKnown = false;
  bool lastInEndYear = false;
  // The years read, those chosen (the one in its turn first), the index in years of the next to
  // choose, and the index in prepared of the first with pieces not yet handed over.
  std::vector<int> years;
  std::deque<PreparedYear> prepared;
  std::size_t nextYear = 1;
  std::size_t handing = 0;
  bool wanted = false;
  // The pieces: those handed over in the order of their files, and those free.
  Selecting selecting;
  std::size_t pieceRecords;
  std::size_t mostPieces;
  std::array<Piece, kMostPieces> pieces;
  std::deque<Piece*> inFlight;
  std::vector<Piece*> free;

  /// Decides, before the first piece is handed over, which records ask for their database values.
  void DecideValues() {
    selecting.everyValue = listener != nullptr && listener->WantsDatabaseValues();
    selecting.countTornadoes = tornadoes != nullptr;
    selecting.detail = selecting.everyValue || (listener != nullptr && listener->WantsTornadoTracks())
                           ? ValuesReader::Detail::All
                           : ValuesReader::Detail::Tornado;
    if (tornadoes != nullptr && !(listener != nullptr && listener->WantsTornadoes())) {
      tallying.emplace(pool.Runner(), kTallyBatchesWaiting);
    }
  }

  /// A tornado segment plotted, to be counted beside the plotting: counting, when given (the
  /// piece's or preparedHere), else the record's own.
  void CountLater(const ReportRecord& r, const TornadoSegment* counting) {
    if (!filling) filling = std::make_shared<TallyBatch>();
    if (counting == nullptr || counting == &preparedHere) {
      counting = &filling->prepared.emplace_back(counting != nullptr ? preparedHere : TornadoTally::Prepare(r, {}, nullptr));
    }
    filling->order.push_back(counting);
  }

  /// The segments of a piece plotted are handed over to be counted, with the piece's segments
  /// they point into; the piece takes the room of a batch counted before.
  void HandOverTally(Piece& piece) {
    if (!filling) return;
    std::shared_ptr<TallyBatch> batch = std::move(filling);
    batch->ofPiece.swap(piece.segments);
    {
      const std::lock_guard<std::mutex> lock(tallyMutex);
      if (!spareSegments.empty()) {
        piece.segments.swap(spareSegments.back());
        spareSegments.pop_back();
      }
    }
    tallying->Post([this, batch] { CountBatch(*batch); });
  }

  /// Counts a batch into the tally (on the pool, after the batches before it).
  void CountBatch(TallyBatch& batch) noexcept {
    std::exception_ptr failure;
    try {
      for (const TornadoSegment* segment : batch.order) tornadoes->Add(*segment);
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(tallyMutex);
    if (failure && !tallyFailure) tallyFailure = failure;
    batch.ofPiece.clear();
    if (spareSegments.size() < kMostPieces) {
      try {
        spareSegments.push_back(std::move(batch.ofPiece));
      } catch (...) {
        // Its room is given back instead.
      }
    }
  }

  /// Every segment plotted is counted: at the end of the reading, and before a year that counts
  /// its segments as it plots them.
  void FinishTally() {
    if (!tallying) return;
    tallying->Drain();
    const std::lock_guard<std::mutex> lock(tallyMutex);
    if (tallyFailure) std::rethrow_exception(std::exchange(tallyFailure, nullptr));
  }

  /// The database's values of a record that asks for them, as the values reader finds them in
  /// order: those found or prepared by its piece where the reader takes them, else found now.
  /// ofPiece: the segment its piece prepared (when its basis is not None). own: its values for
  /// the mark, when every value is read; counting: the tornado segment of a tornado that is counted.
  void FindValues(const SelectedRecord& s, const TornadoSegment* ofPiece, const DatabaseValues*& own,
                  const TornadoSegment*& counting) {
    ValuesReader& reader = *databaseValues;
    const ValuesReader::Detail detail = selecting.detail;
    const bool counted = tornadoes != nullptr && s.record.kind == 1;
    const DatabaseValues* found = nullptr;
    bool ready = false;  // the piece's segment is the one
    if (reader.Exhausted()) {
      ready = s.basis == SegmentBasis::NoValues;
    } else if (s.line >= 0 && reader.Takes(static_cast<std::size_t>(s.line), detail)) {
      ready = s.basis == SegmentBasis::Line;
      if (detail == ValuesReader::Detail::All || (counted && !ready)) {
        found = &reader.Read(static_cast<std::size_t>(s.line), detail);
      }
    } else {
      found = reader.Find(s.record, detail);
      ready = found == nullptr && s.basis == SegmentBasis::NoValues;
    }
    if (detail == ValuesReader::Detail::All) own = found;
    if (!counted) return;
    if (ready) {
      counting = ofPiece;
      return;
    }
    preparedHere = TornadoTally::Prepare(s.record, found != nullptr ? std::string_view(found->tornado) : std::string_view(),
                                         found != nullptr ? &found->track : nullptr);
    counting = &preparedHere;
  }

  /// One record parsed and selected: progress line, early stop in the end year's severe-report
  /// file, and plotting; ofPiece as for FindValues. Returns false when the reading of the file
  /// ends after this record.
  bool Plot(const SelectedRecord& s, const TornadoSegment* ofPiece, ReportFileKind reportFileKind) {
    const ReportRecord& r = s.record;
    progress.Show(r);
    bool keepReading = true;
    if (reportFileKind == ReportFileKind::Severe && InEndYear(r.yearNumber)) {
      if ((r.monthNumber == settings.endMonth && r.dayNumber > settings.endDay) || r.monthNumber > settings.endMonth) {
        keepReading = false;
      }
    }
    if (s.selected) {
      const DatabaseValues* own = nullptr;
      const TornadoSegment* counting = nullptr;
      if (databaseValues != nullptr && selecting.Asks(s)) FindValues(s, ofPiece, own, counting);
      if (tallyLater && r.kind == 1) CountLater(r, counting);
      PlotReport(r, s.values, settings, statistics, machine, painter ? &*painter : nullptr,
                 tallyLater ? nullptr : tornadoes, own, counting, listener);
    }
    return keepReading;
  }

  /// Lets the pool paint the symbols once there are many, where nothing else touches the screen
  /// while the reports are read: no window watches it, and the progress line waits for the end.
  void BeginPainting() {
    const bool onPool = progress.Decide() && !settings.countGrid;
    painter.emplace(machine.screen, settings, onPool ? &pool : nullptr);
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
  void TellEnd(const std::string& file, long records, bool failed, const std::string& failure, std::size_t fragment) {
    if (failed) {
      machine.diag.Skip(file, "read failed after record " + std::to_string(records) + ": " + failure +
                                            "; rest of the file skipped");
    } else if (fragment > 0) {
      machine.diag.Skip(file, "ends in a fragment of " + std::to_string(fragment) + " bytes after record " +
                                            std::to_string(records) + "; it is not read as a record");
    }
  }

  /// Plots the records of a piece, in order; returns how many, and whether the file's reading
  /// ends after the last of them.
  std::size_t PlotSelected(const Piece& piece, ReportFileKind reportFileKind, bool& stopped) {
    stopped = false;
    const SelectedRecord* const records = piece.selected.data();
    const std::size_t count = piece.count;
    const TornadoSegment* segment = piece.segments.data();
    for (std::size_t i = 0; i < count; ++i) {
      // The records were written by other threads: the ones a few places on are asked for now,
      // so that they have come by the time they are plotted.
      if (i + kPrefetchDistance < count) PrefetchForReading(records + i + kPrefetchDistance);
      const SelectedRecord& s = records[i];
      const TornadoSegment* ofPiece = nullptr;
      if (piece.yearValues != nullptr && s.basis != SegmentBasis::None && selecting.Asks(s)) ofPiece = segment++;
      if (!Plot(s, ofPiece, reportFileKind)) {
        stopped = true;
        return i + 1;
      }
    }
    return count;
  }

  /// Adds a chosen year to the years prepared: opens its file (when reports are wanted and it has
  /// one) and divides it into pieces. opened is the year's file when the choice kept it open,
  /// else it is opened here.
  void Prepare(const ReportFileState& state, platform::FilePtr opened = nullptr) {
    PreparedYear& year = prepared.emplace_back();
    year.state = state;
    if (!wanted || state.reportFileKind == ReportFileKind::None) return;
    year.file = opened ? std::move(opened) : platform::OpenForReading(state.fileName, year.openFailure);
    year.shownName = platform::ShownPath(state.fileName);
    if (!year.file) return;
    struct stat info {};
    if (fstat(fileno(year.file.get()), &info) == 0) year.size = info.st_size;
    // Whole pieces, the last of them read to the end of the file; one piece for a file of
    // unknown size, and for one not much longer than a piece.
    const std::size_t records = year.size > 0 ? static_cast<std::size_t>(year.size) / kReportRecordSize : 0;
    year.pieces = records <= pieceRecords + pieceRecords / 2 ? 1 : records / pieceRecords;
    if (WantsValues(year)) {
      if (spareValues.empty()) {
        year.values = std::make_unique<YearValues>();
      } else {
        year.values = std::move(spareValues.back());
        spareValues.pop_back();
        spareRoom -= year.values->file.Room();
      }
      year.values->path = settings.dataDirectory + ValuesFileName(state.currentYear);
    }
  }

  /// Whether the plotting of a year's reports looks up the database's values beside its file.
  [[nodiscard]] bool WantsValues(const PreparedYear& year) const noexcept {
    return wanted && year.state.reportFileKind != ReportFileKind::None && year.file &&
           (selecting.everyValue || selecting.countTornadoes);
  }

  /// Chooses and prepares the next year of the period.
  void PrepareNext() {
    ReportFileState chosen;
    platform::FilePtr opened;
    ChooseAndOpenYearFile(settings, years[nextYear++], chosen, opened);
    Prepare(chosen, std::move(opened));
  }

  /// Hands pieces to the pool, in the order of the files, while there is room: the pieces of the
  /// years prepared, then of the years after them, chosen now.
  void HandAhead() {
    while (inFlight.size() < mostPieces) {
      while (handing < prepared.size() && prepared[handing].handed == prepared[handing].pieces) ++handing;
      if (handing == prepared.size()) {
        if (nextYear == years.size() || prepared.size() >= kMostYearsAhead) return;
        PrepareNext();
        continue;
      }
      PreparedYear& year = prepared[handing];
      Piece& piece = *free.back();
      free.pop_back();
      piece.fd = fileno(year.file.get());
      piece.yearValues = year.values.get();
      piece.firstRecord = year.handed * pieceRecords;
      piece.offset = static_cast<off_t>(piece.firstRecord * kReportRecordSize);
      piece.first = year.handed == 0;
      const bool last = year.handed + 1 == year.pieces;
      piece.records = last ? 0 : pieceRecords;
      piece.sizeHint = last && year.size > piece.offset ? static_cast<std::size_t>(year.size - piece.offset) : 0;
      piece.cancel.store(false, std::memory_order_relaxed);
      ++year.handed;
      inFlight.push_back(&piece);
      pool.Submit(piece);
    }
  }

  /// Takes back the piece plotted first, for another.
  void Release() {
    free.push_back(inFlight.front());
    inFlight.pop_front();
  }

  /// The pieces of a year handed over and not plotted are called back, and no more are read.
  void PassOverTheRest(PreparedYear& year) {
    const std::size_t waiting = year.handed - year.plotted;
    for (std::size_t i = 0; i < waiting; ++i) inFlight[i]->cancel.store(true, std::memory_order_relaxed);
    for (std::size_t i = 0; i < waiting; ++i) {
      try {
        pool.Finish(*inFlight.front());
      } catch (...) {
        // Its records are not read in any case.
      }
      Release();
    }
    year.pieces = year.handed = year.plotted;
  }

  /// Plots the records of a year's file, piece by piece in order, and tells how it ended.
  void PlotFile(PreparedYear& year) {
    const ReportFileState& state = year.state;
    long records = 0;
    while (year.plotted < year.pieces) {
      if (year.plotted == year.handed) HandAhead();
      Piece& piece = *inFlight.front();
      pool.Finish(piece);
      // A file of other bytes is read as records as any file is, but named once as such.
      if (piece.first && !piece.otherBytes.empty()) machine.diag.Skip(year.shownName, piece.otherBytes);
      bool stopped = false;
      records += static_cast<long>(PlotSelected(piece, state.reportFileKind, stopped));
      if (tallyLater) HandOverTally(piece);
      const bool ended = !stopped && (piece.ended || piece.failed);
      if (ended) TellEnd(year.shownName, records, piece.failed, piece.failure, piece.fragment);
      ++year.plotted;
      Release();
      if (stopped || ended) {
        PassOverTheRest(year);
        return;
      }
      HandAhead();
    }
  }

  /// The turn of the first year prepared: what its choice and opening found is told, and its
  /// file read and plotted. state becomes the year's file choice.
  void TakeTurn(ReportFileState& state) {
    PreparedYear& year = prepared.front();
    state = year.state;
    databaseValues = nullptr;
    if (year.values) {
      selecting.ReadValues(*year.values, true);
      valuesReader.Start(settings.dataDirectory, state.currentYear);
      valuesReader.Attach(year.values->file);
      databaseValues = &valuesReader;
    }
    if (tallying) {
      tallyLater = databaseValues != nullptr && !databaseValues->Exhausted();
      if (!tallyLater) FinishTally();
    }
    if (state.reportFileKind == ReportFileKind::None) {
      if (wanted) {
        machine.diag.Skip("reports of " + std::to_string(state.currentYear),
                          "no report file can be opened (" + state.missedFiles + "); year skipped");
      }
    } else if (wanted) {
      if (!state.missedFiles.empty()) {
        machine.diag.Skip(state.missedFiles, "tornado file " + year.shownName + " read instead");
      }
      if (!year.file) {
        machine.diag.Skip(year.shownName, "cannot open: " + year.openFailure + "; no reports read for " +
                                              std::to_string(state.currentYear));
      } else {
        PlotFile(year);
      }
      if (databaseValues != nullptr) {
        if (std::string problem = databaseValues->TakeProblem(); !problem.empty()) {
          machine.diag.Skip(databaseValues->Path(), problem);
        }
        databaseValues->Stop();
        databaseValues = nullptr;
      }
    }
    if (year.values) {
      selecting.Release(*year.values);
      const std::size_t room = year.values->file.Room();
      if (spareRoom + room <= kSpareValuesBytes) {
        spareRoom += room;
        spareValues.push_back(std::move(year.values));
      }
    }
    prepared.pop_front();
    if (handing > 0) --handing;
  }
};

}  // namespace

struct PeriodReading::Parts {
  Parts(const common::RunSettings& settings, const map::Projection& projection, float radiusLimit,
        StatisticsTable& statistics, platform::Machine& machine, const ReportFilter* further, TornadoTally* tornadoes,
        scene::Listener* listener)
      : selection(settings, projection, radiusLimit, further),
        reader(settings, selection, statistics, machine, tornadoes, listener) {}
  const ReportSelection selection;
  PeriodReader reader;
  bool begun = false;
  bool yearsInWindow = false;
};

PeriodReading::PeriodReading(const common::RunSettings& settings, ReportFileState& state,
                             const map::Projection& projection, float radiusLimit, StatisticsTable& statistics,
                             platform::Machine& machine, const ReportFilter* further, TornadoTally* tornadoes,
                             scene::Listener* listener)
    : m_settings(settings),
      m_state(state),
      m_machine(machine),
      m_parts(std::make_unique<Parts>(settings, projection, radiusLimit, statistics, machine, further, tornadoes,
                                      listener)) {}

PeriodReading::~PeriodReading() = default;

void PeriodReading::Begin() {
  if (m_parts->begun) return;
  m_parts->begun = true;
  const common::RunSettings& settings = m_settings;
  PeriodReader& reader = m_parts->reader;
  const int beginYear = common::FullYear(common::ParseNumber(settings.beginYearText));
  const int endYear = common::FullYear(common::ParseNumber(settings.endYearText));
  reader.wanted = settings.AnyReportsWanted();
  reader.DecideValues();
  m_parts->yearsInWindow = beginYear >= kFirstWindowYear && beginYear <= kLastWindowYear &&
                           endYear >= kFirstWindowYear && endYear <= kLastWindowYear;
  // The years read: the begin year (chosen already) and those after it to the end year.
  std::vector<int>& years = reader.years;
  years = {m_state.currentYear};
  while (m_parts->yearsInWindow) {
    const int next = years.back() + 1;
    if (next > endYear || next < beginYear) break;
    years.push_back(next);
  }
  reader.Prepare(m_state);
  reader.HandAhead();
}

void PeriodReading::Read() {
  Begin();
  PeriodReader& reader = m_parts->reader;
  if (!m_parts->yearsInWindow && reader.wanted) {
    m_machine.diag.Skip("report files", "the period's years \"" + m_settings.beginYearText + "\" and \"" +
                                            m_settings.endYearText +
                                            "\" are not both two-digit years; only the begin year's file is looked for");
  }
  // Each year's file is chosen and opened in order, and pieces of the files are read ahead of
  // their turn; each year's turn tells what was found and plots its reports, in order.
  reader.BeginPainting();
  for (std::size_t turn = 0; turn < reader.years.size(); ++turn) {
    if (reader.prepared.empty()) reader.PrepareNext();
    reader.TakeTurn(m_state);
    reader.HandAhead();
  }
  reader.painter->Finish();
  reader.progress.Flush();
  reader.FinishTally();
}

void ReadReportPeriod(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                      float radiusLimit, StatisticsTable& statistics, platform::Machine& machine,
                      TornadoTally* tornadoes, scene::Listener* listener) {
  PeriodReading reading(settings, state, projection, radiusLimit, statistics, machine, nullptr, tornadoes, listener);
  reading.Read();
}

}  // namespace sm::reports
