// SPDX-License-Identifier: MIT
// The importer's SAW watch product parser, then the watch record made of what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "import/import_common.hpp"
#include "import/station_import.hpp"
#include "import/watch_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(sm::fuzz::InputText(data, size));
  sm::importer::Reporter reporter;
  // Built once, on the first call, and shared by all later inputs, so a product is always resolved
  // against this single station and a result depends on the input alone.
  static const sm::importer::StationIndex stations = [] {
    sm::importer::StationIndex index;
    sm::importer::Station mhn;
    mhn.identifier = "MHN";
    mhn.lat = 42.05;
    mhn.lonWest = 101.05;
    index.Add({mhn});
    return index;
  }();
  try {
    const auto product = sm::importer::ParseSawProduct(text, "SAW.txt", 2019, 5, reporter);
    if (!product) return 0;
    const auto fields = sm::importer::WatchRecordOf(*product, stations, "SAW.txt", reporter);
    // What the importer formats is parsed again at once, so its writer and reader are run
    // together; the values are not compared.
    if (fields) (void)sm::importer::ParseWatchRecord(sm::importer::FormatWatchRecord(*fields));
  } catch (const sm::importer::ImportError&) {
  }
  return 0;
}
