// SPDX-License-Identifier: MIT
// What every importer shares: messages about unusable input, dates, packed angles, safe writing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendar.hpp"
#include "platform/places.hpp"

namespace sm::importer {

[[nodiscard]] std::string PrintableText(std::string_view text);

/// The one exception type of the importer: a failure that stops a subcommand (an input that
/// cannot be opened, an output that cannot be written). Its message names the file; it is
/// kept as PrintableText shows it, so that bytes of an input quoted in it (a NUL among them)
/// never cut it short.
class ImportError : public std::runtime_error {
 public:
  explicit ImportError(const std::string& message) : std::runtime_error(PrintableText(message)) {}
};

/// Collects the messages about input rows that cannot be used: one line each on the
/// stream, "file:line: reason". Counts them so a subcommand can say how many were skipped.
class Reporter {
 public:
  explicit Reporter(std::ostream* out = nullptr) : m_out(out) {}
  /// A row (or product) that was not imported, with the reason.
  void Skip(std::string_view file, long line, std::string_view reason);
  /// A row that was imported but changed to fit the format (the change is named).
  void Adjust(std::string_view file, long line, std::string_view what);
  /// A note that is neither (a summary).
  void Note(std::string_view text);
  /// Tells the messages that another reporter (one without a stream) collected, in their
  /// order, and counts them as it did.
  void Replay(const Reporter& other);
  [[nodiscard]] long Skipped() const noexcept { return m_skipped; }
  [[nodiscard]] long Adjusted() const noexcept { return m_adjusted; }
  /// Every message so far, one per line (for tests and summaries).
  [[nodiscard]] const std::vector<std::string>& Messages() const noexcept { return m_messages; }

 private:
  void Emit(std::string text);
  std::ostream* m_out;
  long m_skipped = 0;
  long m_adjusted = 0;
  std::vector<std::string> m_messages;
};

/// A civil date and a time of day in hours and minutes.
struct DateTime {
  int year = 0;    ///< full year (1974)
  int month = 0;   ///< 1-12
  int day = 0;     ///< 1-31
  int hour = 0;    ///< 0-23
  int minute = 0;  ///< 0-59
};

using common::CivilFromDays;
using common::DaysFromCivil;
using common::ValidDate;
/// The same moment shifted by a whole number of minutes (negative goes back), across days,
/// months and years.
[[nodiscard]] DateTime AddMinutes(const DateTime& t, long minutes) noexcept;
/// Minutes since 1970-01-01 00:00 (for ordering and differences).
[[nodiscard]] long long MinutesOf(const DateTime& t) noexcept;

using common::kCstMinusUtcMinutes;

/// A latitude in decimal degrees as ddmm: whole degrees x 100 + minutes, the minutes
/// rounded to the nearest whole minute (halves to even; 60 carries into the degrees).
/// Negative input (southern latitudes) is packed from its magnitude with the sign kept.
[[nodiscard]] int DegreesToDdmm(double degrees) noexcept;

/// The two-digit text of a year ("74", "05"), as the record year fields hold it.
[[nodiscard]] std::string TwoDigitYear(int fullYear);

/// Zero-padded decimal of width digits ("0930" for 930, 4); wider values are kept whole.
[[nodiscard]] std::string Padded(long value, int width);
/// Right-aligned decimal in width characters, blank-padded.
[[nodiscard]] std::string RightAligned(long value, int width);
/// Text cut or blank-padded to exactly width characters.
[[nodiscard]] std::string Fitted(std::string_view text, std::size_t width);

/// Writes a whole file through platform::ReplacementFile, so a failure never destroys an
/// existing file of that name. Throws ImportError naming the file on failure.
void WriteWholeFile(const std::string& path, std::string_view bytes);
/// Reads a whole regular file of at most largest bytes (each kind of file sets its own limit,
/// far above any real file of its kind). Throws ImportError naming the file when it cannot be
/// read, is no regular file, or is larger.
[[nodiscard]] std::string ReadWholeFile(const std::string& path, std::size_t largest);
/// Like ReadWholeFile, but an absent file gives false (and empty bytes) instead of throwing.
bool ReadFileIfPresent(const std::string& path, std::string& bytes, std::size_t largest);
/// Reads a regular file piece by piece, of any length, handing each piece to take. Throws
/// ImportError naming the file when it cannot be opened or read.
void ReadFilePieces(const std::string& path, const std::function<void(std::string_view piece)>& take);

/// Splits text into lines (LF, CR LF or lone CR end a line); a last line without an end counts.
[[nodiscard]] std::vector<std::string> SplitLines(std::string_view text);

/// Splits bytes that arrive in pieces into lines as SplitLines does, keeping no more than one
/// line of at most longest bytes. A longer line is not kept: overlong is told its number, and
/// the next line follows as usual.
class LineSplitter {
 public:
  using LineHandler = std::function<void(std::string_view line, long number)>;
  using OverlongHandler = std::function<void(long number)>;
  LineSplitter(std::size_t longest, LineHandler line, OverlongHandler overlong)
      : m_longest(longest), m_lineHandler(std::move(line)), m_overlongHandler(std::move(overlong)) {}
  /// The next piece of the bytes.
  void Add(std::string_view piece);
  /// The end of the bytes: a last line without a line end is handed on.
  void Finish();
  /// Before Finish: whether the bytes so far end inside a line (after no line end).
  [[nodiscard]] bool HasUnended() const noexcept { return m_pending; }
  /// That line as far as it goes (empty when it is longer than longest).
  [[nodiscard]] std::string_view Unended() const noexcept { return m_overlong ? std::string_view() : std::string_view(m_line); }
  /// The lines handed on so far.
  [[nodiscard]] long Lines() const noexcept { return m_number; }

