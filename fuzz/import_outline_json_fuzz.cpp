// SPDX-License-Identifier: MIT
// The importer's outline reader (TopoJSON or GeoJSON), then the base-map texts made of it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "import/import_common.hpp"
#include "import/outline_texts.hpp"
#include "import/outlines.hpp"

// Stores the input under a file name, since the reader is given a name, not bytes, then feeds the
// one parsed result to four text builders whose output is dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  sm::fuzz::WriteInput("outlines.json", sm::fuzz::InputText(data, size));
  try {
    const sm::importer::Outlines outlines = sm::importer::ReadOutlines("outlines.json", "states", "");
    (void)sm::importer::PcMapText(outlines.borders, 0.01);
    (void)sm::importer::StandardMapText(outlines.borders);
    (void)sm::importer::CountyMapText(outlines.rings);
    (void)sm::importer::SectionFiles(outlines.borders, 2, 3);
  } catch (const sm::importer::ImportError&) {
  }
  // Reached after an ImportError too, so a refused outline file counts as a normal run; any other
  // exception escapes to the fuzzer.
  return 0;
}
