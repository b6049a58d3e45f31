// SPDX-License-Identifier: MIT
// An output file of a run answered piece by piece from its open descriptor, never held in
// memory: the run's directory may go before the answer is sent.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace sm::web {

class ReplyFile {
 public:
  /// Opens the regular file at path for reading; null with error set when it cannot be.
  [[nodiscard]] static std::shared_ptr<const ReplyFile> Open(const std::filesystem::path& path, std::string& error);
  ~ReplyFile();
  ReplyFile(const ReplyFile&) = delete;
  ReplyFile& operator=(const ReplyFile&) = delete;

  /// Its size in bytes when it was opened.
  [[nodiscard]] std::size_t Size() const noexcept { return m_size; }
  /// Reads up to length bytes at offset into buffer: the number read, 0 at the end, -1 on an
  /// error. Safe from several threads at once.
  [[nodiscard]] ssize_t Read(std::size_t offset, char* buffer, std::size_t length) const noexcept;
  /// The whole file, for a reader of this server that takes it apart; false on an error.
  [[nodiscard]] bool ReadAll(std::string& bytes) const;

 private:
  ReplyFile(int fd, std::size_t size) : m_fd(fd), m_size(size) {}
  int m_fd;
  std::size_t m_size;
};

}  // namespace sm::web
