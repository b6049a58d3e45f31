// SPDX-License-Identifier: MIT
// The window and PDF libraries of the platform, loaded only when a run wants them.
#pragma once

#include <string>

namespace sm::platform {

/// The address of the function symbol in the platform library name ("stormap-window",
/// "stormap-pdf"), loading the library on first use: from lib/stormap beside the program's
/// own directory (an installed program), the installation's library directory, then the build
/// tree. Null with error set when the library or the symbol cannot be found. A loaded library
/// stays loaded; loading it again only finds it.
[[nodiscard]] void* PlatformLibraryFunction(const std::string& name, const char* symbol, std::string& error);

/// The symbols the platform libraries give.
inline constexpr const char* kWindowLibrary = "stormap-window";
inline constexpr const char* kOpenWindowSymbol = "sm_platform_open_window";
inline constexpr const char* kPdfLibrary = "stormap-pdf";
inline constexpr const char* kPdfCanvasSymbol = "sm_platform_make_pdf_canvas";

}  // namespace sm::platform
