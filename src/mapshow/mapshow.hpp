// SPDX-License-Identifier: MIT
// The image viewer: one saved image, a list stepped through with the arrow keys, or a slide show.
#pragma once

#include <array>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sm::platform {
class Diagnostics;
class Machine;
class Screen;
}  // namespace sm::platform

namespace sm::mapshow {

/// Exit statuses of the viewer.
constexpr int kExitNormal = 0;
constexpr int kExitFailure = 1;  ///< a file the viewer needs is missing or unusable
constexpr int kExitUsage = 2;    ///< a usage error in our own "--" options, or no list or image named

/// Most image names a list file can give; further names are ignored.
constexpr int kMaxImages = 100;

/// The viewer's state for one run. Numbers are single precision like every number of the
/// system; counts and indexes are small whole numbers.
struct ViewerState {
  std::string imageDirectory;   ///< line 3 of stormap.cfg, the prefix of every image name
  float singleImage = 0;        ///< 1 when SGL= is on the command line, else 0
  std::string singleImageName;  ///< imageDirectory followed by the name after SGL=
  float loopShow = 0;           ///< list mode: 1 with LOOP (slide show), else -1; 0 for a single image
  /// Entry 0: the list file name (first word + ".ITI"); entries 1 to 100: image names.
  std::array<std::string, kMaxImages + 1> imageList{};
  float imageCount = 0;      ///< image names read from the list file
  float currentIndex = 1;    ///< the list entry shown, from 1
  float printPaletteOn = 0;  ///< 1 while P has switched the print palette on, else 0
};

/// A failure that ends the viewer. The message names the file and the reason
/// ("MAPS/STORM1.BP2: No such file or directory").
class ViewerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads the viewer's command line: upper-cased, blanks removed at both ends; SGL=NAME
/// (NAME: the 8 characters after "SGL=", cut before the first blank) selects the single
/// image; otherwise the first 8 characters, cut before the first blank, name the list file
/// (followed by ".ITI") and LOOP anywhere selects the slide show. A first word that holds a
/// '/' is the path of the list file instead, whole and as typed (".ITI" added unless it ends
/// so), and LOOP is looked for after it. imageDirectory must be set.
void ReadViewerCommandLine(std::string_view commandLine, ViewerState& state);

/// Where the list file of that name is read: a relative name in the directory the viewer
/// was started in (startDirectory), a bare name there only when it exists there and else in
/// the installation (the working directory); an absolute path as it is.
[[nodiscard]] std::string LocateImageList(std::string_view listName, const std::filesystem::path& startDirectory);

/// Reads the image names of the list file imageList[0] (a path, or a name in the working directory): one item
/// each (line ends or commas separate them, a double-quoted name may hold commas), blanks at
/// both ends removed; empty items name no image and are passed over. Names after the 100th
/// are ignored with a note through diag.
/// @throws ViewerError when the list file cannot be opened or read.
void ReadImageList(ViewerState& state, platform::Diagnostics& diag);

/// Loads the four plane files of the image name (directory prefix included) onto the
/// screen; text row 60 is kept as saved.
/// @throws ViewerError naming the first plane file that could not be loaded, and why.
void ShowImage(platform::Screen& screen, std::string_view name);

/// Runs the viewer on the machine from the graphics screen to its end: the single image or
/// the stepping list with their key loop, or the slide show, which shows each image for
/// dwellSeconds of the machine's clock or until a key (0: one poll, no wait). Returns the
/// exit status.
/// @throws ViewerError when an image cannot be shown.
int RunViewer(ViewerState& state, platform::Machine& machine, double dwellSeconds = 1.0);

/// The viewer's own usage text (after our "--" options).
void ShowViewerUsage(std::ostream& out);

/// The whole viewer from the program's arguments: our "--" options, stormap.cfg, the
/// command line, the list file and the viewer. Failures end it with one line on standard
/// error and status 1. Returns the exit status.
[[nodiscard]] int RunMapshow(int argc, const char* const* argv);

}  // namespace sm::mapshow
