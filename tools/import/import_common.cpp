// SPDX-License-Identifier: MIT
// What every importer shares: messages about unusable input, dates, packed angles, safe writing.
#include "import/import_common.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <new>
#include <ostream>
#include <system_error>

#include "common/numbers.hpp"
#include "platform/diagnostics.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/places.hpp"

namespace sm::importer {

// Gives the importers their common ground: messages that are printed and also kept for replay,
// date and angle arithmetic, fixed-width text, file reading and the replacement of yearly files.
// Read and write failures are thrown as ImportError, so a command can catch them in one place and
// print FailureText. LineSplitter takes text in pieces cut anywhere and needs Finish after the
// last one. YearFileReplacements writes pairs of files on several threads but puts them in place
// in the order given; its Finish is needed too, as failures surface only while pairs are waited
// for.
void Reporter::Emit(std::string text) {
  // One piece of output a line: the error stream writes each piece at once.
  if (m_out != nullptr) *m_out << ("stormap-import: " + text + '\n');
  m_messages.push_back(std::move(text));
}

void Reporter::Skip(std::string_view file, long line, std::string_view reason) {
  ++m_skipped;
  std::string text(file);
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  text += reason;
  Emit(std::move(text));
}

void Reporter::Adjust(std::string_view file, long line, std::string_view what) {
  ++m_adjusted;
  std::string text(file);
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  text += what;
  Emit(std::move(text));
}

void Reporter::Note(std::string_view text) { Emit(std::string(text)); }

// The counts are added apart from the messages because Emit counts nothing. The other reporter
// must not be this one: Emit appends to the list being walked.
void Reporter::Replay(const Reporter& other) {
  for (const std::string& text : other.m_messages) Emit(text);
  m_skipped += other.m_skipped;
  m_adjusted += other.m_adjusted;
}

// Exactly 1 takes the singular, so 0 gives "0 rows".
std::string Counted(long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The day number is widened before it is multiplied, so the product does not overflow where long
// has 32 bits. The difference of two results is the minutes between the two times.
long long MinutesOf(const DateTime& t) noexcept {
  return static_cast<long long>(DaysFromCivil(t.year, t.month, t.day)) * 1440 + t.hour * 60 + t.minute;
}

DateTime AddMinutes(const DateTime& t, long minutes) noexcept {
  const long long total = MinutesOf(t) + minutes;
  long long days = total / 1440;
  long long rest = total % 1440;
  // Division truncates towards zero, so a total before day 0 leaves a negative rest: -30 gives day
  // 0 and rest -30, which becomes day -1 and 1410, or 23:30.
  if (rest < 0) {
    rest += 1440;
    --days;
  }
  DateTime out;
  CivilFromDays(static_cast<long>(days), out.year, out.month, out.day);
  out.hour = static_cast<int>(rest / 60);
  out.minute = static_cast<int>(rest % 60);
  return out;
}

int DegreesToDdmm(double degrees) noexcept {
  const bool negative = degrees < 0;
  const double magnitude = std::fabs(degrees);
  int whole = static_cast<int>(std::floor(magnitude));
  int minutes = common::RoundToWhole((magnitude - whole) * 60.0);
  // Rounding can reach a full 60 minutes: 35.995 has 59.7, which rounds to 60 and must carry to
  // 3600 instead of packing as 3560.
  if (minutes >= 60) {
    minutes -= 60;
    ++whole;
  }
  const int packed = whole * 100 + minutes;
  return negative ? -packed : packed;
}

// The second remainder keeps a negative year within 0 to 99: -1 gives 99.
std::string TwoDigitYear(int fullYear) { return Padded(((fullYear % 100) + 100) % 100, 2); }

// The minus sign takes one place of the width and stands before the zeros: -5 in width 3 is "-05".
// A number too long for the width is not cut, so 123 in width 2 stays "123" and would shift the
// columns after it.
std::string Padded(long value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width - (value < 0 ? 1 : 0)) {
    digits.insert(0, static_cast<std::size_t>(width - (value < 0 ? 1 : 0)) - digits.size(), '0');
  }
  return value < 0 ? "-" + digits : digits;
}

std::string RightAligned(long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  return digits;
}

// The result has exactly width characters, cut or filled with blanks: in width 4, "OKLAHOMA" gives
// "OKLA" and "OK" gets two blanks.
std::string Fitted(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::string error;
  if (!platform::ReplaceFileContents(path, bytes, error)) throw ImportError(path + ": cannot write: " + error);
}

namespace {

constexpr std::size_t kPieceBytes = 1 << 16;

platform::FilePtr OpenInput(const std::string& path) {
  std::string error;
  platform::FilePtr file = platform::OpenForReading(path, error);
  if (!file) throw ImportError(path + ": cannot read: " + error);
  return file;
}

}  // namespace

// An absent file is an answer (false, bytes empty), while one that is there but cannot be opened
// or read throws.
bool ReadFileIfPresent(const std::string& path, std::string& bytes, std::size_t largest) {
  bytes.clear();
  const std::filesystem::path resolved = platform::ResolvePath(path);
  std::error_code ec;
  if (!std::filesystem::exists(resolved, ec)) return false;
  const platform::FilePtr file = OpenInput(path);
  std::vector<char> buffer(kPieceBytes);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    // Compared with the room left, not as a sum that could overflow. bytes never grows past
    // largest, so the subtraction cannot wrap, and a file of exactly largest bytes is accepted.
    if (got > largest - bytes.size()) {
      bytes.clear();
      throw ImportError(path + ": is longer than " + std::to_string(largest) +
                        " bytes, more than any file of its kind; not read");
    }
    bytes.append(buffer.data(), got);
  }
  // fread returns 0 at the end of the file and on an error alike; only ferror tells a complete
  // file from a broken read.
  if (std::ferror(file.get()) != 0) throw ImportError(path + ": read error");
  return true;
}

