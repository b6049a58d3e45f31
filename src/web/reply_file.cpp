// SPDX-License-Identifier: MIT
// Output files of runs, read where they are asked for.
#include "web/reply_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/diagnostics.hpp"
#include "platform/files.hpp"

namespace sm::web {

std::shared_ptr<const ReplyFile> ReplyFile::Open(const std::filesystem::path& path, std::string& error) {
  const int fd = platform::OpenRegularFile(path, error);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // The error text is taken before close, which may itself change errno.
    error = platform::ErrnoText();
    ::close(fd);
    return nullptr;
  }
  // The constructor is private, so std::make_shared could not reach it; from here the object owns
  // fd.
  return std::shared_ptr<const ReplyFile>(new ReplyFile(fd, static_cast<std::size_t>(info.st_size)));
}

ReplyFile::~ReplyFile() { ::close(m_fd); }

ssize_t ReplyFile::Read(std::size_t offset, char* buffer, std::size_t length) const noexcept {
  if (offset >= m_size) return 0;
  ssize_t n = 0;
  do {
    // pread moves no shared file position, so concurrent readers do not disturb each other. With
    // size 10, offset 8 and length 5 it asks for 2 bytes.
    n = ::pread(m_fd, buffer, std::min(length, m_size - offset), static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

bool ReplyFile::ReadAll(std::string& bytes) const {
  bytes.resize(m_size);
  std::size_t done = 0;
  while (done < m_size) {
    const ssize_t n = Read(done, bytes.data() + done, m_size - done);
    // Zero here means the file shrank after opening; without this exit the loop would never end.
    // bytes keeps its full length, only partly filled.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace sm::web
