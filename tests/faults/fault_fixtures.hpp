// SPDX-License-Identifier: MIT
// The files of the small installations that the fault tests run the programs in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/test_support.hpp"

namespace sm::test {

constexpr std::size_t kPlaneFileBytes = 7 + 38400;
constexpr std::size_t kGridFileBytes = 53 * 38 * 4;

// Puts text into line at a 1-based column, padding with blanks.
inline void PutColumns(std::string& line, std::size_t column, const std::string& text) {
  if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
  line.replace(column - 1, text.size(), text);
}

// An 80-byte report record of 1990 in Oklahoma (state 40), ending in a line feed.
inline std::string ReportRecord(const std::string& monthDay, const std::string& time, char kind, const std::string& lat,
                         const std::string& lon) {
  std::string r;
  PutColumns(r, 1, "90");
  PutColumns(r, 6, "40");
  PutColumns(r, 8, monthDay);
  PutColumns(r, 12, time);
  PutColumns(r, 18, std::string(1, kind));
  PutColumns(r, 23, lat);
  PutColumns(r, 27, lon);
  PutColumns(r, 52, "  0");
  PutColumns(r, 56, "  1");
  PutColumns(r, 59, "3");
  PutColumns(r, 63, "109");
  PutColumns(r, 75, "2");
  PutColumns(r, 77, kind == '6' ? "175" : " 60");
  r.resize(79, ' ');
  r += '\n';
  return r;
}

// A tornado watch line of 20 May 1990, 1500 to 2100, around central Oklahoma.
inline std::string WatchLine(int number) {
  std::string w;
  PutColumns(w, 1, " 1");
  PutColumns(w, 4, std::to_string(100 + number % 900));
  PutColumns(w, 8, "90");
  PutColumns(w, 11, "05");
  PutColumns(w, 14, "20");
  PutColumns(w, 17, "1500");
  PutColumns(w, 22, "1500");
  PutColumns(w, 27, "2100");
  PutColumns(w, 32, "12");
  PutColumns(w, 36, "3530");
  PutColumns(w, 41, "09730");
  PutColumns(w, 47, "3630");
  PutColumns(w, 52, "09630");
  PutColumns(w, 57, "0");
  PutColumns(w, 58, " 60");
  PutColumns(w, 62, "0000");
  return w;
}

// A complete plane file whose bit plane is filled with one byte.
inline std::string PlaneFile(unsigned char fill) {
  std::string file = {'\xFD', '\x00', '\xA0', '\x00', '\x00', '\x00', '\x96'};
  file.append(38400, static_cast<char>(fill));
  return file;
}

inline bool IsCompletePlaneFile(const std::string& bytes) {
  return bytes.size() == kPlaneFileBytes && bytes.compare(0, 7, PlaneFile(0).substr(0, 7)) == 0;
}

// Leftovers of a replacement that never finished: the temporary files written beside.
inline std::vector<std::string> PartFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".part-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The installation the fault runs share: OKC as the only station, the projection around
// it, an outline of Oklahoma, and the data, grid and image directories (empty).
inline void WriteFaultInstallation(const std::filesystem::path& dir) {
  WriteFile(dir / "STANDARD.STN", StationFileWith("OKC", 72353, 3539, 9760));
  WriteFile(dir / "PCCARTO.DAT", "35,97.5\n100\n0,0\n0,0\n");
  WriteFile(dir / "PCMAP.DAT", "OKLAHOMA\n4\n37,103\n37,94.6\n33.6,94.6\n33.6,103\nEND\n");
  WriteFile(dir / "stormap.cfg", "data/\ngrids/\nimages/\n");
  for (const char* sub : {"data", "grids", "images"}) std::filesystem::create_directories(dir / sub);
}

}  // namespace sm::test
