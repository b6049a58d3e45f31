// SPDX-License-Identifier: MIT
// The map attribute file base + ".ATT": command line, centre station, map scale.
#pragma once

#include <string>
#include <string_view>

namespace sm::platform {
class Diagnostics;
}

namespace sm::map {

/// The three CR LF lines of the attribute file of a run of this command line.
[[nodiscard]] std::string MapAttributesText(std::string_view commandLine);
/// The attribute file of base: base + ".ATT".
[[nodiscard]] std::string MapAttributesName(std::string_view base);

/// Writes base + ".ATT" (three CR LF lines), replacing any older file once complete.
void WriteMapAttributes(std::string_view commandLine, std::string_view base, platform::Diagnostics& diag);

/// What ReadMapAttributes gives back: line 1, the station item of line 2, and the scale of
/// line 3 in print form without its trailing blank (" 2", " .5"). Empty texts and " 0" when
/// unreadable; ok is true only when the file held all three lines.
struct MapAttributes {
  std::string commandLine;
  std::string stationText;
  std::string scaleText;
  bool ok = false;
};

/// Reads base + ".ATT". A file that cannot be read gives an empty station and scale 0,
/// and is reported through diag.
[[nodiscard]] MapAttributes ReadMapAttributes(std::string_view base, platform::Diagnostics& diag);

}  // namespace sm::map
