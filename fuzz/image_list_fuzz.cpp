// SPDX-License-Identifier: MIT
// An image list file (.ITI) of the viewer, and the viewer's command line that names it.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "mapshow/mapshow.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  quiet.Reset();
  sm::fuzz::WriteInput("SHOW.ITI", sm::fuzz::InputText(data, size));
  sm::mapshow::ViewerState state;
  state.imageDirectory = "IMAGES/";
  sm::mapshow::ReadViewerCommandLine("show loop", state);
  try {
    sm::mapshow::ReadImageList(state, quiet.diag);
  } catch (const sm::mapshow::ViewerError&) {
    // A list that cannot be read ends the viewer with a message: an answer, not a fault.
  }
  // The first line also as a command line of its own.
  sm::mapshow::ViewerState other;
  other.imageDirectory = "IMAGES/";
  const std::string_view input = sm::fuzz::InputText(data, size);
  try {
    sm::mapshow::ReadViewerCommandLine(input.substr(0, input.find('\n')), other);
  } catch (const sm::mapshow::ViewerError&) {
    // An image name that leads out of the image directory is refused with a message.
  }
  return 0;
}
