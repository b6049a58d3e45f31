// SPDX-License-Identifier: MIT
// Shared helpers of the tests: temporary installations, files, running the programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sm::platform {
class Screen;
}

namespace sm::test {

/// A fresh temporary directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return m_path; }
  /// Path of a file inside the directory.
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

/// The directory where the programs that tests run write what a read-only installation
/// cannot take ($XDG_STATE_HOME/stormap, XDG_STATE_HOME being a directory of the test process).
[[nodiscard]] std::filesystem::path StateDirectory();

/// Makes the working directory dir for the lifetime of the object (restores it after).
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& dir);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path m_previous;
};

/// Writes bytes to a file (creating its directories).
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
/// Reads a whole file; empty when it cannot be read.
[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);

/// One 16-byte record of a station file: the identifier padded to 6 characters, the station
/// number (32-bit, least significant byte first), 2 unused bytes, then latitude and longitude
/// in hundredths of a degree (16-bit, least significant byte first; west positive).
[[nodiscard]] std::string StationRecord(std::string_view id, int number, int latHundredths, int lonHundredths);

/// A station file whose only station sits right after the letter start table's entry of
/// its first letter (OKC at record 1118), the records before it blank.
[[nodiscard]] std::string StationFileWith(std::string_view id, int number, int latHundredths, int lonHundredths);

/// Writes the small installation of the program tests into dir: OKC (station 72353) at
/// 35.39 N 97.60 W as the only station, right after the entry of its letter, the projection
/// "35,97.5 / 100 / 0,0 / 0,0" with CR LF line ends, and a stormap.cfg that names the data,
/// grids and images directories with backslashes.
void WriteOkcInstallation(const std::filesystem::path& dir);

/// The outcome of running a program.
struct RunResult {
  int exitCode = -1;  ///< exit status, or 128 + signal number when killed by a signal
  std::string out;    ///< standard output
  std::string err;    ///< standard error
};

/// This process's environment without DISPLAY and WAYLAND_DISPLAY (unless keepDisplay), with
/// the "NAME=value" entries of extra added, each replacing an inherited entry of its name.
[[nodiscard]] std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra, bool keepDisplay = false);

/// Runs exe with args in the working directory cwd, standard input from /dev/null, with
/// DISPLAY and WAYLAND_DISPLAY removed (headless) unless keepDisplay is set, and extra
/// environment entries "NAME=value" added.
[[nodiscard]] RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                                   const std::filesystem::path& cwd,
                                   const std::vector<std::string>& extraEnvironment = {}, bool keepDisplay = false);

/// A patch of the screen as text, one line per pixel row, one character per pixel: the
/// colour number as a hexadecimal digit ('0'-'9', 'A'-'F'). Rows end in '\n'.
[[nodiscard]] std::string ScreenPatch(const platform::Screen& screen, int x, int y, int width, int height);

/// A golden patch as written in a raw string, its rows on lines of their own: the text without
/// the line break that opens it.
[[nodiscard]] std::string PatchRows(std::string_view text);

/// Standard output of a shell command line made of the tests' own fixed words and
/// temporary paths (never outside input).
[[nodiscard]] std::string CommandOutput(const std::string& command);

/// True when the PDF tools of poppler-utils (pdftotext, pdfinfo, pdftoppm) are installed.
[[nodiscard]] bool HavePoppler();

/// The SHA-256 digest of bytes as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string Sha256Hex(std::string_view bytes);

/// Reads a PNG file into 8-bit RGB; false when it cannot be read.
bool ReadPngRgb(const std::filesystem::path& path, int& width, int& height, std::vector<unsigned char>& rgb);

/// The shared real data directory (the CMake variable STORMAP_SHARED_DATA, by default
/// ../shared/data beside the repository), or empty when it is absent.
[[nodiscard]] std::filesystem::path SharedDataDir();
/// Why a test that needs the shared data skips: the directory that was looked for, and how
/// to name another.
[[nodiscard]] std::string SharedDataAbsent();

}  // namespace sm::test
