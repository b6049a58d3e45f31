// SPDX-License-Identifier: MIT
// What a command line may not say as its writer meant: the messages that tell how it was read.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stormap/command_line.hpp"

namespace sm::common {
struct RunSettings;
}

namespace sm::stormap {

/// True when an identifier names a station of the station file.
using StationKnown = std::function<bool(std::string_view identifier)>;

/// The ways in which the parsed command line (settings.commandLine, settings and the reads
/// of ParseRunSettings) differs from what its writer most likely meant, one message each,
/// without the program name: a group out of its columns (a station such as KOKC read as
/// KOK, with the station meant when an ICAO identifier of a known station was typed, looked
/// up through known), a month, day, year or time that cannot be, an end before the begin
/// (or a window of IGN= that holds nothing), a value longer than its keyword reads (RAD=1200
/// read as 120) or without a number, a COUNTY= of five digits, RES= of neither HI nor VHI,
/// and every word that sets nothing (a misspelt or unknown keyword, a repeated one, WT or
/// WS as the last word). The run goes on as the line was read; nothing here changes it.
[[nodiscard]] std::vector<std::string> CheckCommandLine(const common::RunSettings& settings,
                                                        std::span<const KeywordRead> reads, const StationKnown& known);

/// The command-line text with its two date/time groups (columns 1-11 and 13-23, mmddyy
/// hhmm) moved from UTC to CST, six hours earlier across days, months and years, written
/// back in the same columns; the rest of the line is kept as it is. Two-digit years follow
/// the century window (50-99 are 1950-1999, 00-49 2000-2049). Returns false and leaves text
/// unchanged, with the reason in error, when a group is not a real date and time.
[[nodiscard]] bool UtcGroupsToCst(std::string& text, std::string& error);

}  // namespace sm::stormap
