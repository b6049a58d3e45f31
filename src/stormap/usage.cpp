// SPDX-License-Identifier: MIT
// The usage text, exactly as the program has always shown it.
#include "stormap/usage.hpp"

namespace sm::stormap {

// Keeps the usage text as a constant table and prints it line by line, with or without terminal
// colour codes. ShowUsage takes its lines from UsageLines, so the text has a single source.
const std::array<std::string_view, 23>& UsageLines() noexcept {
  // Static storage keeps the returned reference valid after the call. The size is fixed at 23: a
  // line too many does not compile, but a missing one would silently leave an empty line at the
  // end.
  static constexpr std::array<std::string_view, 23> kLines = {
      "STORMAP.EXE  v1.00                                 ZEPH Database Display Program",
      "             STORMAP mmddyy hhmm mmddyy hhmm stn scl <keywords>",
      "                     <--Begin--> <---End--->",
      "",
      "                 mmddyy hhmm  -  Date/Time Group (CST)",
      "                         stn  -  Station at Center of Map (3-Letter ID)",
      "                         scl  -  Map Scale (0.5 to 10)",
      "  Keywords:",
      "         (TL/AL/WL)=nnn   -  Lower Threshold of plot (F-scale/Inches*10/Kts)",
      "         (TU/AU/WU)=nnn   -  Upper Threshold of plot (F-scale/Inches*10/Kts)",
      "           RES=(HI/VHI)   -  High/Very High Resolution Base Map",
      "                   CNTY   -  Plot County Outlines on Map",
      "                  WID=n   -  Width of Political Boundaries on map",
      "       (XLAT/XLON)=ddmm   -  Center Latitude/Longitude (Override stn)",
      "              OTLK=hhmm   -  Plot Outlook at Time CST (0600, 0900, 1300)",
      "                (WT/WS)   -  Plot Watches In Effect During Period",
      "     (FSCALE/HAIL/WIND)   -  Plot Values on Map (F-scale/Inches*10/Kts)",
      "          (KL_/KU_)=nnn   -  Plot Reports based on Fatalities (_=T/A/W)",
      "          (JL_/JU_)=nnn   -  Plot Reports based on Injuries (_=T/A/W)",
      "          (DL_/DU_)=n     -  Plot Reports based on Damage Class (_=T/A/W)",
      " (IGN=MO/IGN=DY/IGN=TM)   -  Ignore usual rules for Date/Time Plots",
      "               RAD=nnn    -  Plot only reports within nnn miles of center",
      "                   WIT    -  Plot only watches that were issued during period",
  };
  return kLines;
}

void ShowUsage(std::ostream& out, bool colour) {
  // Line 2 is light green (colour 10), every other line light grey (colour 7).
  const char* grey = colour ? "\x1b[37m" : "";
  // Without colour all three codes are empty strings, so the same loop writes plain text.
  const char* green = colour ? "\x1b[92m" : "";
  const char* reset = colour ? "\x1b[0m" : "";
  const auto& lines = UsageLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Index 1 is the second line, as i counts from 0. The reset comes before the line end, so no
    // colour carries over into the next line.
    out << (i == 1 ? green : grey) << lines[i] << reset << '\n';
  }
  // '\n' does not itself flush the stream.
  out.flush();
}

}  // namespace sm::stormap
