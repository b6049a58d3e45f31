// SPDX-License-Identifier: MIT
// Where a run finds its installation, and where the files it writes go.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sm::platform {

/// How the installation of a run was found.
enum class InstallationFrom {
  DirOption,         ///< --dir DIR
  Environment,       ///< STORMAP_DIR
  WorkingDirectory,  ///< the working directory holds stormap.cfg (or nothing else was found)
  InstalledDefault,  ///< share/stormap of the prefix the program is installed in
};

/// The places of one run.
struct RunPlaces {
  std::filesystem::path startDirectory;  ///< the working directory the program was started in
  std::filesystem::path installation;    ///< the installation; the run's working directory
  InstallationFrom from = InstallationFrom::WorkingDirectory;
  /// Where the files the run writes go, when that is not the installation itself; empty
  /// while they go into the installation.
  std::filesystem::path output;
};

/// The installation a program finds when nothing names one: share/stormap of the prefix it
/// is installed in, found beside the directory of the running program (so an installation
/// may be moved to another prefix as a whole).
[[nodiscard]] std::filesystem::path InstalledDefault();

/// True when a run may write into dir: the system grants write access (a read-only mount
/// does not) and the directory's mode gives write permission to someone. A directory made
/// read-only with chmod counts as read-only even for root, whom the system lets write anywhere.
[[nodiscard]] bool WritableDirectory(const std::filesystem::path& dir);

/// The directory of what runs write when their installation is read-only or installed:
/// $XDG_STATE_HOME/stormap, else $HOME/.local/state/stormap; empty when neither variable is set.
[[nodiscard]] std::filesystem::path StateDirectory();

/// Finds the installation and makes it the working directory: dir (--dir), else
/// $STORMAP_DIR, else the working directory when it holds stormap.cfg, else the installed
/// default when it exists, else the working directory. Then chooses where the run writes:
/// output (--output, relative to where the program was started), else the installation
/// when it is writable and not the installed default, else StateDirectory() (the working
/// directory the program was started in when no state directory is known); that directory
/// is made when missing. Returns false and sets error when a named installation cannot be
/// entered or the output directory cannot be made.
bool SetUpPlaces(const std::optional<std::string>& dir, const std::optional<std::string>& output, RunPlaces& places,
                 std::string& error);

/// Sends the files of relative names that the run writes under dir, and makes relative
/// names that are read look there before the working directory; an empty dir ends that.
void SetOutputDirectory(const std::filesystem::path& dir);
/// The directory of SetOutputDirectory; empty while files are written in the working directory.
[[nodiscard]] const std::filesystem::path& OutputDirectory() noexcept;

/// How a name is matched against the files on disk. The names that the programs' own files
/// and configuration hold are matched without regard to letter case; a path that the user
/// gave to one of our options is used exactly as given.
enum class NameLookup { IgnoreCase, Exact };

/// The path a file of this name is read from: under the output directory when it exists
/// there, else as ResolvePath finds it.
[[nodiscard]] std::filesystem::path ReadingPath(std::string_view name);

/// The path a file of this name is written to: a relative name of the programs' own goes
/// under the output directory (when one is set), resolved without regard to letter case;
/// an exact name is used as given.
[[nodiscard]] std::filesystem::path WritingPath(std::string_view name, NameLookup lookup = NameLookup::IgnoreCase);

/// Makes the directories that lead to path when path lies in the output directory (the
/// output directory starts empty, without the installation's subdirectories).
void MakeOutputParents(const std::filesystem::path& path);

/// Remembers the path on disk that a name was looked up as, so that a message about the
/// name can show the file as it is there (data/SVR2023 for the name DATA/SVR2023).
void RememberLookup(std::string_view name, const std::filesystem::path& path);

/// The path on disk that the name was last looked up as (ReadingPath, WritingPath,
/// ResolvePath), or the name itself when it was not looked up lately.
[[nodiscard]] std::string ShownPath(std::string_view name);

}  // namespace sm::platform
