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
#include <map>
#include <mutex>
#include <new>
#include <ostream>
#include <system_error>

#include "common/numbers.hpp"
#include "platform/diagnostics.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/kept_files.hpp"
#include "platform/places.hpp"

namespace sm::importer {

// Skip, Adjust, Note and Replay all end here. Without an output stream the message is merely kept,
// so that Replay can pass it to another reporter later.
void Reporter::Emit(std::string text) {
  // Input text may hold control bytes. Escaping them first keeps a message on one line: a line
  // feed becomes \x0A.
  text = PrintableText(text);
  // One piece of output a line: the error stream writes each piece at once.
  if (m_out != nullptr) *m_out << ("stormap-import: " + text + '\n');
  // The message is kept without the program's name, so a replay does not print that name twice.
  m_messages.push_back(std::move(text));
}

void Reporter::Skip(std::string_view file, long line, std::string_view reason) {
  ++m_skipped;
  // A line number of 0 or less means that no line is known. The text is then "file: reason"
  // instead of "file:12: reason".
  std::string text(file);
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  text += reason;
  Emit(std::move(text));
}

void Reporter::Adjust(std::string_view file, long line, std::string_view what) {
  // Adjustments have the form of a skip but their own count, so the two totals stay apart.
  ++m_adjusted;
  std::string text(file);
  if (line > 0) text += ":" + std::to_string(line);
  text += ": ";
  text += what;
  Emit(std::move(text));
}

void Reporter::Note(std::string_view text) { Emit(std::string(text)); }

void Reporter::Replay(const Reporter& other) {
  // The messages go through Emit and not Skip or Adjust, which would count them again; the counts
  // are added once below. Escaped text passes unchanged, as a backslash is printable. The other
  // reporter must not be this one, because Emit appends to the list being walked.
  for (const std::string& text : other.m_messages) Emit(text);
  m_skipped += other.m_skipped;
  m_adjusted += other.m_adjusted;
}

std::string Counted(long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

long long MinutesOf(const DateTime& t) noexcept {
  // The widening comes before the multiplication, so the product cannot overflow where long has 32
  // bits. The sum is a plain count of minutes, fit for differences and for map keys.
  return static_cast<long long>(DaysFromCivil(t.year, t.month, t.day)) * 1440 + t.hour * 60 + t.minute;
}

DateTime AddMinutes(const DateTime& t, long minutes) noexcept {
  const long long total = MinutesOf(t) + minutes;
  long long days = total / 1440;
  long long rest = total % 1440;
  // C++ division rounds toward zero, so a total before day zero leaves a negative rest. A total of
  // -30 gives day 0 and rest -30, corrected to day -1 and rest 1410, which is 23:30.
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
  // Degrees and minutes are taken from the magnitude and the sign is put back at the end: -97.5
  // becomes 97 and 30, packed as -9730. Taking the floor of the negative value would give 98 whole
  // degrees.
  const double magnitude = std::fabs(degrees);
  int whole = static_cast<int>(std::floor(magnitude));
  int minutes = common::RoundToWhole((magnitude - whole) * 60.0);
  // Rounding can reach a full degree: 35.999 has 59.94 minutes, which round to 60. The carry makes
  // it 3600 instead of the impossible 3560.
  if (minutes >= 60) {
    minutes -= 60;
    ++whole;
  }
  const int packed = whole * 100 + minutes;
  return negative ? -packed : packed;
}

// The second remainder keeps the result in 0 to 99 for a negative year too: -1 gives 99. The year
// 2005 gives "05".
std::string TwoDigitYear(int fullYear) { return Padded(((fullYear % 100) + 100) % 100, 2); }

std::string Padded(long value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // The width includes the minus sign, so -5 in width 3 becomes "-05". A number that is too long
  // keeps its digits and exceeds the width.
  if (static_cast<int>(digits.size()) < width - (value < 0 ? 1 : 0)) {
    digits.insert(0, static_cast<std::size_t>(width - (value < 0 ? 1 : 0)) - digits.size(), '0');
  }
  return value < 0 ? "-" + digits : digits;
}

std::string RightAligned(long value, int width) {
  std::string digits = std::to_string(value);
  // Like Padded, this does not shorten a number: 42 in width 5 gets three spaces in front, while
  // 123456 stays six characters long.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  return digits;
}

std::string Fitted(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  // The result has exactly the asked width, counted in bytes: longer text was cut above, shorter
  // text gets spaces at its end.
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
  // The failure becomes an exception here, so callers can use the file without a check. The
  // returned pointer owns it and closes it.
  if (!file) throw ImportError(path + ": cannot read: " + error);
  return file;
}

}  // namespace

bool ReadFileIfPresent(const std::string& path, std::string& bytes, std::size_t largest) {
  bytes.clear();
  const std::filesystem::path resolved = platform::ResolvePath(path);
  std::error_code ec;
  // An absent file is an answer, not an error: the caller gets false and empty bytes. A file that
  // exists but cannot be opened throws below.
  if (!std::filesystem::exists(resolved, ec)) return false;
  const platform::FilePtr file = OpenInput(path);
  std::vector<char> buffer(kPieceBytes);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    // The bytes held never exceed the limit, so this subtraction cannot wrap, whereas adding could
    // overflow for a huge limit. With a limit of 100000 and 65536 bytes held, a piece of 34465 is
    // refused.
    if (got > largest - bytes.size()) {
      bytes.clear();
      throw ImportError(path + ": is longer than " + std::to_string(largest) +
                        " bytes, more than any file of its kind; not read");
    }
    bytes.append(buffer.data(), got);
  }
  // A read of zero bytes means either the end of the file or an error, and only this test tells
  // them apart. Without it a truncated read would pass for the whole file.
  if (std::ferror(file.get()) != 0) throw ImportError(path + ": read error");
  return true;
}

