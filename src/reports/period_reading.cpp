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
#include <memory>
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

  PositionMemo& Memo(int worker) {
    std::unique_ptr<PositionMemo>& memo = memos[static_cast<std::size_t>(worker)];
    if (!memo) memo = std::make_unique<PositionMemo>(projection);
    return *memo;
  }
};

/// A piece of a yearly file: its bytes from offset on (records many, or to the end of the
/// file when records is 0), read, parsed and selected as a job of the pool.
struct Piece final : platform::Job {
  // What to read, set before the piece is handed over.
  Selecting* selecting = nullptr;
  int fd = -1;
  off_t offset = 0;
  std::size_t records = 0;
  std::size_t sizeHint = 0;  // the bytes a piece read to the end is expected to find
  bool first = false;        // the file's first: its bytes are looked at for what they hold
  std::atomic<bool> cancel{false};
  // What the reading made: the records as selected, and how the file ended here (a failed
  // read, or the end of the file with the fragment after the last whole record).
  std::vector<char> bytes;
  std::vector<SelectedRecord> selected;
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
    if (selected.size() < count) selected.resize(count);
    PositionMemo& memo = selecting->Memo(worker);
    const ReportSelection& selection = selecting->selection;
    for (std::size_t i = 0; i < count; ++i) {
      if (i % kCancelCheck == 0 && cancel.load(std::memory_order_relaxed)) return;
      if (i + kPrefetchDistance < count) PrefetchForWriting(&selected[i + kPrefetchDistance]);
      SelectedRecord& s = selected[i];
      ParseReportRecord(std::string_view(bytes.data() + i * kReportRecordSize, kReportRecordSize), s.record);
      s.selected = selection.SelectReport(s.record, memo, s.values);
    }
  }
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
    for (ValuesAhead& ahead : valueReaders) {
      try {
        pool.Finish(ahead);
      } catch (...) {
        // Values not read are not used.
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
  // The database's own values beside the yearly file of the year in its turn: of every plotted
  // report when a listener asks for them, else of the tornado segments, for their tornado. The
  // file of the year after it is read meanwhile on the pool, into the other reader.
  struct ValuesAhead final : platform::Job {
    ValuesReader reader;
    std::string dataDirectory;
    int year = 0;
    bool handed = false;  // started for year, handed to the pool
    void Run(int) override {
      reader.Start(dataDirectory, year);
      reader.Preload();
    }
  };
  std::array<ValuesAhead, 2> valueReaders;
  std::size_t valuesInTurn = 0;  // of valueReaders, the reader of the year in its turn
  ValuesReader* databaseValues = nullptr;  // that reader, while the year's file is read
  bool everyValue = false;
  bool tornadoTracks = false;  // the tornado segments' values in full, for their whole tracks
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

  /// One record parsed and selected: progress line, early stop in the end year's severe-report
  /// file, and plotting. Returns false when the reading of the file ends after this record.
  bool Plot(const ReportRecord& r, bool isSelected, const PlotValues& values, ReportFileKind reportFileKind) {
    progress.Show(r);
    bool keepReading = true;
    if (reportFileKind == ReportFileKind::Severe && InEndYear(r.yearNumber)) {
      if ((r.monthNumber == settings.endMonth && r.dayNumber > settings.endDay) || r.monthNumber > settings.endMonth) {
        keepReading = false;
      }
    }
    if (isSelected) {
      const DatabaseValues* own = nullptr;
      if (everyValue) {
        own = databaseValues->Find(r, ValuesReader::Detail::All);
      } else if (tornadoes != nullptr && r.kind == 1) {
        own = databaseValues->Find(r, tornadoTracks ? ValuesReader::Detail::All : ValuesReader::Detail::Tornado);
      }
      PlotReport(r, values, settings, statistics, machine, painter ? &*painter : nullptr, tornadoes, own, listener);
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

  /// Plots count records selected, in order; returns how many, and whether the file's reading
  /// ends after the last of them.
  std::size_t PlotSelected(const SelectedRecord* records, std::size_t count, ReportFileKind reportFileKind,
                           bool& stopped) {
    stopped = false;
    for (std::size_t i = 0; i < count; ++i) {
      // The records were written by other threads: the ones a few places on are asked for now,
      // so that they have come by the time they are plotted.
      if (i + kPrefetchDistance < count) PrefetchForReading(records + i + kPrefetchDistance);
      const SelectedRecord& s = records[i];
      if (!Plot(s.record, s.selected, s.values, reportFileKind)) {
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
  }

  /// Whether the plotting of a year's reports looks up the database's values beside its file.
  [[nodiscard]] bool WantsValues(const PreparedYear& year) const noexcept {
    return wanted && year.state.reportFileKind != ReportFileKind::None && year.file && (everyValue || tornadoes != nullptr);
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
      piece.offset = static_cast<off_t>(year.handed * pieceRecords * kReportRecordSize);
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
      records += static_cast<long>(PlotSelected(piece.selected.data(), piece.count, state.reportFileKind, stopped));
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
    if (WantsValues(year)) {
      ValuesAhead& mine = valueReaders[valuesInTurn];
      pool.Finish(mine);
      if (!mine.handed || mine.year != state.currentYear) mine.reader.Start(settings.dataDirectory, state.currentYear);
      mine.handed = false;
      databaseValues = &mine.reader;
      // The next year's values, read while this one is plotted.
      if (prepared.size() > 1 && WantsValues(prepared[1])) {
        ValuesAhead& next = valueReaders[1 - valuesInTurn];
        pool.Finish(next);
        next.dataDirectory = settings.dataDirectory;
        next.year = prepared[1].state.currentYear;
        next.handed = true;
        pool.Submit(next);
      }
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
        valuesInTurn = 1 - valuesInTurn;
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
  reader.everyValue = reader.listener != nullptr && reader.listener->WantsDatabaseValues();
  reader.tornadoTracks = reader.listener != nullptr && reader.listener->WantsTornadoTracks();
  reader.BeginPainting();
  for (std::size_t turn = 0; turn < reader.years.size(); ++turn) {
    if (reader.prepared.empty()) reader.PrepareNext();
    reader.TakeTurn(m_state);
    reader.HandAhead();
  }
  reader.painter->Finish();
  reader.progress.Flush();
}

void ReadReportPeriod(const common::RunSettings& settings, ReportFileState& state, const map::Projection& projection,
                      float radiusLimit, StatisticsTable& statistics, platform::Machine& machine,
                      TornadoTally* tornadoes, scene::Listener* listener) {
  PeriodReading reading(settings, state, projection, radiusLimit, statistics, machine, nullptr, tornadoes, listener);
  reading.Read();
}

}  // namespace sm::reports
