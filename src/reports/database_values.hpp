// SPDX-License-Identifier: MIT
// The database's own values of the records of a yearly file, kept beside it in VALUES<year>.csv:
// what an 80-byte record cannot hold (exact positions, path length and width, losses in their
// money units, the kind of database row, and the whole tornado a segment belongs to).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sm::reports {

struct ReportRecord;

/// What ties a line of a values file to its record: a 64-bit hash of the record's 80 bytes,
/// written as 16 lower-case hexadecimal digits. h starts at 0x9E3779B97F4A7C15; for each of
/// the record's ten 8-byte words w in order (little-endian), h = (h xor w) x 0xFF51AFD7ED558CCD
/// modulo 2^64, then h = h xor (h >> 33). A record of another length is padded with zero bytes
/// to whole words.
[[nodiscard]] inline std::uint64_t RecordHash(std::string_view record) noexcept {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL;
  for (std::size_t at = 0; at < record.size(); at += 8) {
    std::uint64_t w = 0;
    if (at + 8 <= record.size()) {
      std::memcpy(&w, record.data() + at, 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    } else {
      for (std::size_t i = 0; at + i < record.size(); ++i) {
        w |= static_cast<std::uint64_t>(static_cast<unsigned char>(record[at + i])) << (8 * i);
      }
    }
    h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
  }
  return h;
}

/// The 16 hexadecimal digits of a record hash.
[[nodiscard]] std::string HashText(std::uint64_t hash);

/// The values file of a year's SVR and TORN files: "VALUES2011.csv".
[[nodiscard]] std::string ValuesFileName(int fullYear);

/// The columns of a values file, in their order. The database's own columns keep their names
/// and their texts as the database gives them; record, kind, tornado, the two units and the
/// track columns are the importer's.
enum class ValuesColumn : std::uint8_t {
  record, kind, tornado,
  om, yr, mo, dy, date, time, tz, st, stf, stn, mag, mt, inj, fat, loss, lossUnit, closs, clossUnit,
  slat, slon, elat, elon, len, wid, ns, sn, sg, f1, f2, f3, f4, fc,
  trackMag, trackInj, trackFat, trackLoss, trackCloss, trackSlat, trackSlon, trackElat, trackElon, trackLen,
  trackWid, trackNs,
  count
};
inline constexpr std::size_t kValuesColumns = static_cast<std::size_t>(ValuesColumn::count);

/// The names of the columns, as the first line of a values file gives them.
inline constexpr std::array<std::string_view, kValuesColumns> kValuesColumnNames = {
    "record", "kind", "tornado",
    "om", "yr", "mo", "dy", "date", "time", "tz", "st", "stf", "stn", "mag", "mt", "inj", "fat", "loss", "loss_unit",
    "closs", "closs_unit", "slat", "slon", "elat", "elon", "len", "wid", "ns", "sn", "sg", "f1", "f2", "f3", "f4", "fc",
    "track_mag", "track_inj", "track_fat", "track_loss", "track_closs", "track_slat", "track_slon", "track_elat",
    "track_elon", "track_len", "track_wid", "track_ns"};

/// The first line of every values file: the column names joined by commas.
[[nodiscard]] std::string ValuesHeaderLine();

/// The unit of a loss of the database: a damage class 0-9 (before 1996), millions of dollars
/// (1996-2015) or dollars (from 2016).
enum class MoneyUnit : std::uint8_t { None, DamageClass, MillionDollars, Dollars };
/// "class", "million USD", "USD"; empty for None.
[[nodiscard]] std::string_view MoneyUnitName(MoneyUnit unit) noexcept;
/// The unit from its name; None for any other text.
[[nodiscard]] MoneyUnit MoneyUnitOfName(std::string_view name) noexcept;
/// The unit of the database's property loss (loss) in a year.
[[nodiscard]] MoneyUnit LossUnitOfYear(int year) noexcept;
/// The unit of its crop loss (closs) in a year: millions of dollars up to 2015, dollars from 2016.
[[nodiscard]] MoneyUnit CropLossUnitOfYear(int year) noexcept;
/// A loss in dollars: the value in millions or dollars; nullopt for a damage class, no unit or no value.
[[nodiscard]] std::optional<double> Dollars(std::optional<double> value, MoneyUnit unit) noexcept;

/// The whole track of a tornado, as its database row of the whole track gives it (for a tornado
/// of one state, the row itself; for one that crossed state lines, the row of its whole track,
/// which is not a record of the yearly files).
struct TrackValues {
  std::optional<int> rating;  ///< mag 0-5; nullopt when unrated (-9) or not given
  std::optional<double> fatalities;
  std::optional<double> injuries;
  std::optional<double> loss;      ///< in the row's lossUnit
  std::optional<double> cropLoss;  ///< in the row's cropLossUnit
  std::optional<double> startLatitude, startLongitude;  ///< degrees, longitude east (negative in the US)
  std::optional<double> endLatitude, endLongitude;      ///< nullopt when the track has no end point (0)
  std::optional<double> lengthMiles;
  std::optional<double> widthYards;
  std::optional<int> states;  ///< ns: how many states it crossed
};

/// The database's own values of one record.
struct DatabaseValues {
  int kind = 0;         ///< the record's kind: 1 tornado, 6 hail, 7 wind
  std::string tornado;  ///< the whole tornado a tornado record belongs to ("2011-307189"); empty otherwise
  // The database's texts as given.
  std::string om, yr, date, time, tz, state, magnitude, magnitudeType;
  std::optional<double> startLatitude, startLongitude;  ///< degrees, longitude east (negative in the US)
  std::optional<double> endLatitude, endLongitude;      ///< nullopt where the database gives none (0)
  std::optional<double> lengthMiles;  ///< len: path length in statute miles
  std::optional<double> widthYards;   ///< wid: path width in yards
  std::optional<double> loss;         ///< in lossUnit
  MoneyUnit lossUnit = MoneyUnit::None;
  std::optional<double> cropLoss;     ///< in cropLossUnit
  MoneyUnit cropLossUnit = MoneyUnit::None;
  std::optional<double> fatalities, injuries;
  std::optional<int> fc;  ///< 1 where the database marks the row as changed by its F-scale review
  std::optional<int> ns, sn, sg;  ///< states crossed, state row, segment kind (1 whole, 2 state segment, -9 other)
  TrackValues track;  ///< tornadoes: the whole track
  /// Whether the line held values of the database (a line of a daily report's record holds none).
  [[nodiscard]] bool FromDatabase() const noexcept { return !om.empty(); }
};

/// Reads one line of a values file (without its line end). Returns false for a line whose
/// record column is no 16-digit hash (the header line among them); the fields that are
/// blank or no number are left empty.
[[nodiscard]] bool ParseValuesLine(std::string_view line, std::uint64_t& hash, DatabaseValues& values);

/// A values file read whole, with where each of its lines begins. Read once, on any thread;
/// then read by any number of threads at once. Its lines are numbered from 0 in the order of
/// the file after the header; a record's line is one that begins with its record hash as the
/// importer writes it (16 lower-case hexadecimal digits and a comma).
class ValuesFile {
 public:
  /// Reads the file at path, replacing what was read before (its room is kept). mayHold, when
  /// given, is asked for the file's size in bytes once the file is open: false leaves it unread
  /// (Read returns false and Unread stays true). A file that is absent is read as one without
  /// values; one that cannot be read, is no values file or is far larger than any is read as
  /// one without values with a Problem.
  bool Read(const std::string& path, const std::function<bool(std::size_t)>& mayHold = {});
  /// Drops what was read (keeping its room): Unread again.
  void Clear() noexcept;
  /// Whether Read has not read the file yet.
  [[nodiscard]] bool Unread() const noexcept { return m_unread; }
  /// Whether the file was read and is a values file (it may hold no lines).
  [[nodiscard]] bool Usable() const noexcept { return !m_unread && m_usable; }
  /// Why a file that is there holds no values (empty when none): told once per year, with its path.
  [[nodiscard]] const std::string& Problem() const noexcept { return m_problem; }
  /// The bytes of the file as read (0 for a file without values).
  [[nodiscard]] std::size_t Bytes() const noexcept { return m_size; }
  /// The bytes of room kept for the files read (Clear keeps them).
  [[nodiscard]] std::size_t Room() const noexcept { return m_room; }
  /// The lines after the header.
  [[nodiscard]] std::size_t Lines() const noexcept { return m_begins.empty() ? 0 : m_begins.size() - 1; }
  /// The first line at or after from and before until whose record column is hash; with tornado,
  /// only a line whose kind and tornado columns can be read as such. -1 when there is none.
  [[nodiscard]] std::ptrdiff_t FirstMatch(std::size_t from, std::uint64_t hash, bool tornado,
                                          std::size_t until = SIZE_MAX) const noexcept;
  /// The same for the record column digits (16 characters): those a line found begins with, say.
  [[nodiscard]] std::ptrdiff_t FirstMatch(std::size_t from, const char* digits, bool tornado,
                                          std::size_t until = SIZE_MAX) const noexcept;
  /// The text of a line, without its line end.
  [[nodiscard]] std::string_view Line(std::size_t line) const noexcept;

 private:
  void Index();
  bool m_unread = true;
  bool m_usable = false;
  std::string m_problem;
  std::unique_ptr<char[]> m_buffer;  // the whole file, m_size bytes of m_room
  std::size_t m_size = 0;
  std::size_t m_room = 0;
  // Where each line begins in the buffer, and after them one past the end of the last.
  std::vector<std::uint32_t> m_begins;
};

/// The tornado column of a values line (after its record column), when the line's kind and
/// tornado columns can be read as the importer writes them (the tornado not in quotes); the
/// kind into kind and the om column into om when they are given.
[[nodiscard]] std::optional<std::string_view> TornadoOfLine(std::string_view line, int* kind = nullptr,
                                                            std::string_view* om = nullptr);

/// Records in a row without a line before a values file is taken not to be its yearly file's.
inline constexpr int kValuesMissesBeforeGivingUp = 4;

/// The values file of one yearly file, read beside it in the order of its records. A yearly
/// file without one (an older installation) has no values; a values file that does not match
/// its yearly file (the yearly file replaced without it) is given up after a few records that
/// it holds no line for, so that no value is ever taken for another record.
class ValuesReader {
 public:
  /// Starts the values of the yearly files of fullYear in dataDirectory (the prefix of the
  /// run's yearly files), for the severe-report file or the tornado file, whose records are
  /// those of the severe-report file's tornado lines. The file is read when first needed.
  void Start(const std::string& dataDirectory, int fullYear);
  /// Takes the values from file, read already from Path() (on another thread, say), instead of
  /// reading them: file must stay as it is until Stop or Start.
  void Attach(const ValuesFile& file);
  /// No values file for the yearly file being read.
  void Stop() noexcept;
  /// How much of a line is read: only the record's kind and tornado (what the counting of whole
  /// tornadoes needs), or every value.
  enum class Detail : std::uint8_t { Tornado, All };
  /// The values of a record of the yearly file; records must be asked for in the order of the
  /// file (any of them may be left out). Null when there are none.
  [[nodiscard]] const DatabaseValues* Find(const ReportRecord& record, Detail detail = Detail::All);
  /// The same for the record whose RecordHash is hash.
  [[nodiscard]] const DatabaseValues* Find(std::uint64_t hash, Detail detail);
  /// Whether Find would now find line for the record whose line it is (found beside the reader
  /// by ValuesFile::FirstMatch of the record's hash and detail, from a line at or before it). If
  /// so the line is taken as Find takes it, without reading its values (Read reads them).
  [[nodiscard]] bool Takes(std::size_t line, Detail detail);
  /// The values of a line: valid until the next call.
  [[nodiscard]] const DatabaseValues& Read(std::size_t line, Detail detail);
  /// Whether no record will have values any more: none were started, or they were given up.
  [[nodiscard]] bool Exhausted() const noexcept { return !m_started || m_givenUp; }
  /// The values file looked for.
  [[nodiscard]] const std::string& Path() const noexcept { return m_path; }
  /// Why the values of the year were given up (empty when they were not): said once per year
  /// by the caller, with Path.
  [[nodiscard]] const std::string& Problem() const noexcept { return m_problem; }
  /// Takes the problem, leaving none.
  [[nodiscard]] std::string TakeProblem() noexcept;

 private:
  bool Load();
  std::string m_path;
  bool m_started = false;
  const ValuesFile* m_file = nullptr;  // m_own, or the file attached; null until read
  ValuesFile m_own;
  std::size_t m_next = 0;   // the line after the last one found
  int m_misses = 0;         // records in a row that no line was found for
  bool m_givenUp = false;
  std::string m_problem;
  DatabaseValues m_values;
};

}  // namespace sm::reports
