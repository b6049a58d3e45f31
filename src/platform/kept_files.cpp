// SPDX-License-Identifier: MIT
// What the files of a directory held before the last run that replaced them: one generation
// kept beside them, so that it can be put back.
#include "platform/kept_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/file_set.hpp"
#include "platform/files.hpp"

namespace sm::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPointerName = ".undo";
constexpr std::string_view kGenerationPrefix = ".undo.";
constexpr std::string_view kAboutName = "about";
constexpr std::string_view kFilesName = "files";
constexpr std::string_view kAbsentName = "absent";
constexpr std::string_view kUnkeptName = "unkept";
// A pointer or a description is a line; a longer file is none of ours.
constexpr std::size_t kLongestLine = 4096;

// The first line of a small file, without its line end; empty when it cannot be read.
std::string FirstLine(const fs::path& path) {
  std::string error;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return {};
  std::string text(kLongestLine, '\0');
  const ssize_t got = ::read(fd, text.data(), text.size());
  ::close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text.substr(0, text.find('\n'));
}

// Whether path names anything (without following a symbolic link).
bool Present(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Creates an empty file at path; true when it is there.
bool Mark(const fs::path& path) {
  // An empty file has no bytes to make durable: its name is the note.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) return ::close(fd) == 0;
  return errno == EEXIST;
}

// The names of the files in a directory, sorted (none when it cannot be listed).
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A copy being made (see KeepPrevious) is no kept file.
    if (name.front() != '.' || name.find(".part-") == std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool IsGenerationName(std::string_view text) noexcept {
  if (text.size() <= kGenerationPrefix.size() || text.substr(0, kGenerationPrefix.size()) != kGenerationPrefix) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(kGenerationPrefix.size()), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

fs::path WholeDirectoryJournal(const fs::path& dir) { return dir / ".undo.set"; }

void CompleteLeftJournals(const fs::path& dir) {
  std::vector<fs::path> journals;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 5 && name.front() == '.' && name.compare(name.size() - 4, 4, ".set") == 0 &&
        name.find(".part-") == std::string::npos) {
      journals.push_back(it->path());
    }
  }
  // In name order, the one of a whole generation last: it was written after the sets' own.
  std::sort(journals.begin(), journals.end());
  const fs::path whole = WholeDirectoryJournal(dir.empty() ? fs::path(".") : dir);
  std::stable_partition(journals.begin(), journals.end(), [&](const fs::path& j) { return j.filename() != whole.filename(); });
  for (const fs::path& journal : journals) (void)CompleteFileSet(journal);
}

std::string StartGeneration(const fs::path& dir, std::string_view about, std::string& error) {
  CompleteLeftJournals(dir);
  RemoveOldGenerations(dir);
  // Unique among the runs of this machine: the time in nanoseconds and the process.
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  const std::string name = std::string(kGenerationPrefix) + std::to_string(now.count()) + "-" + std::to_string(::getpid());
  const fs::path gen = dir / name;
  std::error_code ec;
  fs::create_directory(gen, ec);
  for (const std::string_view sub : {kFilesName, kAbsentName, kUnkeptName}) {
    if (!ec) fs::create_directory(gen / sub, ec);
  }
  if (ec) {
    error = gen.string() + ": " + ec.message();
    fs::remove_all(gen, ec);
    return {};
  }
  std::string line(about.substr(0, kLongestLine - 1));
  std::replace(line.begin(), line.end(), '\n', ' ');
  if (!ReplaceFileContents((gen / kAboutName).string(), line + '\n', error, NameLookup::Exact)) {
    fs::remove_all(gen, ec);
    return {};
  }
  return name;
}

bool MakeGenerationCurrent(const fs::path& dir, std::string_view gen) {
  if (!IsGenerationName(gen)) return false;
  std::error_code ec;
  if (!fs::is_directory(dir / gen, ec)) return false;
  const fs::path pointer = dir / kPointerName;
  if (FirstLine(pointer) == gen) return true;
  std::string error;
  if (ReplaceFileContents(pointer.string(), std::string(gen) + '\n', error, NameLookup::Exact)) return true;
  // The older generation must not stand for what is replaced now: none is current.
  (void)::unlink(pointer.c_str());
  return false;
}

fs::path KeptFilePath(const fs::path& dir, std::string_view gen, std::string_view name) {
  return dir / gen / kFilesName / name;
}

bool KeepPrevious(const fs::path& dir, std::string_view gen, std::string_view name, std::string& error) {
  const fs::path kept = KeptFilePath(dir, gen, name);
  const fs::path absent = dir / gen / kAbsentName / name;
  if (Present(kept) || Present(absent)) return true;  // kept earlier in this generation
  const fs::path current = dir / name;
  bool ok = false;
  struct stat st {};
  if (::lstat(current.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      ok = Mark(absent);
      if (!ok) error = absent.string() + ": " + std::strerror(errno);
    } else {
      error = current.string() + ": " + std::strerror(errno);
    }
  } else if (::link(current.c_str(), kept.c_str()) == 0 || errno == EEXIST) {
    // The replacement renames a new file over the name: the linked bytes stay as they are.
    ok = true;
  } else {
    // A file system without hard links: a copy, put in place once complete.
    std::string bytes;
    std::string reason;
    FilePtr in = OpenForReading(current.string(), reason);
    if (in) {
      char block[1 << 16];
      std::size_t got = 0;
      while ((got = std::fread(block, 1, sizeof block, in.get())) > 0) bytes.append(block, got);
      if (std::ferror(in.get()) != 0) reason = "read error";
    }
    ok = in && reason.empty() && ReplaceFileContents(kept.string(), bytes, reason, NameLookup::Exact);
    if (!ok) error = current.string() + ": cannot be kept: " + reason;
  }
  if (!ok) (void)Mark(dir / gen / kUnkeptName / name);
  return ok;
}

std::optional<KeptGeneration> CurrentGeneration(const fs::path& dir) {
  const std::string name = FirstLine(dir / kPointerName);
  std::error_code ec;
  if (!IsGenerationName(name) || !fs::is_directory(dir / name, ec)) return std::nullopt;
  KeptGeneration gen;
  gen.name = name;
  gen.about = FirstLine(dir / name / kAboutName);
  gen.files = Names(dir / name / kFilesName);
  gen.absent = Names(dir / name / kAbsentName);
  gen.unkept = Names(dir / name / kUnkeptName);
  return gen;
}

void RemoveOldGenerations(const fs::path& dir) {
  const std::string current = FirstLine(dir / kPointerName);
  std::vector<fs::path> old;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsGenerationName(name) && name != current) old.push_back(it->path());
  }
  for (const fs::path& path : old) fs::remove_all(path, ec);
}

}  // namespace sm::platform
