// SPDX-License-Identifier: MIT
// The database's own values of the imported records, for the values file beside the yearly
// files (VALUES<year>.csv, read by stormap through reports::ValuesReader).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sm::importer {

/// The texts of one database row that its values line keeps, as the database gives them.
struct DatabaseTexts {
  std::string_view om, yr, mo, dy, date, time, tz, st, stf, stn, mag, mt, inj, fat, loss, closs, slat, slon, elat, elon,
      len, wid, ns, sn, sg, f1, f2, f3, f4, fc;
};

/// The values of one record made of a database row: its values line after the record column,
/// made as the row is read; for a tornado, with the row's year and number as its tornado and
/// its own track, which ResolveTornadoes corrects where the row is a segment of another's.
struct ValuesEntry {
  std::uint64_t hash = 0;  ///< reports::RecordHash of the record
  std::string line;        ///< kind, tornado, the columns om to fc, the track columns
  // What ties a tornado row to its tornado: the database's year and number, and the kind of row.
  int kind = 0;
  int year = 0;
  long om = -1;
  int sn = -1;
  int sg = -1;
  std::uint32_t fieldsAt = 0;  ///< where the columns om to fc begin in line
  std::uint32_t trackAt = 0;   ///< where the track columns begin
};

/// The whole-track row of a tornado that crossed state lines (sn 0, sg 1), which is not a record.
struct WholeTrack {
  int year = 0;
  long om = -1;
  std::string track;  ///< its track columns, joined
};

/// The values entry of a record of kind made of a database row of the database year databaseYear.
[[nodiscard]] ValuesEntry MakeValuesEntry(std::uint64_t hash, int kind, const DatabaseTexts& row, int databaseYear,
                                          long om, int sn, int sg);

/// The columns om to fc of a values line (with the units of loss and crop loss of the row's
/// database year beside them), joined by commas.
[[nodiscard]] std::string ValuesFields(const DatabaseTexts& row, int databaseYear);
/// The track columns (track_mag to track_ns) of a row that is a whole track, joined.
[[nodiscard]] std::string TrackFields(const DatabaseTexts& row);

/// Gives each tornado row of one file its tornado and that tornado's track. A tornado is a row
/// with sg 1: a one-state tornado (sn 1) or the whole track of one that crossed state lines
/// (sn 0, in tracks). Its id is the database year and number ("2011-307189"); a second or third
/// tornado of the same year and number in the file (the database has a few) is "-2", "-3" after
/// it, in the order of the file (whole tracks first). The other rows of that year and number
/// (state segments, sg 2, and further pieces, sg -9) belong to its first tornado, a whole track
/// of one that crossed state lines before any other; a row whose tornado is not in the file
/// (an excerpt without it) keeps the year and number and no track.
void ResolveTornadoes(std::vector<ValuesEntry>& entries, const std::vector<WholeTrack>& tracks);

/// The part of a values line after its record column for a record without values of the database (a daily report, the demonstration).
[[nodiscard]] std::string EmptyValuesLineRest(int kind);

/// The lines of a values file by record hash: the text after the record column.
using ValuesLines = std::unordered_map<std::uint64_t, std::string>;
/// Reads a values file into lines; false when there is no such file. A file of another layout
/// (its first line not the header) gives no lines. Throws ImportError when it cannot be read.
bool ReadValuesLines(const std::string& path, ValuesLines& lines);
/// Whether the rest of a values line holds values of the database.
[[nodiscard]] bool HoldsDatabaseValues(std::string_view rest) noexcept;

}  // namespace sm::importer
