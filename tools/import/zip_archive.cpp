// SPDX-License-Identifier: MIT
// Reading the files of a zip archive (as the storm database is distributed), with zlib.
#include "import/zip_archive.hpp"

#include <zlib.h>

#include <cstdint>
#include <limits>

#include "import/import_common.hpp"

namespace sm::importer {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kDirectoryEntryBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kLargestComment = 0xFFFF;

class Bytes {
 public:
  Bytes(const std::string& data, const std::string& path) : m_data(data), m_path(path) {}
  [[nodiscard]] std::uint32_t U16(std::size_t at) const { return Byte(at) | (Byte(at + 1) << 8); }
  [[nodiscard]] std::uint32_t U32(std::size_t at) const { return U16(at) | (U16(at + 2) << 16); }
  void Need(std::size_t at, std::size_t size) const {
    if (at > m_data.size() || size > m_data.size() - at) throw ImportError(m_path + ": damaged zip archive (runs past its end)");
  }

 private:
  [[nodiscard]] std::uint32_t Byte(std::size_t at) const {
    Need(at, 1);
    return static_cast<unsigned char>(m_data[at]);
  }
  const std::string& m_data;
  const std::string& m_path;
};

std::string Inflate(const std::string& path, const char* data, std::size_t size, std::size_t expected) {
  std::string out(expected, '\0');
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ImportError(path + ": cannot start zlib");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(expected);
  const int result = inflate(&stream, Z_FINISH);
  const std::size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END || produced != expected) throw ImportError(path + ": damaged zip archive (deflate data)");
  return out;
}

}  // namespace

std::vector<ZipEntry> ReadZipArchive(const std::string& path) {
  const std::string data = ReadWholeFile(path);
  const Bytes b(data, path);
  if (data.size() < kEndRecordBytes) throw ImportError(path + ": not a zip archive");
  // The end-of-directory record sits in the last 22 bytes plus at most a 64 KiB comment.
  std::size_t end = std::string::npos;
  const std::size_t lowest = data.size() > kEndRecordBytes + kLargestComment ? data.size() - kEndRecordBytes - kLargestComment : 0;
  for (std::size_t at = data.size() - kEndRecordBytes + 1; at-- > lowest;) {
    if (b.U32(at) == kEndOfDirectory) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) throw ImportError(path + ": not a zip archive (no end of central directory)");
  const std::size_t count = b.U16(end + 10);
  std::size_t at = b.U32(end + 16);
  if (b.U32(end + 16) == 0xFFFFFFFFu || count == 0xFFFF) throw ImportError(path + ": ZIP64 archives are not read");
  std::vector<ZipEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    b.Need(at, kDirectoryEntryBytes);
    if (b.U32(at) != kDirectoryEntry) throw ImportError(path + ": damaged zip archive (central directory)");
    const std::uint32_t flags = b.U16(at + 8);
    const std::uint32_t method = b.U16(at + 10);
    const std::uint32_t crc = b.U32(at + 16);
    const std::size_t packed = b.U32(at + 20);
    const std::size_t size = b.U32(at + 24);
    const std::size_t nameLength = b.U16(at + 28);
    const std::size_t extraLength = b.U16(at + 30);
    const std::size_t commentLength = b.U16(at + 32);
    const std::size_t local = b.U32(at + 42);
    b.Need(at + kDirectoryEntryBytes, nameLength);
    ZipEntry entry;
    entry.name = data.substr(at + kDirectoryEntryBytes, nameLength);
    at += kDirectoryEntryBytes + nameLength + extraLength + commentLength;
    if (!entry.name.empty() && entry.name.back() == '/') continue;  // a directory
    if ((flags & 1u) != 0) throw ImportError(path + ": " + entry.name + " is encrypted");
    b.Need(local, kLocalHeaderBytes);
    if (b.U32(local) != kLocalHeader) throw ImportError(path + ": damaged zip archive (local header)");
    const std::size_t start = local + kLocalHeaderBytes + b.U16(local + 26) + b.U16(local + 28);
    b.Need(start, packed);
    if (method == 0) {
      if (packed != size) throw ImportError(path + ": damaged zip archive (stored sizes)");
      entry.bytes = data.substr(start, size);
    } else if (method == 8) {
      if (size > static_cast<std::size_t>(std::numeric_limits<uInt>::max()) || packed > static_cast<std::size_t>(std::numeric_limits<uInt>::max())) {
        throw ImportError(path + ": " + entry.name + " is too large");
      }
      entry.bytes = Inflate(path, data.data() + start, packed, size);
    } else {
      throw ImportError(path + ": " + entry.name + " uses compression method " + std::to_string(method) + ", not read");
    }
    const uLong sum = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size()));
    if (sum != crc) throw ImportError(path + ": " + entry.name + " fails its CRC check");
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace sm::importer
