// SPDX-License-Identifier: MIT
// The title line of the map: the period on the left, what the map shows on the right.
#include "reports/title_line.hpp"

#include <algorithm>

#include "common/numbers.hpp"
#include "common/run_settings.hpp"
#include "platform/screen.hpp"
#include "reports/year_files.hpp"
#include "scene/scene.hpp"

namespace sm::reports {

namespace {

constexpr int kTitleRow = 60;
constexpr int kTitleColour = 15;
constexpr int kLastColumn = 80;

/// An hhmm time with zeros in front up to four characters (930 gives 0930).
std::string TimeText(float hhmm) {
  std::string text = common::NumberText(hhmm);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

std::string GroupText(float time, const std::string& month, const std::string& day, const std::string& year) {
  return TimeText(time) + "CST " + month + "/" + day + "/" + year;
}

/// Writes one piece of the title line at a column of the status row.
void WriteTitle(platform::Screen& screen, scene::Listener* listener, int column, std::string_view text) {
  screen.Text(kTitleRow, column, text, kTitleColour);
  if (listener != nullptr) listener->Text(scene::TextRole::Title, kTitleRow, column, text, kTitleColour);
}

/// Writes a product title so that it ends in column `last`.
void WriteEndingAt(platform::Screen& screen, scene::Listener* listener, std::string_view title, int last) {
  const int column = std::max(1, last + 1 - static_cast<int>(title.size()));
  WriteTitle(screen, listener, column, title);
}

}  // namespace

std::string PeriodText(const common::RunSettings& s) {
  return GroupText(s.beginTime, s.beginMonthText, s.beginDayText, s.beginYearText) + "  -  " +
         GroupText(s.endTime, s.endMonthText, s.endDayText, s.endYearText);
}

std::string DrawTitleLine(const common::RunSettings& s, const ReportFileState& reportFile, platform::Screen& screen,
                          scene::Listener* listener) {
  std::string period = PeriodText(s);
  WriteTitle(screen, listener, 1, period);

  if (!s.AnyReportsWanted()) {
    using common::WatchKinds;
    if (s.watchKinds != WatchKinds::None && s.outlookTime) {
      WriteEndingAt(screen, listener, "ZEPH PRODUCTS", kLastColumn);
    } else if (s.watchKinds == WatchKinds::Tornado) {
      WriteEndingAt(screen, listener, "TORNADO WATCHES", kLastColumn);
    } else if (s.watchKinds == WatchKinds::SevereThunderstorm) {
      WriteEndingAt(screen, listener, "SEVERE TSTM WATCHES", kLastColumn);
    } else if (s.watchKinds == WatchKinds::Both) {
      WriteEndingAt(screen, listener, "ZEPH WATCHES", kLastColumn);
    } else if (s.outlookTime) {
      // The outlook title alone ends one column short of the others.
      WriteEndingAt(screen, listener, common::NumberText(*s.outlookTime) + "CST SVR TSTM OUTLOOK", kLastColumn - 1);
    }
  } else if (reportFile.reportFileKind == ReportFileKind::Severe) {
    WriteEndingAt(screen, listener, "SEVERE WEATHER REPORTS", kLastColumn);
  } else if (reportFile.reportFileKind == ReportFileKind::Tornado) {
    WriteEndingAt(screen, listener, "TORNADO REPORTS", kLastColumn);
  } else {
    WriteEndingAt(screen, listener, "NO DATA FOUND", kLastColumn);
  }
  return period;
}

}  // namespace sm::reports
