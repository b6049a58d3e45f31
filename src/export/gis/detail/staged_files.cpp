// SPDX-License-Identifier: MIT
// Staged export files: a hidden directory beside the target, renamed out of when complete.
#include "export/gis/detail/staged_files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/file_lock.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"

namespace sm::exports::detail {

namespace fs = std::filesystem;

namespace {

/// Removes ".NAME.part-PID-N" directories of processes that no longer run.
void RemoveAbandoned(const fs::path& dir, const std::string& targetName) {
  // For a target "out.gpkg" the prefix is ".out.gpkg.part-", so directories staged for other
  // targets do not match.
  const std::string prefix = "." + targetName + ".part-";
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0 || !it->is_directory(ec)) continue;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    // The text before the dash must be one to nine digits: "1234-0" passes, "12a-0" and "-0" do
    // not. Nine digits also keep stol and the cast to pid_t in range.
    if (dash == 0 || dash == std::string::npos || dash > 9 || rest.find_first_not_of("0123456789") != dash) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH proves it gone;
    // EPERM means it runs under another user, so its directory stays.
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
  }
}

bool SyncFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // EINVAL comes from files that cannot be synced at all, which is no reason to refuse the export.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace

StagedFiles::~StagedFiles() {
  // Empty when Open made no directory or Commit has already removed it.
  if (m_dir.empty()) return;
  std::error_code ec;
  fs::remove_all(m_dir, ec);
}

bool StagedFiles::Open(const fs::path& target, platform::Diagnostics& diag, std::string& error) {
  static std::atomic<unsigned> counter{0};
  m_targetDir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  m_target = m_targetDir / target.filename();
  const std::string name = target.filename().string();
  // A journal left by a killed export names files in its directory: carried out before that
  // directory is taken for abandoned.
  platform::CompleteLeftFileSet(platform::JournalBeside(m_target), platform::LockFileBeside(m_target), diag,
                                m_target.string());
  RemoveAbandoned(m_targetDir, name);
  const fs::path dir =
      m_targetDir / ("." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::error_code ec;
  if (!fs::create_directory(dir, ec) || ec) {
    error = ec ? ec.message() : "a file of the temporary name exists";
    return false;
  }
  m_dir = dir;
  return true;
}

bool StagedFiles::Commit(std::vector<fs::path>& committed, platform::Diagnostics& diag, std::string& error) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::directory_iterator(m_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    files.push_back(it->path());
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    if (!SyncFile(file)) {
      error = file.filename().string() + ": " + std::strerror(errno);
      return false;
    }
  }
  // A place that no file can take (a directory of the name) is found before anything moves.
  std::vector<fs::path> places;
  for (const fs::path& file : files) {
    // The name given to --export is the user's: used as given, never matched case-blind.
    places.push_back(m_targetDir / file.filename());
    if (fs::is_directory(places.back(), ec)) {
      error = places.back().string() + ": is a directory";
      return false;
    }
  }
  // Another export of the name waits until this one's set is wholly in place, and the other way round.
  platform::LockFileSet(m_target, true, diag, m_target.string());
  bool done = false;
  {
    platform::FileSetReplacement set(platform::JournalBeside(m_target));
    bool added = true;
    for (const fs::path& file : files) added = added && set.AddWritten(file, file.filename().string(), error);
    done = added && set.Commit(error);
  }
  platform::ReleaseLock(platform::LockFileBeside(m_target));
  if (!done) {
    // A journal in place keeps the files it names for the next export of the name.
    if (fs::exists(platform::JournalBeside(m_target), ec)) m_dir.clear();
    return false;
  }
  committed = std::move(places);
  fs::remove_all(m_dir, ec);
  m_dir.clear();
  return true;
}

}  // namespace sm::exports::detail