std::string ReadWholeFile(const std::string& path, std::size_t largest) {
  std::string bytes;
  if (!ReadFileIfPresent(path, bytes, largest)) throw ImportError(path + ": cannot read: No such file or directory");
  return bytes;
}

// Each piece is a view into a buffer that the next read overwrites, so take must use or copy it
// before returning. Pieces end wherever the buffer does, even between a carriage return and its
// line feed.
void ReadFilePieces(const std::string& path, const std::function<void(std::string_view piece)>& take) {
  const platform::FilePtr file = OpenInput(path);
  std::vector<char> buffer(kPieceBytes);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) take(std::string_view(buffer.data(), got));
  if (std::ferror(file.get()) != 0) throw ImportError(path + ": read error");
}

namespace {

// The place of the next c in text at or after at, or text.size().
std::size_t Next(std::string_view text, std::size_t at, char c) noexcept {
  // at must not lie past the end of text, or the length would wrap to a huge value.
  const void* found = std::memchr(text.data() + at, c, text.size() - at);
  return found == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

// Ends a line that was gathered in m_line or found too long. Overlong lines are counted too, so
// the numbers given to both handlers match the lines of the input.
void LineSplitter::EndLine() {
  ++m_number;
  if (m_overlong) {
    m_overlongHandler(m_number);
  } else {
    m_lineHandler(m_line, m_number);
  }
  m_line.clear();
  m_pending = false;
  m_overlong = false;
}

void LineSplitter::Add(std::string_view piece) {
  std::size_t at = 0;
  // A line feed that opens this piece belongs to the carriage return that closed the last one:
  // "a\r" and then "\nb" would otherwise yield an empty line between a and b. An empty piece
  // decides nothing and leaves the flag set.
  if (m_afterCr && !piece.empty()) {
    if (piece.front() == '\n') at = 1;
    m_afterCr = false;
  }
  // The next line feed and carriage return, each looked for again only once passed: a piece
  // of many lines is searched once for each.
  std::size_t lf = at < piece.size() ? Next(piece, at, '\n') : piece.size();
  std::size_t cr = at < piece.size() ? Next(piece, at, '\r') : piece.size();
  while (at < piece.size()) {
    // The rest of the line in this piece, up to its end.
    if (lf < at) lf = Next(piece, at, '\n');
    if (cr < at) cr = Next(piece, at, '\r');
    // Equal to piece.size() when neither line end is left in the piece.
    const std::size_t end = std::min(lf, cr);
    if (!m_pending && end < piece.size() && end - at <= m_longest) {
      // A whole line inside the piece is handed on where it lies, without a copy.
      ++m_number;
      m_lineHandler(piece.substr(at, end - at), m_number);
    } else {
      if (end > at) {
        m_pending = true;
        // m_line never exceeds m_longest, so the room left cannot wrap. With a longest of 10 and 8
        // characters held, 3 more do not fit: the text is dropped and the rest of the line
        // skipped, which bounds the memory one line can take.
        if (!m_overlong && end - at > m_longest - m_line.size()) {
          m_overlong = true;
          m_line.clear();
        }
        if (!m_overlong) m_line.append(piece.substr(at, end - at));
      }
      // The line goes on in the next piece; m_pending and m_line carry it over.
      if (end == piece.size()) break;
      EndLine();
    }
    const char lineEnd = piece[end];
    at = end + 1;
    if (lineEnd == '\r') {
      if (at < piece.size()) {
        if (piece[at] == '\n') ++at;
      } else {
        m_afterCr = true;
      }
    }
  }
}

// Hands on a last line that has no line end. After a final line end nothing is pending, so no
// empty line is added. The line count is not set back.
void LineSplitter::Finish() {
  if (m_pending) EndLine();
  m_afterCr = false;
}

// Line feed, carriage return and the two together each end one line: "a\r\n\nb" gives a, an empty
// line and b, while "a\n" gives only a.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(current));
      // A moved-from string has no specified content, so it is emptied before it is used again.
      current.clear();
      pending = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
      pending = true;
    }
  }
  if (pending) lines.push_back(std::move(current));
  return lines;
}

