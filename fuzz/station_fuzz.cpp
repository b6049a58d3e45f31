// SPDX-License-Identifier: MIT
// The station file STANDARD.STN: the first line of the input is the wanted station, the rest
// is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/numbers.hpp"
#include "fuzz_support.hpp"
#include "common/station_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  static const sm::common::LetterStartTable table = sm::common::LoadLetterStartTable();
  quiet.Reset();
  const std::string_view input = sm::fuzz::InputText(data, size);
  const std::size_t end = input.find('\n');
  const std::string_view wantedLine = input.substr(0, end == std::string_view::npos ? input.size() : end);
  const std::string_view file = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  // Station records are found from record 1, so the fuzzer's short files do reach the
  // search: it sees the file placed after the letter's table entry by a run of blanks.
  const std::string wanted(sm::common::TrimBlanks(sm::common::UpperCase(wantedLine)));
  std::string stations;
  if (!wanted.empty() && wanted[0] >= 'A' && wanted[0] <= 'Z') {
    const int letter = wanted[0] - 'A' + 1;
    stations.assign(static_cast<std::size_t>(sm::common::RoundToWhole(table[letter])) *
                        sm::common::kStationRecordBytes,
                    ' ');
  }
  stations.append(file);
  sm::fuzz::WriteInput("STANDARD.STN", stations);
  float lat = 0, lon = 0;
  sm::common::FindStation(wanted, table, lat, lon, &quiet.diag);
  return 0;
}