 private:
  void EndLine();
  std::size_t m_longest;
  LineHandler m_lineHandler;
  OverlongHandler m_overlongHandler;
  std::string m_line;
  long m_number = 0;
  bool m_pending = false;   // a line has begun
  bool m_overlong = false;  // the line in progress is too long and is being skipped
  bool m_afterCr = false;   // the last byte was a CR: an LF right after it belongs to it
};

/// A name as the files store it: valid UTF-8 without control characters. Each control byte
/// and each byte that is no part of a UTF-8 character becomes '?' in stored; returns false
/// when one did, so that the caller reports it.
bool NameText(std::string_view text, std::string& stored);

/// What a state column stores where its text is no state abbreviation.
constexpr std::string_view kUnknownStateMark = "??";

/// The state abbreviation of a field as the files store it: two letters A-Z (upper-cased), or
/// nothing for an empty field. Anything else (markup, bytes of another encoding, a longer
/// word) is no abbreviation: stored sets kUnknownStateMark and false is returned, so that the
/// caller reports it.
bool StateLetters(std::string_view field, std::string& stored);

/// Upper-cased copy with blanks, tabs and line ends removed at both ends.
[[nodiscard]] std::string Cleaned(std::string_view text);

/// The file name part of a path (for messages and name-based dates).
[[nodiscard]] std::string BaseName(std::string_view path);

/// Creates a data directory (and its parents) when it does not exist; throws ImportError.
void CreateDataDirectory(const std::string& dir);

/// Takes the data directory's lock for the rest of the import: a second import into the same
/// directory waits (saying so on err) until this one ends, so that two at once give what
/// one after the other gives.
void LockDataDirectory(const std::string& dir, std::ostream& err);

/// Sets the line that describes this run of the importer (its command line): the kept
/// generation of what it replaces is described by it, and undo names it.
void SetRunDescription(std::string text);
[[nodiscard]] const std::string& RunDescription() noexcept;

/// The kept generation of one run in a data directory (see platform/kept_files.hpp): what
/// every file the run replaces held before, so that undo can put it back. It is started when
/// the run first replaces a file, so that a run that changes nothing leaves the generation of
/// the run before it as it was.
class RunGeneration {
 public:
  explicit RunGeneration(std::string dataDir) : m_dir(std::move(dataDir)) {}
  /// The generation's name, started on the first call. Throws ImportError when it cannot be
  /// made.
  const std::string& Name();
  /// Whether the run has replaced something (Name was called).
  [[nodiscard]] bool Started() const noexcept { return !m_name.empty(); }
  /// The run is done: the generations of earlier runs go. Nothing happens when nothing was
  /// replaced.
  void Finish() noexcept;

