// SPDX-License-Identifier: MIT
// The command line of stormap: its fixed columns and keywords, turned into the run settings.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace sm::common {
struct RunSettings;
}
namespace sm::platform {
class Diagnostics;
}

namespace sm::stormap {

/// How parsing ended.
enum class ParseOutcome {
  Run,       ///< the settings are complete; the run goes on
  Usage,     ///< an empty line or HELP: the usage text is to be shown and the program ends
  TooShort,  ///< a line shorter than 5 characters: the program ends without a message
};

/// What the parsing read for one keyword: where its first occurrence stands and how many
/// characters after it it took as its value. Every keyword the line is searched for has one.
struct KeywordRead {
  std::string_view keyword;    ///< as searched for ("TL=", "FSCALE", " WT ")
  std::size_t position = 0;    ///< 1-based column of its first occurrence in commandLine; 0: not found
  std::size_t valueWidth = 0;  ///< characters read after it (a number's width, a name's length); 0 for a flag
  bool number = false;         ///< the value was converted as a number
};

/// Fills the run settings from the command-line text (the text after the program name).
/// The three directory fields must already hold the configuration: a name after MAPLOAD=,
/// MAPSAVE= or GRID= that would leave its directory is refused, with a note through diag.
/// Reads no file: the run takes up the files the settings name afterwards (PrepareRunFiles).
/// reads, when given, receives what each keyword read.
[[nodiscard]] ParseOutcome ParseRunSettings(std::string_view text, common::RunSettings& settings,
                                            platform::Diagnostics& diag, std::vector<KeywordRead>* reads = nullptr);

}  // namespace sm::stormap
