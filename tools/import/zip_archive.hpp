// SPDX-License-Identifier: MIT
// Reading the files of a zip archive (as the storm database is distributed), with zlib.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sm::importer {

/// One file of an archive, as the archive's central directory describes it.
struct ZipMember {
  std::string name;               ///< its name inside the archive
  std::uint32_t flags = 0;        ///< general purpose flags (bit 0: encrypted)
  std::uint32_t method = 0;       ///< 0 stored, 8 deflated
  std::uint32_t crc = 0;          ///< CRC-32 of its bytes
  std::uint64_t packedSize = 0;   ///< bytes in the archive
  std::uint64_t size = 0;         ///< bytes once unpacked
  std::uint64_t localHeader = 0;  ///< offset of its local header
};

/// A zip archive (stored or deflated files; not ZIP64, not encrypted) read through its central
/// directory. Files are unpacked as streams, a piece at a time, so an archive of any size (or
/// one that only claims a size) is read in bounded memory.
class ZipArchive {
 public:
  /// Opens the archive and reads its central directory. Throws ImportError naming the archive
  /// when it is no zip archive, is damaged, or is a ZIP64 archive.
  explicit ZipArchive(std::string path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  /// The files of the archive in directory order, directories left out.
  [[nodiscard]] const std::vector<ZipMember>& Members() const noexcept { return m_members; }

  /// Hands the bytes of member to take, piece by piece, in order. Throws ImportError naming the
  /// archive and the file when it is encrypted or packed by another method, when its data are
  /// damaged, hold more or fewer bytes than the directory declares, or fail their CRC check
  /// (take may have been given pieces by then).
  void Read(const ZipMember& member, const std::function<void(std::string_view piece)>& take) const;

 private:
  /// Where unpacked bytes go: buffer() gives the memory the next piece is unpacked into (it
  /// may throw to stop the unpacking), deliver(buffer, size) hands on its first size bytes.
  struct Sink {
    std::function<std::string&()> buffer;
    std::function<void(const std::string& buffer, std::size_t size)> deliver;
  };
  class Pipeline;
  /// Unpacks the deflated member whose data start at start into sink, checking its size and
  /// CRC; throws ImportError as Read does.
  void Unpack(const ZipMember& member, std::uint64_t start, const Sink& sink) const;
  /// Reads the central directory into m_members; throws ImportError on a damaged archive.
  void ReadDirectory();
  /// Reads size bytes at offset into out; throws when the archive ends before.
  void ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const;

  std::string m_path;
  int m_fd = -1;
  std::uint64_t m_size = 0;
  std::vector<ZipMember> m_members;
};

}  // namespace sm::importer
