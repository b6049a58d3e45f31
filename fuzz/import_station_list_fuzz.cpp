// SPDX-License-Identifier: MIT
// The importer's station list readers (stations.txt, sfstns.tbl, airports.csv; the first byte
// chooses), then the layout of the station file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "import/import_common.hpp"
#include "import/station_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  sm::fuzz::EnterWorkDirectory();
  static const char* const kNames[] = {"stations.txt", "sfstns.tbl", "airports.csv"};
  const std::string name = kNames[data[0] % 3];
  sm::fuzz::WriteInput(name, sm::fuzz::InputText(data + 1, size - 1));
  sm::importer::Reporter reporter;
  try {
    std::vector<sm::importer::Station> stations = sm::importer::ReadStationList(name, reporter);
    (void)sm::importer::LayOutStations(std::move(stations), reporter);
  } catch (const sm::importer::ImportError&) {
  }
  sm::fuzz::RemoveFile(name);
  return 0;
}
