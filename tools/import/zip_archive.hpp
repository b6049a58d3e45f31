// SPDX-License-Identifier: MIT
// Reading the files of a zip archive (as the storm database is distributed), with zlib.
#pragma once

#include <string>
#include <vector>

namespace sm::importer {

/// One file of an archive.
struct ZipEntry {
  std::string name;   ///< its name inside the archive
  std::string bytes;  ///< its contents
};

/// The files of a zip archive (stored or deflated; not ZIP64, not encrypted), through its
/// central directory. Throws ImportError naming the archive for anything else or a damaged
/// archive (a wrong CRC included).
[[nodiscard]] std::vector<ZipEntry> ReadZipArchive(const std::string& path);

}  // namespace sm::importer
