// SPDX-License-Identifier: MIT
// File names without regard to letter case, and files replaced only once complete.
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace sm::platform {

namespace fs = std::filesystem;

bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

namespace {

// A NUL ends a name for the system, so a name that holds one (from a damaged list or
// configuration file) would open or replace another file than the one it names.
constexpr std::string_view kNulInName = "the name holds a NUL character";
bool HoldsNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

// Whether name is a temporary of a replacement of targetName (".NAME.part-PID-N") and, if so,
// the process that wrote it.
bool TemporaryOf(const std::string& name, const std::string& targetName, pid_t& pid) {
  const std::string prefix = "." + targetName + ".part-";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos) return false;
  if (rest.find_first_not_of("0123456789") != dash) return false;
  if (dash > 9) return false;  // no process number of this system is that long
  pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
  return true;
}

// The temporaries of replacements that a directory held when it was first looked at in this
// run, by directory: each is listed once, however many files are replaced in it. What a
// replacement started later by another process leaves is for a later run to clear away. A
// directory is known by its path and its inode together: a directory removed and made again
// may be given the inode of one listed before, under another name.
class LeftTemporaries {
 public:
  /// Removes what replacements of targetName in dir left behind when their run was killed
  /// before it could clean up: its temporaries whose process is gone. A live process's are kept.
  void Remove(const fs::path& dir, const std::string& targetName) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string>* names = nullptr;
    for (Listed& listed : m_listed) {
      if (listed.device == info.st_dev && listed.inode == info.st_ino && listed.dir == dir) names = &listed.names;
    }
    if (names == nullptr) {
      if (m_listed.size() >= kMostDirectories) m_listed.erase(m_listed.begin());
      names = &m_listed.emplace_back(Listed{info.st_dev, info.st_ino, dir, List(dir)}).names;
    }
    for (auto it = names->begin(); it != names->end();) {
      pid_t pid = 0;
      if (!TemporaryOf(*it, targetName, pid) || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) {
        ++it;
        continue;
      }
      std::error_code removeError;
      fs::remove(dir / *it, removeError);
      it = names->erase(it);
    }
  }

 private:
  static constexpr std::size_t kMostDirectories = 64;

  struct Listed {
    dev_t device;
    ino_t inode;
    fs::path dir;
    std::vector<std::string> names;
  };

  // The names in dir that can be temporaries of a replacement.
  static std::vector<std::string> List(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (!name.empty() && name.front() == '.' && name.find(".part-") != std::string::npos) names.push_back(std::move(name));
    }
    return names;
  }

  std::mutex m_mutex;
  std::vector<Listed> m_listed;
};

void RemoveStaleTemporaries(const fs::path& dir, const std::string& targetName) {
  static LeftTemporaries left;
  left.Remove(dir, targetName);
}

// Where case-blind lookups found their components: a directory is listed once for a name in
// other letters, and later lookups of that name try the name found there with one stat. Only
// a name that is still there is taken, so a renamed or removed one is looked for afresh.
class FoundNames {
 public:
  std::string Find(const fs::path& dir, std::string_view component) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_found.find(Key(dir, component));
    return it == m_found.end() ? std::string() : it->second;
  }

  void Remember(const fs::path& dir, std::string_view component, const std::string& found) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_found.size() >= kMostRemembered) m_found.clear();
    m_found[Key(dir, component)] = found;
  }

  void Forget(const fs::path& dir, std::string_view component) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_found.erase(Key(dir, component));
  }

 private:
  static constexpr std::size_t kMostRemembered = 4096;

  static std::string Key(const fs::path& dir, std::string_view component) {
    std::string key = dir.string();
    key += '\0';
    for (const char c : component) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return key;
  }

  std::mutex m_mutex;
  std::unordered_map<std::string, std::string> m_found;
};

FoundNames& Found() {
  static FoundNames found;
  return found;
}

// The name of dir's entry that matches component in other letters, or "" for none: the one
// found before if it is still there, else the first the listing gives.
std::string FindIgnoringCase(const fs::path& dir, const std::string& component) {
  std::error_code ec;
  const std::string known = Found().Find(dir, component);
  if (!known.empty()) {
    if (fs::symlink_status(dir / known, ec).type() != fs::file_type::not_found && !ec) return known;
    Found().Forget(dir, component);
  }
  // Read straight from the directory, entry by entry in its own order: no path is made for
  // the names that do not match.
  DIR* entries = ::opendir(dir.c_str());
  if (entries == nullptr) return {};
  std::string candidate;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (EqualIgnoringCase(name, component)) {
      candidate = name;
      Found().Remember(dir, component, candidate);
      break;
    }
  }
  ::closedir(entries);
  return candidate;
}

}  // namespace

// Longest name of one path component on the file systems of this system.
constexpr std::size_t kLongestFileName = 255;

