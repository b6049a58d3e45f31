// SPDX-License-Identifier: MIT
// Advisory locks that make the writers of a shared file take turns.
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/diagnostics.hpp"

namespace sm::platform {

namespace {

struct HeldLocks {
  std::mutex mutex;
  std::map<std::string, int> descriptors;  // lock file path -> its open descriptor
};

HeldLocks& Held() {
  static HeldLocks held;
  return held;
}

int Flock(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

bool HoldLock(const std::filesystem::path& lockFile, LockKind kind, Diagnostics& diag, std::string_view subject,
              std::string& error) {
  HeldLocks& held = Held();
  const std::lock_guard guard(held.mutex);
  const std::string key = lockFile.lexically_normal().string();
  int fd = -1;
  if (const auto it = held.descriptors.find(key); it != held.descriptors.end()) {
    fd = it->second;
  } else {
    fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // A reader may lock a file it cannot write, in a directory it cannot write.
    if (fd < 0) fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
    held.descriptors.emplace(key, fd);
  }
  const int operation = kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH;
  if (Flock(fd, operation | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) {
    error = std::strerror(errno);
    return false;
  }
  diag.Note(std::string(subject) + ": in use by another run; waiting for it to finish");
  if (Flock(fd, operation) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void ReleaseLock(const std::filesystem::path& lockFile) {
  HeldLocks& held = Held();
  const std::lock_guard guard(held.mutex);
  const auto it = held.descriptors.find(lockFile.lexically_normal().string());
  if (it == held.descriptors.end()) return;
  ::close(it->second);  // closing the only descriptor of the open file ends its lock
  held.descriptors.erase(it);
}

std::filesystem::path LockFileBeside(const std::filesystem::path& path) {
  return path.parent_path() / ("." + path.stem().string() + ".lock");
}

}  // namespace sm::platform
