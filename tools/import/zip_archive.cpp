// SPDX-License-Identifier: MIT
// Reading the files of a zip archive (as the storm database is distributed), with zlib.
#include "import/zip_archive.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "import/import_common.hpp"
#include "platform/files.hpp"

namespace sm::importer {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kDirectoryEntryBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kLargestComment = 0xFFFF;
// 65,535 entries with names, extras and comments of 64 KiB each would be more: no archive of
// the database comes near, and a directory claiming more is refused rather than read.
constexpr std::uint64_t kLargestDirectory = std::uint64_t{64} << 20;
constexpr std::size_t kPieceBytes = 1 << 16;

std::uint32_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t U32(const std::string& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

}  // namespace

ZipArchive::ZipArchive(std::string path) : m_path(std::move(path)) {
  std::string error;
  m_fd = platform::OpenRegularFile(platform::ResolvePath(m_path), error);
  if (m_fd < 0) throw ImportError(m_path + ": cannot read: " + error);
  // A constructor that throws runs no destructor: the descriptor is closed here.
  try {
    ReadDirectory();
  } catch (...) {
    ::close(m_fd);
    m_fd = -1;
    throw;
  }
}

void ZipArchive::ReadDirectory() {
  struct stat info {};
  if (::fstat(m_fd, &info) != 0) throw ImportError(m_path + ": cannot read: " + std::string(std::strerror(errno)));
  m_size = static_cast<std::uint64_t>(info.st_size);
  if (m_size < kEndRecordBytes) throw ImportError(m_path + ": not a zip archive");

  // The end-of-directory record sits in the last 22 bytes plus at most a 64 KiB comment.
  const std::uint64_t tailSize = std::min<std::uint64_t>(m_size, kEndRecordBytes + kLargestComment);
  std::string tail;
  ReadAt(m_size - tailSize, static_cast<std::size_t>(tailSize), tail);
  std::size_t end = std::string::npos;
  for (std::size_t at = tail.size() - kEndRecordBytes + 1; at-- > 0;) {
    if (U32(tail, at) == kEndOfDirectory) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) throw ImportError(m_path + ": not a zip archive (no end of central directory)");
  const std::size_t count = U16(tail, end + 10);
  const std::uint64_t directorySize = U32(tail, end + 12);
  const std::uint64_t directoryAt = U32(tail, end + 16);
  if (directoryAt == 0xFFFFFFFFu || count == 0xFFFF) throw ImportError(m_path + ": ZIP64 archives are not read");
  if (directoryAt > m_size || directorySize > m_size - directoryAt || directorySize > kLargestDirectory) {
    throw ImportError(m_path + ": damaged zip archive (runs past its end)");
  }
  std::string directory;
  ReadAt(directoryAt, static_cast<std::size_t>(directorySize), directory);
  std::size_t at = 0;
  auto need = [&](std::size_t size) {
    if (at > directory.size() || size > directory.size() - at) {
      throw ImportError(m_path + ": damaged zip archive (runs past its end)");
    }
  };
  for (std::size_t i = 0; i < count; ++i) {
    need(kDirectoryEntryBytes);
    if (U32(directory, at) != kDirectoryEntry) throw ImportError(m_path + ": damaged zip archive (central directory)");
    ZipMember member;
    member.flags = U16(directory, at + 8);
    member.method = U16(directory, at + 10);
    member.crc = U32(directory, at + 16);
    member.packedSize = U32(directory, at + 20);
    member.size = U32(directory, at + 24);
    const std::size_t nameLength = U16(directory, at + 28);
    const std::size_t extraLength = U16(directory, at + 30);
    const std::size_t commentLength = U16(directory, at + 32);
    member.localHeader = U32(directory, at + 42);
    at += kDirectoryEntryBytes;
    need(nameLength);
    member.name = directory.substr(at, nameLength);
    at += nameLength;
    need(extraLength + commentLength);
    at += extraLength + commentLength;
    if (!member.name.empty() && member.name.back() == '/') continue;  // a directory
    m_members.push_back(std::move(member));
  }
}

ZipArchive::~ZipArchive() {
  if (m_fd >= 0) ::close(m_fd);
}

void ZipArchive::ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(m_fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ImportError(m_path + ": read error: " + std::string(std::strerror(errno)));
    if (got == 0) throw ImportError(m_path + ": damaged zip archive (runs past its end)");
    done += static_cast<std::size_t>(got);
  }
}