std::string ReadWholeFile(const std::string& path, std::size_t largest) {
  std::string bytes;
  if (!ReadFileIfPresent(path, bytes, largest)) throw ImportError(path + ": cannot read: No such file or directory");
  return bytes;
}

void ReadFilePieces(const std::string& path, const std::function<void(std::string_view piece)>& take) {
  const platform::FilePtr file = OpenInput(path);
  // One buffer serves all pieces, so the view handed to the callback is valid only during the
  // call. A piece may end in the middle of a line, which LineSplitter allows for.
  std::vector<char> buffer(kPieceBytes);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) take(std::string_view(buffer.data(), got));
  // By the time this throws, the callback has already taken the pieces before the error.
  if (std::ferror(file.get()) != 0) throw ImportError(path + ": read error");
}

namespace {

// The place of the next c in text at or after at, or text.size().
std::size_t Next(std::string_view text, std::size_t at, char c) noexcept {
  // The start must not lie beyond the end of the text, or the length given to memchr would wrap.
  const void* found = std::memchr(text.data() + at, c, text.size() - at);
  return found == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

void LineSplitter::EndLine() {
  // An overlong line is counted like the others, so the numbers of the lines after it still match
  // the file.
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
  if (m_afterCr && !piece.empty()) {
    // The carriage return at the end of the last piece already ended its line. A line feed that
    // opens this piece belongs to it and would otherwise count as an empty line.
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
    const std::size_t end = std::min(lf, cr);
    // This way is open only when nothing is held from an earlier piece. The handler gets a view
    // into the piece and must copy what it wants to keep.
    if (!m_pending && end < piece.size() && end - at <= m_longest) {
      // A whole line inside the piece is handed on where it lies, without a copy.
      ++m_number;
      m_lineHandler(piece.substr(at, end - at), m_number);
    } else {
      if (end > at) {
        m_pending = true;
        // The held line never exceeds the limit, so the subtraction cannot wrap. With a limit of
        // 10 and 8 bytes held, 3 more make the line overlong: its text is dropped and the rest is
        // ignored up to the line end.
        if (!m_overlong && end - at > m_longest - m_line.size()) {
          m_overlong = true;
          m_line.clear();
        }
        if (!m_overlong) m_line.append(piece.substr(at, end - at));
      }
      // No line end in this piece: what is held waits for the next Add or for Finish.
      if (end == piece.size()) break;
      EndLine();
    }
    const char lineEnd = piece[end];
    at = end + 1;
    if (lineEnd == '\r') {
      if (at < piece.size()) {
        if (piece[at] == '\n') ++at;
      } else {
        // The piece ends with the carriage return, so whether a line feed follows is known only at
        // the next Add.
        m_afterCr = true;
      }
    }
  }
}

void LineSplitter::Finish() {
  // This hands on a last line that has no line end. After a closing line end nothing is pending,
  // so no empty line is added. It must be called after the last Add.
  if (m_pending) EndLine();
  m_afterCr = false;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before the next line is
      // gathered.
      current.clear();
      pending = false;
      // The pair counts as one line end: "a\r\n\nb" gives "a", an empty line and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
      pending = true;
    }
  }
  // Text that ends with a line end gives no extra empty line; an unfinished last line is still
  // kept.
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

bool StateLetters(std::string_view field, std::string& stored) {
  stored = Cleaned(field);
  const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  // An empty field is accepted and stays empty. " tx" is stored as "TX", while "T1" gets the mark
  // for an unknown state and returns false.
  if (stored.empty() || (stored.size() == 2 && letter(stored[0]) && letter(stored[1]))) return true;
  stored = std::string(kUnknownStateMark);
  return false;
}

std::string BaseName(std::string_view path) {
  // Both kinds of slash separate directories. A path that ends in one gives an empty name.
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void CreateDataDirectory(const std::string& dir) {
  // An empty name stands for the current directory, which needs no creating.
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(platform::ResolvePath(dir), ec);
  if (ec) throw ImportError(dir + ": cannot create directory: " + ec.message());
}

void LockDataDirectory(const std::string& dir, std::ostream& err) {
  platform::Diagnostics diag("stormap-import", &err);
  // The lock is asked for before left journals are completed, since a journal may belong to a run
  // still at work. Callers must come here before they read any yearly file.
  const std::filesystem::path resolved = platform::ResolvePath(dir.empty() ? "." : dir);
  std::string error;
  (void)platform::HoldLock(platform::DataDirectoryLock(resolved), platform::LockKind::Exclusive, diag,
                           resolved.string(), error);
  // What a killed run left half done is completed before anything is read.
  platform::CompleteLeftJournals(resolved);
}

namespace {

// Pairs written and waiting for the disk at once: enough to overlap the waits, few enough that
// the temporaries beside the data stay a small part of it.
constexpr std::size_t kPairsInFlight = 16;

}  // namespace

namespace {

std::string& RunLine() {
  // A static inside a function is made at the first call, so it does not depend on the order in
  // which other files' statics are set up.
  static std::string line;
  return line;
}

// Whether the file at target (found by lookup) holds exactly bytes, or is absent when the
// set removes it.
bool Holds(const YearFile& file, platform::NameLookup lookup) {
  const std::filesystem::path path = platform::WritingPath(file.target, lookup);
  std::error_code ec;
  // The status is that of a symbolic link itself, not of its target. A link is no regular file and
  // so counts as different.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (file.removed) return !std::filesystem::exists(status);
  if (!std::filesystem::is_regular_file(status)) return false;
  // Files of another size differ without being read.
  if (std::filesystem::file_size(path, ec) != file.bytes.size() || ec) return false;
  std::string error;
  const platform::FilePtr in = platform::OpenForReading(path.string(), error);
  if (!in) return false;
  // The block is one byte longer than the expected content, up to a piece. A file that grew after
  // the size test thus shows its extra byte: for 10 expected bytes 11 are asked for. It also keeps
  // the block from being empty when no bytes are expected.
  std::string block(std::min<std::size_t>(file.bytes.size(), kPieceBytes) + 1, '\0');
  std::size_t at = 0;
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    if (at + got > file.bytes.size() || file.bytes.compare(at, got, block, 0, got) != 0) return false;
    at += got;
  }
  // A read error or an early end counts as different, so the set is written rather than skipped.
  return std::ferror(in.get()) == 0 && at == file.bytes.size();
}

}  // namespace

// The description is passed on when a generation starts, so it must be set before the first call
// of RunGeneration::Name.
void SetRunDescription(std::string text) { RunLine() = std::move(text); }

const std::string& RunDescription() noexcept { return RunLine(); }

const std::string& RunGeneration::Name() {
  // The generation starts at the first call and is reused afterwards. Replace asks for the name
  // only once it has found a difference, so a run that changes nothing starts none.
  if (m_name.empty()) {
    std::string error;
    const std::filesystem::path dir = platform::ResolvePath(m_dir.empty() ? "." : m_dir);
    m_name = platform::StartGeneration(dir, RunDescription(), error);
    if (m_name.empty()) throw ImportError(m_dir + ": cannot keep what the import replaces: " + error + "; nothing was changed");
  }
  return m_name;
}

void RunGeneration::Finish() noexcept {
  // Without a name this run has kept nothing, so older generations are not thinned out either.
  if (m_name.empty()) return;
  try {
    platform::RemoveOldGenerations(platform::ResolvePath(m_dir.empty() ? "." : m_dir));
  } catch (...) {  // an older generation that stays is only space
  }
}

namespace {

struct Generations {
  std::mutex mutex;
  // No entry is removed from this map, so the references that DataGeneration returns stay valid
  // until the program ends.
  std::map<std::string, std::unique_ptr<RunGeneration>> byDirectory;
};

Generations& RunGenerations() {
  static Generations generations;
  return generations;
}

}  // namespace

RunGeneration& DataGeneration(const std::string& dataDir) {
  Generations& all = RunGenerations();
  const std::lock_guard<std::mutex> lock(all.mutex);
  std::error_code ec;
  const std::filesystem::path resolved = platform::ResolvePath(dataDir.empty() ? "." : dataDir);
  // Different spellings of one directory, such as "data" and "./data", become one key, so a run
  // keeps what it replaces there in a single generation. A directory that does not exist yet is
  // allowed. On an error the resolved path is the key.
  const std::string key = std::filesystem::weakly_canonical(resolved, ec).string();
  std::unique_ptr<RunGeneration>& generation = all.byDirectory[ec ? resolved.string() : key];
  if (generation == nullptr) generation = std::make_unique<RunGeneration>(dataDir);
  return *generation;
}

void FinishDataGenerations() noexcept {
  Generations& all = RunGenerations();
  const std::lock_guard<std::mutex> lock(all.mutex);
  for (auto& [dir, generation] : all.byDirectory) generation->Finish();
}

void WriteDataFile(const std::string& path, std::string bytes) {
  const std::filesystem::path at = platform::WritingPath(path);
  // A single file is written as a set of one, with the same journal and kept previous copy as a
  // yearly set. A path without a directory leads to the generation of the current directory.
  YearFileReplacements replacement(DataGeneration(at.has_parent_path() ? at.parent_path().string() : std::string()));
  replacement.Replace({{path, path, std::move(bytes), false}}, platform::NameLookup::IgnoreCase);
  // The work may run on another thread; this waits for it and throws its failure, which would
  // otherwise go unreported.
  replacement.Finish();
}

// One set of files on its way to the disk. Each set takes its view of the one before from that
// set's promise, which makes a chain: sets are prepared side by side but put in place in order.
// While Work runs, it owns the other fields; the failure is read only after done has been waited
// for.
struct YearFileReplacements::Pending {
  std::vector<YearFile> files;
  platform::NameLookup lookup = platform::NameLookup::IgnoreCase;
  std::string generation;           // kept into
  std::shared_future<bool> before;  // whether the set before is in place (none: not valid)
  std::promise<bool> inPlace;       // whether this one is
  std::exception_ptr failure;       // what stopped it, if anything did
  std::future<void> done;           // last, so that the work is waited for before the rest goes

