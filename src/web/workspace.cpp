// SPDX-License-Identifier: MIT
// Resolving an installation once, and the private directories the runs work in.
#include "web/workspace.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>

#include "common/configuration.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/kept_files.hpp"

namespace sm::web {

namespace fs = std::filesystem;

namespace {

// The files a run opens in its working directory besides its own: the station file, the
// projection parameters, the outline files and the base map of figures.
constexpr const char* kRunFiles[] = {"STANDARD.STN", "PCCARTO.DAT", "PCMAP.DAT", "STANDARD.MAP", "CNTYMAP.DAT", "FIGMAP.DAT"};
constexpr const char* kRunConfiguration = "data/\r\ngrids/\r\nimages/\r\n";

// mkdtemp in parent: the new directory, or empty with error set.
fs::path MakeTemporaryDirectory(const fs::path& parent, const std::string& prefix, std::string& error) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = pattern + ": " + std::strerror(errno);
    return {};
  }
  return fs::path(pattern);
}

// Fills dir with a link to each file of the installation's data directory (its own hidden
// files, the locks, journals and kept generations of imports, aside), as an import that was
// interrupted would leave them once complete: each file a journal replaces is read through
// the replacement while that is still there, and a file it removes is left out. The journal
// that puts a whole kept generation back goes first, as it is carried out first.
void LinkDataFiles(const fs::path& data, const fs::path& dir, std::error_code& ec) {
  std::map<std::string, fs::path> files;
  std::vector<fs::path> journals;
  const fs::path whole = platform::WholeDirectoryJournal(data);
  for (auto it = fs::directory_iterator(data, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.front() != '.') {
      files.emplace(std::move(name), it->path());
    } else if (name.ends_with(".set")) {
      journals.push_back(it->path());
    }
  }
  if (ec) return;
  std::stable_partition(journals.begin(), journals.end(), [&](const fs::path& j) { return j.filename() == whole.filename(); });
  for (const fs::path& journal : journals) {
    for (platform::JournalEntry& entry : platform::ReadJournal(journal)) {
      std::error_code missing;
      if (entry.temporary.empty()) {
        files.erase(entry.target);
      } else if (fs::exists(entry.temporary, missing)) {
        files[entry.target] = std::move(entry.temporary);
      }
    }
  }
  for (const auto& [name, file] : files) {
    fs::create_symlink(file, dir / name, ec);
    if (ec) return;
  }
}

void RemoveTree(const fs::path& path) {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove_all(path, ec);  // removes links themselves, never what they point to
}

}  // namespace

bool OpenInstallation(const fs::path& directory, Installation& installation, std::string& error) {
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(fs::absolute(directory, ec), ec);
  if (ec || !fs::is_directory(dir, ec)) {
    error = directory.string() + ": no such directory";
    return false;
  }
  Installation result;
  result.directory = dir;
  const fs::path cfg = platform::ResolvePath((dir / "stormap.cfg").string());
  std::string data;
  if (fs::is_regular_file(cfg, ec)) data = common::ReadConfiguration(nullptr, cfg.string()).dataDirectory;
  // A missing configuration or an empty first line puts the yearly files in the installation.
  const fs::path dataGiven = data.empty() ? dir : fs::path(data).is_absolute() || data.front() == '\\' ? fs::path(data) : dir / data;
  result.dataDirectory = fs::weakly_canonical(platform::ResolvePath(dataGiven.string()), ec);
  if (ec || !fs::is_directory(result.dataDirectory, ec)) {
    error = directory.string() + ": its data directory " + dataGiven.string() + " does not exist";
    return false;
  }
  result.sectionsDirectory = platform::ResolvePath((dir / "GRAPHIC").string());
  for (const char* name : kRunFiles) {
    const fs::path file = platform::ResolvePath((dir / name).string());
    if (!fs::is_regular_file(file, ec)) continue;
    result.runFiles.emplace_back(name, file);
    if (std::strcmp(name, "STANDARD.STN") == 0) result.stationFile = file;
  }
  installation = std::move(result);
  return true;
}

RunDirectory::RunDirectory(const fs::path& parent, const Installation& installation) {
  m_path = MakeTemporaryDirectory(parent, "run-", m_error);
  if (m_path.empty()) return;
  std::error_code ec;
  fs::create_directory(m_path / "data", ec);
  if (!ec) LinkDataFiles(installation.dataDirectory, m_path / "data", ec);
  if (!ec) fs::create_directory(m_path / "grids", ec);
  if (!ec) fs::create_directory(m_path / "images", ec);
  for (const auto& [name, file] : installation.runFiles) {
    if (!ec) fs::create_symlink(file, m_path / name, ec);
  }
  // The section files as stormap looks for them by default, in the installation (here).
  std::error_code none;
  if (!ec && fs::is_directory(installation.sectionsDirectory, none)) {
    fs::create_directory_symlink(installation.sectionsDirectory, m_path / "GRAPHIC", ec);
  }
  if (ec) {
    m_error = m_path.string() + ": " + ec.message();
    return;
  }
  // A new file in a directory nobody else uses: no replacement needed.
  const fs::path cfg = m_path / "stormap.cfg";
  std::FILE* file = std::fopen(cfg.c_str(), "wb");
  const std::size_t length = std::strlen(kRunConfiguration);
  if (file == nullptr || std::fwrite(kRunConfiguration, 1, length, file) != length) m_error = cfg.string() + ": " + std::strerror(errno);
  if (file != nullptr && std::fclose(file) != 0 && m_error.empty()) m_error = cfg.string() + ": " + std::strerror(errno);
}

RunDirectory::~RunDirectory() { RemoveTree(m_path); }

WorkRoot::WorkRoot(const fs::path& parent) { m_path = MakeTemporaryDirectory(parent, "stormap-web-", m_error); }

WorkRoot::~WorkRoot() { RemoveTree(m_path); }

}  // namespace sm::web