void ZipArchive::Read(const ZipMember& member, const std::function<void(std::string_view piece)>& take) const {
  const std::string what = m_path + ": " + member.name;
  if ((member.flags & 1u) != 0) throw ImportError(what + " is encrypted");
  if (member.method != 0 && member.method != 8) {
    throw ImportError(what + " uses compression method " + std::to_string(member.method) + ", not read");
  }
  std::string header;
  if (member.localHeader > m_size || kLocalHeaderBytes > m_size - member.localHeader) {
    throw ImportError(m_path + ": damaged zip archive (runs past its end)");
  }
  ReadAt(member.localHeader, kLocalHeaderBytes, header);
  if (U32(header, 0) != kLocalHeader) throw ImportError(m_path + ": damaged zip archive (local header)");
  const std::uint64_t start = member.localHeader + kLocalHeaderBytes + U16(header, 26) + U16(header, 28);
  if (start > m_size || member.packedSize > m_size - start) {
    throw ImportError(m_path + ": damaged zip archive (runs past its end)");
  }
  if (member.method == 0 && member.packedSize != member.size) {
    throw ImportError(m_path + ": damaged zip archive (stored sizes)");
  }

  z_stream stream{};
  const bool deflated = member.method == 8;
  if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ImportError(m_path + ": cannot start zlib");
  struct StreamEnd {
    z_stream* stream;
    ~StreamEnd() {
      if (stream != nullptr) inflateEnd(stream);
    }
  } streamEnd{deflated ? &stream : nullptr};

  std::string packed;
  std::string unpacked(kPieceBytes, '\0');
  std::uint64_t read = 0;
  std::uint64_t produced = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool streamEnded = !deflated;
  auto deliver = [&](const char* data, std::size_t size) {
    // A file that unpacks to more than it declares is refused before the surplus is kept.
    if (size > member.size - produced) throw ImportError(what + " holds more than its declared " + Counted(static_cast<long>(member.size), "byte", "bytes"));
    produced += size;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    take(std::string_view(data, size));
  };
  while (read < member.packedSize) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, member.packedSize - read));
    ReadAt(start + read, size, packed);
    read += size;
    if (!deflated) {
      deliver(packed.data(), packed.size());
      continue;
    }
    if (streamEnded) break;  // what follows the end of the deflate data is not part of the file
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    while (stream.avail_in > 0 && !streamEnded) {
      stream.next_out = reinterpret_cast<Bytef*>(unpacked.data());
      stream.avail_out = static_cast<uInt>(unpacked.size());
      const int result = inflate(&stream, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END) throw ImportError(m_path + ": damaged zip archive (deflate data)");
      deliver(unpacked.data(), unpacked.size() - stream.avail_out);
      if (result == Z_STREAM_END) streamEnded = true;
    }
  }
  // The rest of the output of the last input.
  while (deflated && !streamEnded) {
    stream.next_in = nullptr;
    stream.avail_in = 0;
    stream.next_out = reinterpret_cast<Bytef*>(unpacked.data());
    stream.avail_out = static_cast<uInt>(unpacked.size());
    const int result = inflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END && result != Z_OK && result != Z_BUF_ERROR) {
      throw ImportError(m_path + ": damaged zip archive (deflate data)");
    }
    const std::size_t got = unpacked.size() - stream.avail_out;
    deliver(unpacked.data(), got);
    if (result == Z_STREAM_END) streamEnded = true;
    if (got == 0 && result != Z_STREAM_END) throw ImportError(m_path + ": damaged zip archive (deflate data)");
  }
  if (produced != member.size) {
    throw ImportError(what + " holds " + Counted(static_cast<long>(produced), "byte", "bytes") + ", not its declared " +
                      std::to_string(member.size));
  }
  if (crc != member.crc) throw ImportError(what + " fails its CRC check");
}

}  // namespace sm::importer