  // Writes the set, makes it durable and, once the set before is in place, puts it in place.
  void Work() noexcept {
    bool placed = false;
    try {
      // The journal is named after the first file, so the set must not be empty; Replace turns
      // empty sets away.
      platform::FileSetReplacement set(platform::JournalBeside(platform::WritingPath(files.front().target, lookup)));
      set.KeepPreviousIn(generation);
      // Making the files durable is put off to the one Sync below instead of waiting for the disk
      // at every file.
      const auto later = platform::FileSetReplacement::Durable::Later;
      std::string error;
      for (const YearFile& file : files) {
        const bool added = file.removed ? set.AddRemoval(file.target, error, lookup) : set.Add(file.target, file.bytes, error, later, lookup);
        if (!added) {
          failure = std::make_exception_ptr(ImportError(file.path + ": cannot write: " + error));
          break;
        }
      }
      std::size_t failed = 0;
      // The journal is written and synced before Commit, so that a commit cut short can be
      // completed by CompleteYearFiles.
      if (!failure && !set.WriteJournal(error)) {
        failure = std::make_exception_ptr(ImportError(files.front().path + ": cannot write: " + error));
      } else if (!failure && !set.Sync(error, failed)) {
        // The files are synced in the order added (removals add none), the journal last.
        std::size_t index = 0;
        // The failed number counts written files only and must be turned into a place in the list.
        // With files A, a removal and C, number 1 means C at index 2. When the journal itself
        // failed, nothing matches and the first file is named.
        for (std::size_t i = 0, written = 0; i < files.size(); ++i) {
          if (files[i].removed) continue;
          if (written++ == failed) index = i;
        }
        failure = std::make_exception_ptr(ImportError(files[index].path + ": cannot write: " + error));
      }
      // Swapping with an empty string gives the memory back, which clear need not do. It happens
      // before the wait below, so waiting sets do not hold their contents.
      for (YearFile& file : files) std::string().swap(file.bytes);
      // In the order given: a set after one that is not in place stays as it was.
      const bool beforeInPlace = !before.valid() || before.get();
      // This waits for the set before. If that one was not put in place, this one is left out too,
      // without a failure of its own, so the error reported is the one that broke the chain.
      if (!failure && beforeInPlace) {
        if (set.Commit(error)) {
          placed = true;
        } else {
          failure = std::make_exception_ptr(ImportError(files.front().path + ": cannot write: " + error));
        }
      }
    } catch (...) {
      // An exception must not leave a noexcept function, so it is kept for WaitForOldest to throw
      // on the caller's thread.
      failure = std::current_exception();
    }
    // The promise is kept on failure as well, because the next set waits for this answer.
    inPlace.set_value(placed);
  }
};

YearFileReplacements::YearFileReplacements(RunGeneration& generation) : m_generation(generation) {}

YearFileReplacements::~YearFileReplacements() = default;

bool YearFileReplacements::Replace(std::vector<YearFile> files, platform::NameLookup lookup) {
  if (m_stopped || files.empty()) return true;  // after a set that failed, the sets stay as they were
  // A set is skipped only when every file in it already holds its content; one difference writes
  // the whole set. False tells the caller that nothing needed changing.
  if (std::all_of(files.begin(), files.end(), [&](const YearFile& f) { return Holds(f, lookup); })) return false;
  auto pending = std::make_unique<Pending>();
  // The reference is to the object on the heap, so it stays valid for the thread when the pointer
  // moves into the list.
  Pending& p = *pending;
  p.files = std::move(files);
  p.lookup = lookup;
  p.generation = m_generation.Name();
  // A promise gives out its future once, and each set has at most one follower to take it. With an
  // empty list there is no set left to wait for.
  if (!m_pending.empty()) p.before = m_pending.back()->inPlace.get_future().share();
  try {
    p.done = std::async(std::launch::async, [&p] { p.Work(); });
  } catch (const std::system_error&) {
    // No thread to spare: this set is written here.
    p.Work();
    // A future that is already done lets WaitForOldest treat this set like one written on a
    // thread.
    std::promise<void> finished;
    finished.set_value();
    p.done = finished.get_future();
  }
  m_pending.push_back(std::move(pending));
  // The seventeenth set waits for the first. A failure of an earlier set can therefore be thrown
  // from a later call of Replace.
  if (m_pending.size() > kPairsInFlight) WaitForOldest();
  return true;
}

void YearFileReplacements::WaitForOldest() {
  const std::unique_ptr<Pending> oldest = std::move(m_pending.front());
  // The set leaves the list before its failure is thrown, so a later call does not meet it again.
  m_pending.erase(m_pending.begin());
  oldest->done.get();
  // Only the first failure is thrown. It also stops Replace from taking further sets.
  if (oldest->failure && !m_stopped) {
    m_stopped = true;
    std::rethrow_exception(oldest->failure);
  }
}

void YearFileReplacements::Finish() {
  while (!m_pending.empty()) WaitForOldest();
}

void CompleteYearFiles(const std::string& svrPath) {
  // The journal is looked for beside this file, while Work puts it beside the first file of a set.
  // The path given must therefore be that of the file listed first.
  const std::filesystem::path svr = platform::WritingPath(svrPath);
  // An undo that a kill interrupted spans every year: it is completed before any year is read.
  (void)platform::CompleteFileSet(platform::WholeDirectoryJournal(svr.parent_path()));
  (void)platform::CompleteFileSet(platform::JournalBeside(svr));
}

namespace {

// The length of the UTF-8 character that starts at text[at] (a shortest form of a code point
// of Unicode, no surrogate), or 0 when none does.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned long code = 0;
  // The leads C0 and C1 could only start an overlong form of ASCII and fall through to 0, as does
  // ASCII itself, which both callers handle before they ask.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length and holds the least code that needs it: E0 80 80 gives 0, below
  // 0x800, and is refused.
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool NameText(std::string_view text, std::string& stored) {
  // The result is built apart and moved at the end, so the text may be a view into the string it
  // replaces.
  std::string out;
  out.reserve(text.size());
  bool whole = true;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // Length 0 marks a control byte, DEL or a broken character. One byte is then replaced and
    // reading goes on at the next, so E2 82 at the end of the text gives two question marks and
    // the result false.
    const std::size_t length = c >= 0x20 && c < 0x7F ? 1 : c >= 0x80 ? Utf8Length(text, at) : 0;
    if (length == 0) {
      out.push_back('?');
      whole = false;
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  stored = std::move(out);
  return whole;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++at;
    } else if (const std::size_t length = c >= 0x80 ? Utf8Length(text, at) : 0; length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      // The byte is written as two hexadecimal digits, high half first: 0x1B becomes \x1B. Unlike
      // NameText, this keeps the value of the byte readable.
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
      ++at;
    }
  }
  return out;
}

std::string FailureText(const std::exception& e) {
  // The library's own text for this exception says little to a user, so the cause and the state of
  // the files are told instead.
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    return "out of memory: the input is larger than the memory this import may use; every file it had not yet "
           "replaced is as it was";
  }
  return PrintableText(e.what());
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  // With an empty directory a slash in front would point to the root, so the name stands alone.
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  // A directory that already ends in either slash gets no second one: "data/" and "x" give
  // "data/x".
  if (out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

}  // namespace sm::importer
