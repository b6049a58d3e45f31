// SPDX-License-Identifier: MIT
// The installation a server serves, and the private working directory each request runs in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sm::web {

/// An installation as stormap reads it, with every place resolved to an absolute path once
/// at start-up. Nothing of it is written by the server or by the runs it starts.
struct Installation {
  std::filesystem::path directory;          ///< the installation itself
  std::filesystem::path dataDirectory;      ///< the yearly files (line 1 of its stormap.cfg)
  std::filesystem::path sectionsDirectory;  ///< the section files (GRAPHIC)
  std::filesystem::path stationFile;        ///< STANDARD.STN, empty when there is none
  /// The station, projection and map files that a run reads from its working directory:
  /// the name stormap opens and the installation's file.
  std::vector<std::pair<std::string, std::filesystem::path>> runFiles;
};

/// Resolves the installation in directory (letter case of names ignored, as stormap does).
/// False and error set when it is no directory or its data directory does not exist.
bool OpenInstallation(const std::filesystem::path& directory, Installation& installation, std::string& error);

/// A fresh directory (mode 0700) inside parent for one run: its own stormap.cfg whose grid
/// and image directories are its own, links to the installation's station, projection and
/// map files and to its section files (GRAPHIC), and a data directory of its own that holds a
/// link to each file of the installation's. The current files, the picture, the print-out,
/// grids and images of the run land here and nowhere else. The installation is only read:
/// where an import that was interrupted left the journal of a set of yearly files, the link
/// of each file the journal replaces leads to its replacement while that is still there
/// (the files as the import completes them), and nothing is carried out. Removed with
/// everything in it when the object goes (links are removed, never followed).
class RunDirectory {
 public:
  /// Check Ok() afterwards; Error() says why it could not be made.
  RunDirectory(const std::filesystem::path& parent, const Installation& installation);
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  [[nodiscard]] bool Ok() const noexcept { return m_error.empty(); }
  [[nodiscard]] const std::string& Error() const noexcept { return m_error; }
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_path; }
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
  std::string m_error;
};

/// A private directory (mode 0700) that holds the run directories of one server, made in
/// parent and removed with everything in it when the object goes.
class WorkRoot {
 public:
  explicit WorkRoot(const std::filesystem::path& parent);
  ~WorkRoot();
  WorkRoot(const WorkRoot&) = delete;
  WorkRoot& operator=(const WorkRoot&) = delete;
  [[nodiscard]] bool Ok() const noexcept { return m_error.empty(); }
  [[nodiscard]] const std::string& Error() const noexcept { return m_error; }
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_path; }

 private:
  std::filesystem::path m_path;
  std::string m_error;
};

}  // namespace sm::web
