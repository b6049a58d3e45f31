// SPDX-License-Identifier: MIT
// The importer's zip reader: the directory, the local headers and every member unpacked as a
// stream and checked against its declared size and CRC.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "import/import_common.hpp"
#include "import/zip_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  sm::fuzz::WriteInput("in.zip", sm::fuzz::InputText(data, size));
  try {
    const sm::importer::ZipArchive archive("in.zip");
    for (const sm::importer::ZipMember& member : archive.Members()) {
      std::size_t got = 0;
      try {
        archive.Read(member, [&](std::string_view piece) { got += piece.size(); });
      } catch (const sm::importer::ImportError&) {
        // A damaged member; the others are still read.
      }
    }
  } catch (const sm::importer::ImportError&) {
  }
  return 0;
}
