// SPDX-License-Identifier: MIT
// Reading the files of a zip archive (as the storm database is distributed), with zlib.
#include "import/zip_archive.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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

/// Runs the unpacking of a file on a thread of its own and hands its pieces on in order. The
/// pieces go through a few buffers, which the unpacking waits for while they are all handed on.
class ZipArchive::Pipeline {
 public:
  /// Starts produce on its thread. Throws std::system_error when no thread can be started.
  explicit Pipeline(std::function<void(const Sink&)> produce) : m_buffers(kBuffers) {
    for (std::size_t i = 0; i < kBuffers; ++i) m_free.push_back(i);
    m_thread = std::thread([this, produce = std::move(produce)] { Run(produce); });
  }
  /// Stops the unpacking where it is and waits for its thread.
  ~Pipeline() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  /// Hands every piece to take, in order; then throws what stopped the unpacking, if anything
  /// did (after the pieces before it, as unpacking in place would).
  void Drain(const std::function<void(std::string_view piece)>& take) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
      m_changed.wait(lock, [&] { return !m_ready.empty() || m_done; });
      if (m_ready.empty()) break;
      const auto [index, size] = m_ready.front();
      m_ready.pop_front();
      lock.unlock();
      take(std::string_view(m_buffers[index].data(), size));
      lock.lock();
      m_free.push_back(index);
      m_changed.notify_all();
    }
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  // Ends the unpacking when the reader has stopped.
  struct Stopped {};
  static constexpr std::size_t kBuffers = 8;

  void Run(const std::function<void(const Sink&)>& produce) {
    std::size_t filling = 0;
    const Sink sink{[&]() -> std::string& {
                      std::unique_lock<std::mutex> lock(m_mutex);
                      m_changed.wait(lock, [&] { return !m_free.empty() || m_stop; });
                      if (m_stop) throw Stopped{};
                      filling = m_free.back();
                      m_free.pop_back();
                      return m_buffers[filling];
                    },
                    [&](const std::string&, std::size_t size) {
                      {
                        const std::lock_guard<std::mutex> lock(m_mutex);
                        m_ready.emplace_back(filling, size);
                      }
                      m_changed.notify_all();
                    }};
    std::exception_ptr failure;
    try {
      produce(sink);
    } catch (const Stopped&) {
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_failure = failure;
      m_done = true;
    }
    m_changed.notify_all();
  }

  std::vector<std::string> m_buffers;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::size_t> m_free;                          // buffers to unpack into
  std::deque<std::pair<std::size_t, std::size_t>> m_ready;  // buffers unpacked and their sizes, in order
  bool m_stop = false;                                      // the reader has stopped
  bool m_done = false;                                      // the unpacking has ended
  std::exception_ptr m_failure;                             // what ended it, if not the end of the file
  std::thread m_thread;                                     // last: started once the rest is made
};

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

  if (member.method == 8) {
    // The file is unpacked on a thread of its own while take reads what is unpacked already;
    // without a thread to spare, here between the pieces.
    std::optional<Pipeline> pipeline;
    try {
      pipeline.emplace([&](const Sink& sink) { Unpack(member, start, sink); });
    } catch (const std::system_error&) {
      pipeline.reset();
    }
    if (pipeline) {
      pipeline->Drain(take);
      return;
    }
    std::string buffer;
    Unpack(member, start,
           {[&]() -> std::string& { return buffer; },
            [&](const std::string& unpacked, std::size_t size) { take(std::string_view(unpacked.data(), size)); }});
    return;
  }
  // A stored file: its bytes as they are.
  std::string packed;
  std::uint64_t read = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  while (read < member.packedSize) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, member.packedSize - read));
    ReadAt(start + read, size, packed);
    read += size;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(packed.data()), static_cast<uInt>(packed.size()));
    take(packed);
  }
  if (crc != member.crc) throw ImportError(what + " fails its CRC check");
}

void ZipArchive::Unpack(const ZipMember& member, std::uint64_t start, const Sink& sink) const {
  const std::string what = m_path + ": " + member.name;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw ImportError(m_path + ": cannot start zlib");
  struct StreamEnd {
    z_stream* stream;
    ~StreamEnd() { inflateEnd(stream); }
  } streamEnd{&stream};

  std::string packed;
  std::uint64_t read = 0;
  std::uint64_t produced = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool streamEnded = false;
  // Runs zlib into the next buffer and hands on what it gave; returns zlib's result.
  auto step = [&](int flush) {
    std::string& unpacked = sink.buffer();
    unpacked.resize(kPieceBytes);
    stream.next_out = reinterpret_cast<Bytef*>(unpacked.data());
    stream.avail_out = static_cast<uInt>(unpacked.size());
    const int result = inflate(&stream, flush);
    const std::size_t size = unpacked.size() - stream.avail_out;
    if (result == Z_OK || result == Z_STREAM_END || (flush == Z_FINISH && result == Z_BUF_ERROR)) {
      // A file that unpacks to more than it declares is refused before the surplus is kept.
      if (size > member.size - produced) {
        throw ImportError(what + " holds more than its declared " + Counted(static_cast<long>(member.size), "byte", "bytes"));
      }
      produced += size;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(unpacked.data()), static_cast<uInt>(size));
      sink.deliver(unpacked, size);
    }
    return std::make_pair(result, size);
  };
  while (read < member.packedSize) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, member.packedSize - read));
    ReadAt(start + read, size, packed);
    read += size;
    if (streamEnded) break;  // what follows the end of the deflate data is not part of the file
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    while (stream.avail_in > 0 && !streamEnded) {
      const int result = step(Z_NO_FLUSH).first;
      if (result != Z_OK && result != Z_STREAM_END) throw ImportError(m_path + ": damaged zip archive (deflate data)");
      if (result == Z_STREAM_END) streamEnded = true;
    }
  }
  // The rest of the output of the last input.
  while (!streamEnded) {
    stream.next_in = nullptr;
    stream.avail_in = 0;
    const auto [result, got] = step(Z_FINISH);
    if (result != Z_STREAM_END && result != Z_OK && result != Z_BUF_ERROR) {
      throw ImportError(m_path + ": damaged zip archive (deflate data)");
    }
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