std::string Cleaned(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return common::UpperCase(text.substr(first, last - first));
}

// Both slashes separate on every platform; a path that ends in one gives an empty name.
std::string BaseName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void CreateDataDirectory(const std::string& dir) {
  // An empty dir means the current directory, as in JoinPath, so there is nothing to create.
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(platform::ResolvePath(dir), ec);
  if (ec) throw ImportError(dir + ": cannot create directory: " + ec.message());
}

void LockDataDirectory(const std::string& dir, std::ostream& err) {
  platform::Diagnostics diag("stormap-import", &err);
  const std::filesystem::path resolved = platform::ResolvePath(dir.empty() ? "." : dir);
  std::string error;
  (void)platform::HoldLock(platform::DataDirectoryLock(resolved), platform::LockKind::Exclusive, diag,
                           resolved.string(), error);
}

namespace {

// Pairs written and waiting for the disk at once: enough to overlap the waits, few enough that
// the temporaries beside the data stay a small part of it.
constexpr std::size_t kPairsInFlight = 16;

}  // namespace

// One pair of yearly files on its way to the disk. The worker thread holds a reference to it, so
// it lives behind a unique_ptr and keeps its address while the queue changes.
struct YearFileReplacements::Pending {
  std::string svrPath;     // as messages name the pair
  std::string tornPath;
  std::string svrTarget;   // where its files are written
  std::string tornTarget;
  platform::NameLookup lookup = platform::NameLookup::IgnoreCase;
  std::string svr;         // their bytes, until written
  std::string torn;
  std::shared_future<bool> before;  // whether the pair before is in place (none: not valid)
  std::promise<bool> inPlace;       // whether this one is
  std::exception_ptr failure;       // what stopped it, if anything did
  std::future<void> done;           // last, so that the work is waited for before the rest goes

