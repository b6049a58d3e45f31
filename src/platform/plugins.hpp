// SPDX-License-Identifier: MIT
// The libraries the programs load only when a run wants them: the window, the PDF print-out,
// the figure and the export.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sm::platform {

/// The address of the function symbol in the library name ("stormap-window", "stormap-pdf",
/// "stormap-figure", "stormap-export"), loading the library on first use: from lib/stormap
/// beside the program's own directory (an installed program), the installation's library
/// directory, then the build tree. Null with error set when the library or the symbol cannot
/// be found. A loaded library stays loaded; loading it again only finds it.
///
/// The program and its libraries share one C++ runtime (the system's) and pass C++ objects
/// between them, which only the same build lays out alike: a library is taken only when its
/// stamp (kBuildStampSymbol) is the program's, and one of another build (an older
/// installation's, say) is passed over, the reason told in error if no other is found.
[[nodiscard]] void* PlatformLibraryFunction(const std::string& name, const char* symbol, std::string& error);

/// PlatformLibraryFunction over the directories given, in order.
[[nodiscard]] void* LibraryFunctionIn(const std::vector<std::filesystem::path>& directories, const std::string& name,
                                      const char* symbol, std::string& error);

/// The stamp of this build, made when its build tree was configured.
[[nodiscard]] const char* BuildStamp() noexcept;

/// The C function (const char* ()) by which every library the program loads gives the stamp of
/// its build (the source platform/plugin_stamp/stamp_entry.cpp, built into each).
inline constexpr const char* kBuildStampSymbol = "sm_plugin_build_stamp";

/// The symbols the platform libraries give.
inline constexpr const char* kWindowLibrary = "stormap-window";
inline constexpr const char* kOpenWindowSymbol = "sm_platform_open_window";
inline constexpr const char* kPdfLibrary = "stormap-pdf";
inline constexpr const char* kPdfCanvasSymbol = "sm_platform_make_pdf_canvas";

}  // namespace sm::platform
