// SPDX-License-Identifier: MIT
// Station lists into the master station file STANDARD.STN, and station lookup for importers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "import/import_common.hpp"

namespace sm::importer {

/// The station number of a record that has none (and of filler records). Its text has more
/// than three characters, so no wanted station text can ever equal it.
constexpr std::int32_t kNoStationNumber = 99999;

/// One station of a list.
struct Station {
  std::string identifier;  ///< three characters (FAA / IATA style), upper case
  std::int32_t number = kNoStationNumber;
  std::string state;       ///< two-letter state or province, or empty
  std::string name;        ///< the place as a person names it ("Oklahoma City (Will Rogers World)"), or empty
  double lat = 0;          ///< degrees north
  double lonWest = 0;      ///< degrees west, positive
  int priority = 5;        ///< 0 most important, 9 least; decides who gets a place
  long traffic = 0;        ///< flights of an airport (ApplyTraffic); more wins among equal priorities
  std::string source;      ///< file:line it came from
};

/// Reads a station list: the NCAR-style stations.txt (fixed columns, degrees and minutes),
/// a GEMPAK-style sfstns.tbl (hundredths), an airports.csv (iata, name, city, state,
/// country, latitude, longitude) or a STANDARD.STN itself, told by the content. Only
/// stations of the United States and Canada with a three-character identifier are kept;
/// rows that cannot be used are reported. Priorities: the first-order stations and
/// upper-air sites (IsKeyStation, and the rawinsonde sites that stations.txt marks) 0;
/// otherwise the list's own plotting priority, or for airports.csv 2 international, 3
/// regional, 4 municipal or county fields, 6 the rest (2 more for identifiers that start with
/// a digit). Throws ImportError when the file cannot be read.
[[nodiscard]] std::vector<Station> ReadStationList(const std::string& path, Reporter& reporter);

/// Ranks airports by their traffic: reads a list of flights (CSV with the columns origin,
/// destination and count, as flights-airport.csv of vega-datasets), adds up each airport's
/// flights and gives every station with any the priority 1 (unless it has 0 already) and
/// its count as traffic. Returns how many stations were ranked. Rows that cannot be used are
/// reported; throws ImportError when the file cannot be read.
long ApplyTraffic(const std::string& path, std::vector<Station>& stations, Reporter& reporter);

/// The station number of a WMO index: stations of block 72 (the conterminous United States)
/// get their three-digit index (72353 gives 353, as typed on a command line), all others
/// the whole five-digit number; 0 or less gives kNoStationNumber.
[[nodiscard]] std::int32_t StationNumberOfWmo(long wmo) noexcept;

/// The names of stations as a CSV table, "id,name,state,latitude,longitude" (degrees to the
/// hundredth the station file holds, west longitudes negative), a row per station in order:
/// the companion of STANDARD.STN that shows people which place an identifier is.
[[nodiscard]] std::string StationNamesCsv(const std::vector<Station>& stations);

/// One 16-byte record of the station file.
[[nodiscard]] std::array<unsigned char, 16> StationRecordBytes(const Station& station);
/// A filler record: blank identifier, kNoStationNumber, position 0.
[[nodiscard]] std::array<unsigned char, 16> FillerRecordBytes();

/// What the layout did.
struct StationLayout {
  std::string bytes;                 ///< the whole file
  std::vector<Station> placed;       ///< stations in the file, in file order
  long fillers = 0;                  ///< filler records
  long unplaced = 0;                 ///< stations that found no room (reported)
};

/// Lays stations out for the letter start table: sorted by identifier in character-code
/// order; identifiers that start with a character before A fill records 1 up to A's entry;
/// each letter's first record is the record after its entry (filler records pad the gap);
/// no letter runs into the next letter's start. Where a group is too large, the stations
/// of highest priority (then earliest in the inputs) keep their place, and every other one
/// is reported. Duplicated identifiers keep their first occurrence (inputs in order).
/// Finally every placed station is looked up as the program does, and any that would not
/// be found is removed and reported.
[[nodiscard]] StationLayout LayOutStations(std::vector<Station> stations, Reporter& reporter);

/// Looks an identifier up among stations read from lists (first occurrence wins).
class StationIndex {
 public:
  void Add(const std::vector<Station>& stations);
  /// The station of a three-character identifier, or null.
  [[nodiscard]] const Station* Find(const std::string& identifier) const;
  [[nodiscard]] std::size_t Size() const noexcept { return m_byId.size(); }

 private:
  std::map<std::string, Station> m_byId;
};

}  // namespace sm::importer