  // Writes the pair, makes it durable and, once the pair before is in place, puts it in place.
  void Work() noexcept {
    bool placed = false;
    try {
      platform::FileSetReplacement set(platform::JournalBeside(platform::WritingPath(svrTarget, lookup)));
      const auto later = platform::FileSetReplacement::Durable::Later;
      std::string error;
      std::size_t failed = 0;
      if (!set.Add(svrTarget, svr, error, later, lookup)) {
        failure = std::make_exception_ptr(ImportError(svrPath + ": cannot write: " + error));
      } else if (!set.Add(tornTarget, torn, error, later, lookup)) {
        failure = std::make_exception_ptr(ImportError(tornPath + ": cannot write: " + error));
      } else if (!set.WriteJournal(error)) {
        failure = std::make_exception_ptr(ImportError(svrPath + ": cannot write: " + error));
      } else if (!set.Sync(error, failed)) {
        // failed is the place of the file in the order of the Add calls, 0 for svr and 1 for torn,
        // so that order must stay.
        failure = std::make_exception_ptr(ImportError((failed == 1 ? tornPath : svrPath) + ": cannot write: " + error));
      }
      // Swapping with an empty string gives the memory back, which clear() need not do, before a
      // possibly long wait for the pair ahead.
      std::string().swap(svr);
      std::string().swap(torn);
      // In the order given: a pair after one that is not in place stays as it was.
      const bool beforeInPlace = !before.valid() || before.get();
      // A pair held back by an earlier one records no failure of its own but still reports false,
      // so the stop passes down the whole chain.
      if (!failure && beforeInPlace) {
        if (set.Commit(error)) {
          placed = true;
        } else {
          failure = std::make_exception_ptr(ImportError(svrPath + ": cannot write: " + error));
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // Reached on every path, failures included, because the next pair's worker waits for this
    // value.
    inPlace.set_value(placed);
  }
};

YearFileReplacements::YearFileReplacements() = default;

// Destroying a future from std::async waits for its thread, so work still running is finished
// here, but its failures go unreported unless Finish was called.
YearFileReplacements::~YearFileReplacements() = default;

void YearFileReplacements::Replace(const std::string& svrPath, std::string svr, const std::string& tornPath, std::string torn) {
  Start(svrPath, svrPath, std::move(svr), tornPath, tornPath, std::move(torn), platform::NameLookup::IgnoreCase);
}

// Messages name the pair by the path arguments, while the files are written at the targets, under
// exactly those names.
void YearFileReplacements::ReplaceAt(const std::string& svrPath, const std::string& svrTarget, std::string svr,
                                     const std::string& tornPath, const std::string& tornTarget, std::string torn) {
  Start(svrPath, svrTarget, std::move(svr), tornPath, tornTarget, std::move(torn), platform::NameLookup::Exact);
}

void YearFileReplacements::Start(const std::string& svrPath, const std::string& svrTarget, std::string svr,
                                 const std::string& tornPath, const std::string& tornTarget, std::string torn,
                                 platform::NameLookup lookup) {
  if (m_stopped) return;  // after a pair that failed, the pairs stay as they were
  auto pending = std::make_unique<Pending>();
  Pending& p = *pending;
  p.svrPath = svrPath;
  p.tornPath = tornPath;
  p.svrTarget = svrTarget;
  p.tornTarget = tornTarget;
  p.lookup = lookup;
  p.svr = std::move(svr);
  p.torn = std::move(torn);
  // With an empty queue there is nothing to wait for: earlier pairs were already waited for, and a
  // failure among them would have set m_stopped. The shared state outlives the earlier pair, which
  // may be erased first.
  if (!m_pending.empty()) p.before = m_pending.back()->inPlace.get_future().share();
  try {
    p.done = std::async(std::launch::async, [&p] { p.Work(); });
  } catch (const std::system_error&) {
    // No thread to spare: this pair is written here.
    p.Work();
    // WaitForOldest calls done.get(), which needs a valid future even when no thread was started.
    std::promise<void> finished;
    finished.set_value();
    p.done = finished.get_future();
  }
  m_pending.push_back(std::move(pending));
  // The 17th pair makes the caller wait for the first. The new pair is queued by then, so an
  // exception from here concerns an older pair.
  if (m_pending.size() > kPairsInFlight) WaitForOldest();
}

void YearFileReplacements::WaitForOldest() {
  const std::unique_ptr<Pending> oldest = std::move(m_pending.front());
  m_pending.erase(m_pending.begin());
  // The worker writes failure without a lock; it may be read only after this wait.
  oldest->done.get();
  // Only the first failure is thrown; those of later pairs are dropped once m_stopped is set.
  if (oldest->failure && !m_stopped) {
    m_stopped = true;
    std::rethrow_exception(oldest->failure);
  }
}

void YearFileReplacements::Finish() {
  while (!m_pending.empty()) WaitForOldest();
}

// The journal's place follows from the svr path alone, as in Work, so the torn path is not needed
// to find it.
void CompleteYearFiles(const std::string& svrPath) {
  (void)platform::CompleteFileSet(platform::JournalBeside(platform::WritingPath(svrPath)));
}

std::string FailureText(const std::exception& e) {
  // The what() of bad_alloc tells a user little, so it gets a text of its own.
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    return "out of memory: the input is larger than the memory this import may use; every file it had not yet "
           "replaced is as it was";
  }
  return e.what();
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  // Adding a slash to an empty dir would turn the name into a path from the root.
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

}  // namespace sm::importer
