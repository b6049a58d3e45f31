// SPDX-License-Identifier: MIT
// The importer's PTS outlook product parser, then the lines of the yearly outlook file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "import/import_common.hpp"
#include "import/outlook_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(sm::fuzz::InputText(data, size));
  sm::importer::Reporter reporter;
  try {
    const auto product = sm::importer::ParseOutlookProduct(text, "PTS.txt", reporter);
    if (product) (void)sm::importer::OutlookLines(*product);
  } catch (const sm::importer::ImportError&) {
  }
  return 0;
}