 private:
  std::string m_dir;
  std::string m_name;
};

/// The kept generation of this run in the data directory dataDir: one for each directory the
/// run writes into, so that every file the run replaces there is kept in it.
[[nodiscard]] RunGeneration& DataGeneration(const std::string& dataDir);

/// The run is done: the generations of earlier runs go from every data directory it wrote
/// into (RunGeneration::Finish).
void FinishDataGenerations() noexcept;

/// Replaces a file of a data directory as a set of its own (see YearFileReplacements),
/// keeping what it held before in the run's generation of that directory; a file that holds
/// the bytes already is not written. Throws ImportError naming the file on failure.
void WriteDataFile(const std::string& path, std::string bytes);

/// One file of a set that YearFileReplacements replaces.
struct YearFile {
  std::string path;      ///< as messages name it
  std::string target;    ///< where it is written (see YearFileReplacements::Replace)
  std::string bytes;     ///< what it is to hold
  bool removed = false;  ///< the set leaves no such file (bytes unused)
};

/// Replaces the files of each year (SVR<year>, TORN<year> and what goes with them), each
/// year's files as one set: after a kill at any moment, all of a set's old files or all of its
/// new (CompleteYearFiles carries out a replacement a kill interrupted). The sets are put in
/// place in the order given. Each set is written, made durable and put in place on a thread of
/// its own, in turn after the set before it, while the caller makes the next sets; a few are
/// under way at once. A set whose files all hold already what they would be given is left as
/// it is (no file is written). Every set that is replaced keeps what its files held before in
/// the run's kept generation.
/// A set that cannot be written throws ImportError (from a later call or Finish) once every
/// set given before it is in place; it and the sets after it then stay as they were.
class YearFileReplacements {
 public:
  explicit YearFileReplacements(RunGeneration& generation);
  YearFileReplacements(const YearFileReplacements&) = delete;
  YearFileReplacements& operator=(const YearFileReplacements&) = delete;
  /// Waits for the sets under way; those not yet put in place stay as they were.
  ~YearFileReplacements();

  /// Writes the new set beside the old (its journal beside the first file); it is put in
  /// place by a later call or by Finish. With lookup IgnoreCase each target is found in any
  /// letter case, as the programs find it; with Exact the targets are paths on disk, already
  /// found. Returns false when the set was left as it is because nothing in it changes.
  bool Replace(std::vector<YearFile> files, platform::NameLookup lookup);
  /// Puts every set given in place; throws the first failure not thrown before. Once a
  /// failure has been thrown, waits for the sets under way and leaves them as they were.
  void Finish();

 private:
  struct Pending;
  void WaitForOldest();
  RunGeneration& m_generation;
  std::vector<std::unique_ptr<Pending>> m_pending;  // oldest first
  bool m_stopped = false;                           // a failure has been thrown
};

/// Completes a replacement of the set of svrPath that a killed import left, if any.
void CompleteYearFiles(const std::string& svrPath);

/// Text as a message line shows it: valid UTF-8 stays, and every control byte (a NUL among
/// them) and every byte that is no part of a UTF-8 character is written \xHH, so that a
/// message never ends early or breaks its line, whatever bytes an input held.
[[nodiscard]] std::string PrintableText(std::string_view text);

/// What an import that ended with e says about it: its message (as PrintableText shows it),
/// or for running out of memory a sentence that says so (and that the files not yet
/// replaced are as they were).
[[nodiscard]] std::string FailureText(const std::exception& e);

/// A count and its noun, singular for exactly one: Counted(1, "row", "rows") is "1 row",
/// Counted(2, "watch", "watches") "2 watches".
[[nodiscard]] std::string Counted(long count, std::string_view one, std::string_view many);

/// Joins a directory and a file name with one '/' (no separator added to an empty dir).
[[nodiscard]] std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace sm::importer
