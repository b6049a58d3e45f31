// SPDX-License-Identifier: MIT
// What every fuzz target shares: a private working directory, input files, quiet diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_settings.hpp"
#include "map/carto2/projection.hpp"
#include "platform/diagnostics.hpp"
#include "platform/machine.hpp"

namespace sm::fuzz {

/// Makes a fresh temporary directory the working directory, once per process. It lies a few
/// levels below its own root, so a name of at most 8 characters that climbs with ".." (GRID=,
/// MAPSAVE=, SGL=) still stays inside the root and never touches anything else.
void EnterWorkDirectory();

/// Writes the input as the file name (relative to the working directory, directories created).
void WriteInput(const std::string& name, std::string_view bytes);
/// Removes a file if it exists.
void RemoveFile(const std::string& name);

/// The fuzz input as text.
[[nodiscard]] inline std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Diagnostics that format every line as the programs do but keep only the last few.
class QuietDiagnostics {
 public:
  QuietDiagnostics() : diag("stormap", &m_sink) {}
  /// Drops what the last input wrote.
  void Reset() {
    m_sink.str(std::string());
    m_sink.clear();
  }
  platform::Diagnostics diag;

 private:
  std::ostringstream m_sink;
};

/// Runs stormap with args (args[0] is the program name) as the program would, its text screen
/// and diagnostics dropped: the streams, not the descriptors, so the fuzzer's and the
/// sanitizers' reports still reach standard error.
void RunStormapQuietly(const std::vector<std::string>& args);

/// A headless machine shared by every input of a target; what it reports is kept in memory
/// and dropped at each call.
[[nodiscard]] platform::Machine& QuietMachine();

/// Run settings of the period from begin to end, each written "mmddyy hhmm", with the data
/// directory "DATA/" and every other setting at its default.
[[nodiscard]] common::RunSettings PeriodSettings(std::string_view begin, std::string_view end);

/// The projection of the test installations: reference 35 N 97.5 W, 100 km per unit, centred
/// on Oklahoma City at scale 1.
[[nodiscard]] const map::Projection& OklahomaProjection();

}  // namespace sm::fuzz
