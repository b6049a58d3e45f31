// SPDX-License-Identifier: MIT
// The master station file STANDARD.STN.
#include "common/station_list.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/numbers.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"

namespace sm::common {

// Finds a station's coordinates in a file of fixed 16-byte records, and builds such records and a
// one-station file. The constant table below gives, for each initial letter, how many records to
// skip, so FindStation seeks there, decodes one record after another and stops at a match or once
// the letter has passed. StationFileWithOne pads with the same table, so a file it builds agrees
// with the lookup only while both use the same values.
LetterStartTable LoadLetterStartTable() noexcept {
  return {0,    220,  303,  391,  487,  536,  588,  646,  705,  766,  806,  827,  833,  924,
          1052, 1117, 1173, 1294, 1296, 1341, 1461, 1518, 1547, 1571, 1760, 1777, 2012};
}

namespace {

// Each byte is widened to unsigned before shifting, because a top byte of 0x80 or more shifted by
// 24 would overflow a signed int.
std::int32_t Int32At(const unsigned char* b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) |
                                   (static_cast<std::uint32_t>(b[3]) << 24));
}

// The final cast brings back the sign: bytes 9C FF give -100, which DecodeStationRecord turns into
// -1.00 degree.
std::int16_t Int16At(const unsigned char* b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

}  // namespace

StationRecord DecodeStationRecord(const unsigned char* record) {
  StationRecord r;
  r.identifier = std::string(common::TrimBlanks(common::UpperCase(std::string_view(reinterpret_cast<const char*>(record), 6))));
  r.number = Int32At(record + 6);
  r.latitude = static_cast<float>(Int16At(record + 12)) / 100.0f;
  r.longitude = static_cast<float>(Int16At(record + 14)) / 100.0f;
  return r;
}

std::string EncodeStationRecord(std::string_view identifier, int number, int latHundredths, int lonHundredths) {
  std::string r(identifier.substr(0, 6));
  r.resize(6, ' ');
  // Appends the low bytes first, mirroring Int16At and Int32At: latitude 3524 is 0x0DC4, stored as
  // C4 0D and decoded as 35.24.
  auto put = [&r](unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) r += static_cast<char>((value >> (8 * i)) & 0xFFu);
  };
  put(static_cast<unsigned>(number), 4);
  r += "  ";
  put(static_cast<unsigned>(latHundredths), 2);
  put(static_cast<unsigned>(lonHundredths), 2);
  return r;
}

std::string StationFileWithOne(std::string_view identifier, int number, int latHundredths, int lonHundredths) {
  const LetterStartTable table = LoadLetterStartTable();
  const char first = identifier.empty() ? ' ' : identifier[0];
  // For B the table gives 303, so 303 * 16 = 4848 blanks precede the record; an identifier not
  // starting with A-Z goes first in the file.
  const float before = (first >= 'A' && first <= 'Z') ? table[static_cast<std::size_t>(first - 'A' + 1)] : 0.0f;
  return std::string(static_cast<std::size_t>(before) * kStationRecordBytes, ' ') +
         EncodeStationRecord(identifier, number, latHundredths, lonHundredths);
}

void FindStation(std::string_view wanted, const LetterStartTable& letterStart, float& lat, float& lon,
                 platform::Diagnostics* diag, std::string_view fileName) {
  // Set before any return, so every early exit leaves the not-found values.
  lat = -999;
  lon = -999;
  // An over-long identifier (possible only through a map attribute file) and an empty one
  // name no station; the file is not opened for them.
  if (wanted.size() > 3 || wanted.empty()) return;
  const unsigned char first = static_cast<unsigned char>(wanted[0]);
  float start = 0;
  for (int letter = 1; letter <= 26; ++letter) {
    if (first >= 'A' + letter - 1) start = letterStart[static_cast<std::size_t>(letter)];
  }
  const bool isNumber = common::ParseNumber(wanted) != 0;
  // Numbers do not follow the letter order, so the scan covers the whole file.
  if (isNumber) start = 0;
  std::string error;
  platform::FilePtr file = platform::OpenForReading(fileName, error);
  if (!file) {
    if (diag != nullptr) diag->Skip(fileName, error);
    return;
  }
  // A file without one whole record holds no station: said, so that the station's message
  // that follows is not taken for a station missing from a good file.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long bytes = std::ftell(file.get());
    if (bytes >= 0 && bytes < static_cast<long>(kStationRecordBytes) && diag != nullptr) {
      diag->Skip(fileName, "holds " + std::to_string(bytes) + " bytes, not one station record of " +
                               std::to_string(kStationRecordBytes) + "; no station can be found in it");
    }
  }
  const long startRecord = std::max(0L, static_cast<long>(common::RoundToWhole(start)));
  if (std::fseek(file.get(), startRecord * kStationRecordBytes, SEEK_SET) != 0) return;
  unsigned char record[kStationRecordBytes];
  while (std::fread(record, 1, sizeof record, file.get()) == sizeof record) {
    const StationRecord station = DecodeStationRecord(record);
    const std::string& identifier = station.identifier;
    if (wanted == identifier || wanted == std::to_string(station.number)) {
      lat = station.latitude;
      lon = station.longitude;
      return;
    }
    // Blank records decode to an empty identifier and must not end the scan. Only first letters
    // are compared: a search for OKC starts after record 1117 and ends at the first identifier
    // beginning with P or later.
    if (!isNumber && !identifier.empty() && static_cast<unsigned char>(identifier[0]) > first) return;
  }
  // A short read also ends the loop at the normal end of file; ferror tells the two apart.
  if (std::ferror(file.get()) && diag != nullptr) diag->Skip(fileName, "read error");
}

}  // namespace sm::common
