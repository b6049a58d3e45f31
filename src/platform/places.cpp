// SPDX-License-Identifier: MIT
// Where a run finds its installation, and where the files it writes go.
#include "platform/places.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/build_info.hpp"
#include "platform/files.hpp"

namespace sm::platform {

namespace fs = std::filesystem;

namespace {

// Settles which directory a run works in and where its output goes, then turns file names into
// paths to match. SetUpPlaces enters the installation with chdir and stores the output directory
// in a process-wide variable. ReadingPath, WritingPath and MakeOutputParents consult that
// variable, so it must be set before relative names can be redirected. The two path functions also
// record each name with its result in a ring that ShownPath searches. A mutex guards the ring but
// not the output directory, which should be set before other threads look names up.
constexpr const char* kConfigurationFile = "stormap.cfg";
constexpr const char* kInstallationVariable = "STORMAP_DIR";
constexpr const char* kProgramFolder = "stormap";

fs::path& OutputDir() {
  static fs::path dir;
  return dir;
}

// The last names looked up and where they were found or tried, newest last. A message
// about a file follows its lookup closely, so a few dozen are plenty.
struct Lookup {
  std::string name;
  std::string path;
};
constexpr std::size_t kRemembered = 64;
struct LookupMemory {
  std::mutex mutex;  // files may be written on several threads at once
  std::array<Lookup, kRemembered> entries;
  // Counts the lookups stored, not a slot: with 64 already stored, the next one goes to slot 64 %
  // 64 = 0 and replaces the oldest.
  std::size_t next = 0;
};
LookupMemory& Memory() {
  static LookupMemory memory;
  return memory;
}

// A variable set to the empty string counts as unset, so the caller moves on to its next choice.
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool Enter(const fs::path& dir, const std::string& what, std::string& error) {
  if (::chdir(dir.c_str()) != 0) {
    error = what + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Compares the directories on disk, so a symbolic link or another spelling still matches; an empty
// or missing path matches nothing.
bool SameDirectory(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

// A relative name joined to the output directory as text, so that '\' separators are still
// turned into '/' by the lookup.
std::string UnderOutput(std::string_view name) {
  std::string joined = OutputDir().string();
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// An empty name does not count as relative, so it is never joined to the output directory.
bool Relative(std::string_view name) { return !name.empty() && name.front() != '/' && name.front() != '\\'; }

}  // namespace

fs::path InstalledDefault() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !program.has_parent_path()) return {};
  return (program.parent_path() / std::string(kInstalledDataFromBin)).lexically_normal();
}

bool WritableDirectory(const fs::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // Tested apart from access(), which can grant root a write whatever the mode: 0555 has no write
  // bit and is refused here.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(dir.c_str(), W_OK) == 0;
}

fs::path StateDirectory() {
  if (const char* state = Variable("XDG_STATE_HOME")) return fs::path(state) / kProgramFolder;
  if (const char* home = Variable("HOME")) return fs::path(home) / ".local" / "state" / kProgramFolder;
  return {};
}

bool SetUpPlaces(const std::optional<std::string>& dir, const std::optional<std::string>& output, RunPlaces& places,
                 std::string& error) {
  std::error_code ec;
  // Taken before Enter changes the working directory, because a relative output and the last
  // fallback below are based on it.
  places.startDirectory = fs::current_path(ec);
  const fs::path installed = InstalledDefault();
  if (dir) {
    if (!Enter(*dir, "--dir " + *dir, error)) return false;
    places.from = InstallationFrom::DirOption;
  } else if (const char* env = Variable(kInstallationVariable)) {
    if (!Enter(env, std::string(kInstallationVariable) + "=" + env, error)) return false;
    places.from = InstallationFrom::Environment;
  } else if (CanOpenForReading(kConfigurationFile)) {
    places.from = InstallationFrom::WorkingDirectory;
  } else if (!installed.empty() && fs::is_directory(installed, ec)) {
    if (!Enter(installed, "the installation " + installed.string(), error)) return false;
    places.from = InstallationFrom::InstalledDefault;
  } else {
    places.from = InstallationFrom::WorkingDirectory;
  }
  // Read back from the system, so it is absolute even when the directory was named by a relative
  // path.
  places.installation = fs::current_path(ec);

  places.output.clear();
  if (output) {
    // Started in /home/u, "out/../maps" becomes /home/u/maps; an absolute output replaces the
    // start directory in the join.
    places.output = fs::absolute(places.startDirectory / *output, ec).lexically_normal();
  } else if (places.from == InstallationFrom::InstalledDefault || SameDirectory(places.installation, installed) ||
             !WritableDirectory(places.installation)) {
    // Also reached when an option or the variable names the installed default, since the
    // directories themselves are compared.
    places.output = StateDirectory();
    if (places.output.empty()) places.output = places.startDirectory;
  }
  // Empty stands for the installation itself, so an output directory equal to it is reduced to
  // that and lookups do not search the same place twice.
  if (SameDirectory(places.output, places.installation)) places.output.clear();
  if (!places.output.empty()) {
    fs::create_directories(places.output, ec);
    if (ec) {
      error = "cannot make the output directory " + places.output.string() + ": " + ec.message();
      return false;
    }
  }
  SetOutputDirectory(places.output);
  return true;
}

void SetOutputDirectory(const fs::path& dir) { OutputDir() = dir; }

const fs::path& OutputDirectory() noexcept { return OutputDir(); }

fs::path ReadingPath(std::string_view name) {
  fs::path path;
  if (!OutputDir().empty() && Relative(name)) {
    std::error_code ec;
    fs::path inOutput = ResolvePath(UnderOutput(name));
    // The link itself is examined, not its target, so a dangling link in the output directory
    // still counts as found there.
    if (fs::symlink_status(inOutput, ec).type() != fs::file_type::not_found && !ec) path = std::move(inOutput);
  }
  if (path.empty()) path = ResolvePath(name);
  RememberLookup(name, path);
  return path;
}

fs::path WritingPath(std::string_view name, NameLookup lookup) {
  fs::path path;
  if (lookup == NameLookup::Exact) {
    path = fs::path(std::string(name));
  } else if (!OutputDir().empty() && Relative(name)) {
    path = ResolvePath(UnderOutput(name));
  } else {
    path = ResolvePath(name);
  }
  RememberLookup(name, path);
  return path;
}

void MakeOutputParents(const fs::path& path) {
  const fs::path& output = OutputDir();
  if (output.empty() || !path.has_parent_path()) return;
  const fs::path parent = path.parent_path();
  // Compares whole path components: with output /a/out, the parent /a/outer/x stops at "out"
  // against "outer" and counts as outside.
  const auto [end, rest] = std::mismatch(output.begin(), output.end(), parent.begin(), parent.end());
  if (end != output.end()) return;  // not inside the output directory
  std::error_code ec;
  fs::create_directories(parent, ec);
}

void RememberLookup(std::string_view name, const fs::path& path) {
  LookupMemory& memory = Memory();
  const std::lock_guard<std::mutex> lock(memory.mutex);
  memory.entries[memory.next % kRemembered] = {std::string(name), path.string()};
  ++memory.next;
}

std::string ShownPath(std::string_view name) {
  LookupMemory& memory = Memory();
  const std::lock_guard<std::mutex> lock(memory.mutex);
  const std::size_t count = memory.next < kRemembered ? memory.next : kRemembered;
  for (std::size_t i = 1; i <= count; ++i) {
    // Goes from newest to oldest, so a name stored twice gives its latest path. With next at 70,
    // the first slot read is 69 % 64 = 5 and the last is 6; i never exceeds next, so the
    // subtraction cannot wrap.
    const Lookup& entry = memory.entries[(memory.next - i) % kRemembered];
    if (entry.name == name) return entry.path;
  }
  return std::string(name);
}

}  // namespace sm::platform
