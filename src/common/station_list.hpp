// SPDX-License-Identifier: MIT
// The master station file STANDARD.STN and the lookup of the map centre.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sm::platform {
class Diagnostics;
}

namespace sm::common {

/// Record numbers after which the stations of each initial letter start: entry 1 is A,
/// entry 26 is Z; entry 0 is unused.
using LetterStartTable = std::array<float, 27>;

/// The program's constant start table (entries 1-26 loaded, entry 0 left 0).
[[nodiscard]] LetterStartTable LoadLetterStartTable() noexcept;

/// Size of one station record.
constexpr int kStationRecordBytes = 16;

/// The 16 bytes of one station record: identifier (padded to 6), station number, 2 unused
/// bytes, latitude and longitude in hundredths of a degree (west positive), little-endian.
[[nodiscard]] std::string EncodeStationRecord(std::string_view identifier, int number, int latHundredths,
                                              int lonHundredths);

/// One station record as read: the identifier upper-cased and trimmed, the station number,
/// latitude and longitude in degrees (west positive).
struct StationRecord {
  std::string identifier;
  long number = 0;
  float latitude = 0;
  float longitude = 0;
};

/// Reads the 16 bytes at record (which must hold at least kStationRecordBytes).
[[nodiscard]] StationRecord DecodeStationRecord(const unsigned char* record);

/// A station file holding one station, placed right after the start table's entry of its
/// first letter (the records before it blank), so FindStation finds it by identifier.
[[nodiscard]] std::string StationFileWithOne(std::string_view identifier, int number, int latHundredths,
                                             int lonHundredths);

/// Looks wanted (already upper case and trimmed) up in STANDARD.STN of the working
/// directory: by identifier from the record after the letter's table entry, stopping once
/// the sorted order shows it cannot come; a station number (a wanted text whose value is
/// not 0) is searched from record 1 to the end. Sets lat and lon (degrees north, degrees
/// west) or -999 for both when not found. An identifier longer than 3 characters is not
/// found without opening the file. diag (when given) is told why the file could not be read.
void FindStation(std::string_view wanted, const LetterStartTable& letterStart, float& lat, float& lon,
                 platform::Diagnostics* diag = nullptr, std::string_view fileName = "STANDARD.STN");

}  // namespace sm::common
