// SPDX-License-Identifier: MIT
// The watch pass, the outlook pass and the current files they leave behind.
#pragma once

#include <string>
#include <string_view>

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Machine;
class Diagnostics;
}  // namespace sm::platform
namespace sm::map {
class Projection;
}
namespace sm::scene {
class Listener;
}

namespace sm::watches {

class CurrentFileSet;

/// The year as the watch pass shows it on the status row while it reads that year's file:
/// the last two digits, a leading zero kept ("90" for 1990, "05" for 2005). A year outside
/// 1950-2049 is written in full.
[[nodiscard]] std::string WatchYearText(int fullYear);

/// Reads the yearly watch files of the period, copies each selected watch to
/// "CURWATCH.TXT" and draws its box.
///
/// The years run from the full year of beginYearText to that of endYearText (two-digit years
/// 50-99 are 1950-1999, 00-49 are 2000-2049), each file being dataDirectory + "WW" + the
/// full year ("WW1990", "WW2005"). An end year before the begin year reads no file. A year
/// text that is not a two-digit year reads no file and is reported once. A missing or
/// unreadable yearly file is reported and skipped. A record whose orientation code is not
/// 0, 1 or 2 is drawn as code 0 and reported once per pass.
/// With currentFiles, CURWATCH.TXT goes to that set instead of in place at once. listener,
/// when given, hears every watch box drawn.
void RunWatchPass(const common::RunSettings& settings, const map::Projection& projection,
                  platform::Machine& machine, CurrentFileSet* currentFiles = nullptr,
                  scene::Listener* listener = nullptr);

/// Draws the outlook areas of the begin date issued at the OTLK= time, copies their header
/// lines to "CUROTLK.TXT" and writes the risk label.
///
/// Only the begin year's file is read: dataDirectory + "ACS" + the full begin year. An area
/// header of another year than the begin year is skipped like a header that does not match.
/// A missing or unreadable file is reported; the label then reads "OTLK N/A".
/// With currentFiles, CUROTLK.TXT goes to that set instead of in place at once. listener,
/// when given, hears every outlook area drawn.
void RunOutlookPass(const common::RunSettings& settings, const map::Projection& projection,
                    platform::Machine& machine, CurrentFileSet* currentFiles = nullptr,
                    scene::Listener* listener = nullptr);

/// Creates a current file empty, replacing any earlier one of the same name in any case.
/// With set, the empty file goes to that set instead.
void CreateEmptyCurrentFile(std::string_view name, platform::Diagnostics& diag, CurrentFileSet* set = nullptr);

}  // namespace sm::watches
