// SPDX-License-Identifier: MIT
// The statistics of a run as the web answers them: the figures of stormap's --stats file, laid
// out as the print-out lays them, with the print-out's text beside them.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace sm::web {

/// The reply of /map?format=stats from the --stats file of a run and its raw print-out (CR LF
/// lines, form feeds): "commandLine"; "totals" by the print-out's labels (TOT, TORN, HAIL,
/// WIND, FATALITIES, INJURIES); "period" (as the title line writes it) with "periodCst" and
/// "periodUtc" (ISO 8601, when the line's groups are dates); "nonTornadicReports",
/// "hailReports", "windReports", "tornadoSegments"; "unrated" (segments, fatalities, injuries)
/// when there are unrated segments; "tables", the three tables of the statistics report
/// (title, columns, rows of label and values; the tornado segments' columns named on the
/// scale of the period, EF0 from 1 February 2007) and, when the run counted its whole
/// tornadoes, a fourth of them by rating ("WHOLE TORNADOES"); "furtherSelection" when the run
/// had one; "tornadoes", the whole tornadoes beside the segments, when the run counted them;
/// "watches", "outlookAreas" and "verification" as --stats gives them; and "text", the
/// print-out with LF line ends. Nothing when the --stats text is not such a file, with error
/// saying why.
[[nodiscard]] std::optional<nlohmann::json> StatisticsReply(std::string_view statsText, std::string_view rawPrintOut,
                                                                    std::string& error);

}  // namespace sm::web