fs::path ResolvePath(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  fs::path given(text);
  fs::path resolved = given.is_absolute() ? given.root_path() : fs::path();
  bool matching = true;  // once a component matches nothing, the rest is kept as given
  for (const fs::path& part : given.relative_path()) {
    const std::string component = part.string();
    if (component.empty()) continue;
    // A component longer than any file name can be names nothing: no need to look.
    if (component.size() > kLongestFileName) matching = false;
    if (!matching || component == "." || component == "..") {
      resolved /= part;
      continue;
    }
    std::error_code ec;
    const fs::path exact = resolved.empty() ? part : resolved / part;
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) {
      resolved = exact;
      continue;
    }
    const fs::path dir = resolved.empty() ? fs::path(".") : resolved;
    const std::string candidate = FindIgnoringCase(dir, component);
    if (!candidate.empty()) {
      resolved = resolved.empty() ? fs::path(candidate) : resolved / candidate;
    } else {
      resolved = resolved.empty() ? part : resolved / part;
      matching = false;
    }
  }
  if (resolved.empty()) resolved = given;
  return resolved;
}

std::string NameLeavesDirectoryReason(std::string_view name) {
  for (const unsigned char c : name) {
    if (c < 32 || c == 127) return "the name holds a control character";
  }
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return "an absolute path names a file outside the directory";
  // Drive letters name another disk's directory.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return "a drive name names a file outside the directory";
  }
  long depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return "\"..\" leads out of the directory";
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return {};
}

std::string NotRegularReason(unsigned mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
  if (S_ISCHR(mode)) return "is a character device, not a regular file";
  if (S_ISBLK(mode)) return "is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

int OpenRegularFile(const fs::path& path, std::string& error) {
  // Opened without blocking, so that a FIFO without a writer cannot stop the program here;
  // what is not a regular file is refused before a byte is read from it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = NotRegularReason(info.st_mode);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

FilePtr OpenForReading(std::string_view name, std::string& error) {
  if (HoldsNul(name)) {
    error = kNulInName;
    return nullptr;
  }
  const int fd = OpenRegularFile(ReadingPath(name), error);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return FilePtr(file);
}

bool CanOpenForReading(std::string_view name) {
  std::string error;
  return OpenForReading(name, error) != nullptr;
}

ReplacementFile::~ReplacementFile() {
  // A file that was never put in place goes, finished or not.
  if (m_file != nullptr) std::fclose(m_file);
  if (!m_temporary.empty()) {
    std::error_code ec;
    fs::remove(m_temporary, ec);
  }
}

bool ReplacementFile::Open(std::string_view name, std::string& error, NameLookup lookup) {
  if (HoldsNul(name)) {
    error = kNulInName;
    return false;
  }
  m_target = WritingPath(name, lookup);
  MakeOutputParents(m_target);
  std::error_code ec;
  // Renaming over a file needs no write permission on it, only on its directory: a file the
  // user has made read-only is refused here as writing it in place would be, and a file that
  // is replaced keeps its permissions.
  struct stat existing {};
  const bool exists = ::stat(m_target.c_str(), &existing) == 0;
  // A directory, a FIFO or a device in the target's place is not a file of ours to replace.
  if (exists && !S_ISREG(existing.st_mode)) {
    error = NotRegularReason(existing.st_mode);
    return false;
  }
  if (exists && ::access(m_target.c_str(), W_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  static std::atomic<unsigned> counter{0};
  const fs::path dir = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
  RemoveStaleTemporaries(dir, m_target.filename().string());
  m_temporary = dir / ("." + m_target.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++));
  const int fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    m_temporary.clear();
    return false;
  }
  if (exists) (void)::fchmod(fd, existing.st_mode & 07777);
  m_file = ::fdopen(fd, "wb");
  if (m_file == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
    fs::remove(m_temporary, ec);
    m_temporary.clear();
    return false;
  }
  m_failed = false;
  m_finished = false;
  m_errno = 0;
  return true;
}

bool ReplacementFile::Write(const void* data, std::size_t size) {
  if (m_file == nullptr || m_failed) return false;
  if (size > 0 && std::fwrite(data, 1, size, m_file) != size) {
    m_failed = true;
    m_errno = errno;
  }
  return !m_failed;
}

bool ReplacementFile::Finish(std::string& error) {
  if (m_file == nullptr) {
    error = m_finished ? std::strerror(m_errno != 0 ? m_errno : EIO) : "not open";
    return false;
  }
  bool ok = !m_failed;
  if (ok && std::fflush(m_file) != 0) {
    ok = false;
    m_errno = errno;
  }
  if (ok && ::fsync(::fileno(m_file)) != 0 && errno != EINVAL) {
    ok = false;
    m_errno = errno;
  }
  if (std::fclose(m_file) != 0 && ok) {
    ok = false;
    m_errno = errno;
  }
  m_file = nullptr;
  m_finished = true;
  m_failed = !ok;
  if (!ok) {
    error = std::strerror(m_errno != 0 ? m_errno : EIO);
    std::error_code ec;
    fs::remove(m_temporary, ec);
  }
  return ok;
}

bool ReplacementFile::Commit(std::string& error) {
  if (!m_finished && !Finish(error)) return false;
  if (m_failed || m_temporary.empty()) {
    error = m_finished ? std::strerror(m_errno != 0 ? m_errno : EIO) : "not open";
    return false;
  }
  std::error_code ec;
  if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    m_errno = errno;
    error = std::strerror(m_errno);
    fs::remove(m_temporary, ec);
    m_failed = true;
    return false;
  }
  m_temporary.clear();
  return true;
}

bool ReplaceFileContents(std::string_view name, std::string_view bytes, std::string& error, NameLookup lookup) {
  ReplacementFile file;
  if (!file.Open(name, error, lookup)) return false;
  file.Write(bytes);
  return file.Commit(error);
}

}  // namespace sm::platform
