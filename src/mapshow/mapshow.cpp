// SPDX-License-Identifier: MIT
// The image viewer.
#include "mapshow/mapshow.hpp"

#include <iostream>
#include <new>
#include <string>
#include <utility>

#include "common/configuration.hpp"
#include "common/numbers.hpp"
#include "common/plane_files.hpp"
#include "common/print_palette.hpp"
#include "common/text_reader.hpp"
#include "mapshow/viewer_options.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/machine.hpp"
#include "platform/options.hpp"

namespace sm::mapshow {

namespace {

constexpr std::string_view kSingleImageKeyword = "SGL=";
constexpr std::string_view kLoopKeyword = "LOOP";
constexpr std::string_view kListExtension = ".ITI";
constexpr std::size_t kNameLength = 8;  // an image or list name has at most 8 characters
constexpr const char* kConfigurationFile = "stormap.cfg";
constexpr int kConfigurationLines = 3;
// After each full pass the slide show pauses this long, or until a key is pressed.
constexpr double kPassPauseSeconds = 2.0;
// A list named by a path (a first word holding a '/') is taken whole, not cut to 8 characters.
constexpr char kPathSeparator = '/';
// A name or reason as it can be shown on the terminal.
std::string Printable(std::string_view text) { return platform::PrintableText(text); }

// The longest sleep of the key loop between two polls that found no key (a key wakes it).
constexpr double kKeyWaitSeconds = 0.25;

// Up to 8 characters of text, cut before the first blank.
std::string NameField(std::string_view text) {
  std::string_view name = text.substr(0, kNameLength);
  if (const std::size_t blank = name.find(' '); blank != std::string_view::npos) name = name.substr(0, blank);
  return std::string(name);
}

std::size_t Index(float number) { return static_cast<std::size_t>(common::RoundToWhole(number)); }

// The image at list entry currentIndex: shown in whatever palette is on, and the P toggle
// starts again from its off state.
void ShowListEntry(ViewerState& state, platform::Machine& machine) {
  ShowImage(machine.screen, state.imageDirectory + state.imageList[Index(state.currentIndex)]);
  machine.Refresh(true);
  state.printPaletteOn = 0;
}

// The next key text, polling without a busy loop until one comes.
std::string NextKey(platform::KeySource& keys) {
  for (;;) {
    std::string key = keys.ReadKey();
    if (!key.empty()) return key;
    keys.WaitForKey(kKeyWaitSeconds);
  }
}

// Waits up to the given seconds of the clock for a key, sleeping between polls; a key ends
// the wait. Returns that key, or an empty text when the time ran out. A wait of 0 seconds
// is one poll.
std::string KeyWithin(platform::KeySource& keys, platform::Clock& clock, double seconds) {
  const double end = clock.Seconds() + seconds;
  for (;;) {
    std::string key = keys.ReadKey();
    if (!key.empty()) return key;
    const double left = end - clock.Seconds();
    if (left <= 0) return {};
    keys.WaitForKey(left);
  }
}

// The endless slide show; returns when Esc has been read after an image (or, for an empty
// list, during the pause). Each image stays for the dwell time or until a key; after a pass
// the show pauses up to two seconds, and a key that cuts the pause short counts as the key
// read after the next image: Esc ends the show there, another key is dropped (with a dwell
// time the image then stays as long as any other).
void RunSlideShow(ViewerState& state, platform::Machine& machine, double dwellSeconds) {
  platform::KeySource& keys = machine.Keys();
  platform::Clock& clock = machine.GetClock();
  const std::size_t count = Index(state.imageCount);
  std::string pending;
  for (;;) {
    for (std::size_t entry = 1; entry <= count; ++entry) {
      ShowImage(machine.screen, state.imageDirectory + state.imageList[entry]);
      machine.Refresh(true);
      std::string key = std::exchange(pending, {});
      if (key.empty() || (key != platform::kKeyEsc && dwellSeconds > 0)) key = KeyWithin(keys, clock, dwellSeconds);
      if (key == platform::kKeyEsc) return;
    }
    pending = KeyWithin(keys, clock, kPassPauseSeconds);
    if (count == 0) {
      // Nothing to show: Esc still ends the show, other keys are dropped.
      if (pending == platform::kKeyEsc) return;
      pending.clear();
    }
  }
}

}  // namespace

void ReadViewerCommandLine(std::string_view commandLine, ViewerState& state) {
  const std::string text(common::TrimBlanks(common::UpperCase(commandLine)));
  if (const std::size_t at = text.find(kSingleImageKeyword); at != std::string::npos) {
    state.singleImage = 1;
    const std::string name = NameField(std::string_view(text).substr(at + kSingleImageKeyword.size()));
    // The image is one of the image directory's: a name that leads elsewhere is refused.
    if (const std::string reason = platform::NameLeavesDirectoryReason(name); !reason.empty()) {
      throw ViewerError(std::string(kSingleImageKeyword) + Printable(name) + ": " + reason + " (the image directory " +
                        Printable(platform::ResolvePath(state.imageDirectory).string()) + ")");
    }
    state.singleImageName = state.imageDirectory + name;
    state.loopShow = 0;
    return;
  }
  state.singleImage = 0;
  const std::string_view typed = common::TrimBlanks(commandLine);
  const std::string_view firstWord = typed.substr(0, typed.find(' '));
  if (firstWord.find(kPathSeparator) != std::string_view::npos) {
    // A path is the user's own: kept whole and in its letter case, ".ITI" added unless it
    // ends so; LOOP is looked for in the rest of the line, not inside the path.
    std::string path(firstWord);
    const bool hasExtension = path.size() >= kListExtension.size() &&
                              common::UpperCase(path.substr(path.size() - kListExtension.size())) == kListExtension;
    if (!hasExtension) path += kListExtension;
    state.imageList[0] = path;
    const std::string rest = common::UpperCase(typed.substr(firstWord.size()));
    state.loopShow = rest.find(kLoopKeyword) != std::string::npos ? 1.0f : -1.0f;
    return;
  }
  state.imageList[0] = NameField(text) + std::string(kListExtension);
  state.loopShow = text.find(kLoopKeyword) != std::string::npos ? 1.0f : -1.0f;
}

std::string LocateImageList(std::string_view listName, const std::filesystem::path& startDirectory) {
  const std::filesystem::path named(listName);
  if (named.is_absolute()) return std::string(listName);
  const std::string fromStart = (startDirectory / named).lexically_normal().string();
  if (listName.find(kPathSeparator) != std::string_view::npos || platform::CanOpenForReading(fromStart)) return fromStart;
  return std::string(listName);
}

void ReadImageList(ViewerState& state, platform::Diagnostics& diag) {
  const std::string& listName = state.imageList[0];
  common::TextReader reader;
  std::string error;
  // An item names one image: no path of this system is longer (PATH_MAX).
  constexpr std::size_t kLongestItem = 4096;
  if (!reader.Open(listName, error, kLongestItem)) throw ViewerError(platform::ShownPath(listName) + ": " + error);
  std::size_t count = 0;
  long ignored = 0;
  std::string item;
  while (!reader.AtEnd() && reader.ReadItem(item)) {
    const std::string name(common::TrimBlanks(item));
    if (name.empty()) continue;
    if (const std::string reason = platform::NameLeavesDirectoryReason(name); !reason.empty()) {
      throw ViewerError(Printable(platform::ShownPath(listName)) + ": image name " + Printable(name) + ": " + reason +
                        " (the image directory " + Printable(platform::ResolvePath(state.imageDirectory).string()) + ")");
    }
    if (count == static_cast<std::size_t>(kMaxImages)) {
      ++ignored;
      continue;
    }
    state.imageList[++count] = name;
  }
  if (reader.Failed() || reader.Overlong()) throw ViewerError(listName + ": " + reader.StopReason());
  state.imageCount = static_cast<float>(count);
  if (ignored > 0) {
    diag.Skip(listName, "more than " + std::to_string(kMaxImages) + " image names; the " + std::to_string(ignored) +
                            " after the " + std::to_string(kMaxImages) + "th " + (ignored == 1 ? "is" : "are") +
                            " ignored");
  }
}

void ShowImage(platform::Screen& screen, std::string_view name) {
  const common::LoadResult result = common::LoadPlanes(screen, name);
  if (!result.complete) throw ViewerError(Printable(platform::ShownPath(result.failedFile)) + ": " + result.reason);
}

int RunViewer(ViewerState& state, platform::Machine& machine, double dwellSeconds) {
  platform::Screen& screen = machine.screen;
  platform::KeySource& keys = machine.Keys();
  machine.EnterGraphics();
  screen.RestoreDefaultPalette();
  screen.ResetClip();
  screen.Clear();
  state.currentIndex = 1;

  if (state.loopShow == 1) {
    RunSlideShow(state, machine, dwellSeconds);
    // Esc ends the show at once: the palette and the picture stay as they are.
    return kExitNormal;
  }

  // With a single image, or an empty list, there is nothing to step to: the arrow keys
  // leave the picture as it is.
  const bool stepping = state.singleImage != 1 && state.imageCount >= 1;
  std::string key;
  if (state.singleImage == 1) {
    ShowImage(screen, state.singleImageName);
    machine.Refresh(true);
  } else {
    if (stepping) ShowListEntry(state, machine);
    state.printPaletteOn = 0;
    key = keys.ReadKey();
  }

  for (;;) {
    if (key.empty()) key = NextKey(keys);
    if (common::UpperCase(key) == "P") {
      if (state.printPaletteOn == 0) {
        common::SetPrintPalette(screen, 1);
        state.printPaletteOn = 1;
      } else {
        screen.RestoreDefaultPalette();
        state.printPaletteOn = 0;
      }
      machine.Refresh(true);
      key.clear();
      continue;
    }
    if (key == platform::kKeyUp || key == platform::kKeyDown) {
      const bool up = key == platform::kKeyUp;
      key.clear();
      if (!stepping) continue;
      if (up) {
        state.currentIndex = state.currentIndex + 1;
        if (state.currentIndex > state.imageCount) state.currentIndex = 1;
      } else {
        state.currentIndex = state.currentIndex - 1;
        if (state.currentIndex < 1) state.currentIndex = state.imageCount;
      }
      ShowListEntry(state, machine);
      key = keys.ReadKey();
      continue;
    }
    break;
  }
  // Any other key ends the viewer. The final picture (--png) is the screen as it was
  // displayed when that key came; then the default palette and the text mode come back.
  machine.Finish();
  screen.RestoreDefaultPalette();
  machine.LeaveGraphics();
  return kExitNormal;
}

void ShowViewerUsage(std::ostream& out) {
  out << "Usage: mapshow [options] LIST [LOOP]\n"
         "       mapshow [options] SGL=IMAGE\n"
         "\n"
         "  LIST       shows the images named in the list file LIST.ITI of the working directory\n"
         "             (one name per line, or names separated by commas); Up and Down step\n"
         "             through them, P switches the print palette on and off, any other key ends.\n"
         "  LIST LOOP  shows the list as an endless slide show: each image for the dwell time\n"
         "             (--dwell, 1 second by default; a key moves on at once), then a pause\n"
         "             of 2 seconds after each pass; Esc ends it after the image being shown.\n"
         "  SGL=IMAGE  shows the one image IMAGE; P switches the print palette, any other key ends.\n"
         "\n"
         "LIST is looked for in the working directory, then in the installation; a LIST that\n"
         "holds a '/' is the path of the list file itself (.ITI added unless it ends so).\n"
         "Image names are at most 8 characters, without the .BP extension, and are looked for in\n"
         "the image directory named on line 3 of the installation's stormap.cfg.\n";
}

int RunMapshow(int argc, const char* const* argv) {
  platform::PlatformOptions options;
  if (auto code = platform::ParseOptions(argc, argv, "mapshow", options, {.own = ViewerOptionList()})) return *code;
  if (options.help) {
    std::cout << '\n';
    ShowViewerUsage(std::cout);
    return kExitNormal;
  }
  platform::Machine machine("mapshow", options);
  try {
    ViewerState state;
    const common::Configuration config = common::ReadConfiguration();
    if (!config.fileFound) throw ViewerError(std::string(kConfigurationFile) + ": " + config.error);
    if (config.linesRead < kConfigurationLines) {
      throw ViewerError(std::string(kConfigurationFile) + ": " + std::to_string(config.linesRead) +
                        " lines; the viewer needs three (line 3 names the image directory)");
    }
    state.imageDirectory = config.imageDirectory;
    if (common::TrimBlanks(options.commandLineText).empty()) {
      std::cerr << "mapshow: no image list or SGL= image named\n\n";
      ShowViewerUsage(std::cerr);
      return kExitUsage;
    }
    ReadViewerCommandLine(options.commandLineText, state);
    if (state.singleImage != 1) {
      state.imageList[0] = LocateImageList(state.imageList[0], options.places.startDirectory);
      ReadImageList(state, machine.diag);
    }
    return RunViewer(state, machine, DwellSeconds(options));
  } catch (const std::bad_alloc&) {
    machine.Abandon();
    std::cerr << "mapshow: out of memory: the viewer ends\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    // A failure is its one line: no picture of the screen as the failure left it.
    machine.Abandon();
    std::cerr << "mapshow: " << Printable(e.what()) << '\n';
    return kExitFailure;
  }
}

}  // namespace sm::mapshow
