// SPDX-License-Identifier: MIT
// Reading the figures of a raw print-out back from its lines.
#include "web/print_out.hpp"

#include <cstdlib>


namespace sm::web {

namespace {

// Turns the raw bytes of a print-out into a PrintOut by splitting them into lines and using the
// first line that starts with "TOT=" as the anchor. What stands above that line becomes the
// command line and records, the anchor and the line after it give the totals, and the rest is
// scanned for the report's period, counts and tables. The helpers pass views into the caller's
// buffer, and text is copied only when stored in the result. A missing totals line is the one
// failure reported; other absent parts stay empty.
constexpr char kFormFeed = '\f';
constexpr std::string_view kTableTitles[] = {"LARGE HAIL", "DAMAGING WIND", "TORNADO SEGMENTS"};
constexpr std::size_t kDataRows = 3;

// Form feeds are dropped only at the front, so a title or "TOT=" that opens a new page still
// matches.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == kFormFeed)) s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The lines of the stream: CR LF ends a line, a lone LF too; form feeds stay in the lines.
std::vector<std::string_view> Lines(std::string_view raw) {
  // The views point into raw. A last line without LF is kept, while a final LF adds no empty line
  // after it.
  std::vector<std::string_view> lines;
  while (!raw.empty()) {
    std::size_t end = raw.find('\n');
    std::string_view line = raw.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    raw.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<PrintedFigure> Figure(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  // strtod needs a terminated string, which a view does not promise. Text after the number is
  // tolerated and stays in the printed text.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return std::nullopt;
  return PrintedFigure{value, copy};
}

// "LABEL=   123" pairs of one line, in order.
void ReadLabelledFigures(std::string_view line, PrintOut& out) {
  std::size_t pos = 0;
  while ((pos = line.find('=', pos)) != std::string_view::npos) {
    std::size_t labelStart = pos;
    while (labelStart > 0 && line[labelStart - 1] >= 'A' && line[labelStart - 1] <= 'Z') --labelStart;
    // The value ends at a space or a capital letter, so in "TOT=  12TORN=5" the 12 stops before
    // TORN, which is then found as the next label. A blank value yields no entry.
    std::size_t valueEnd = pos + 1;
    while (valueEnd < line.size() && line[valueEnd] == ' ') ++valueEnd;
    while (valueEnd < line.size() && line[valueEnd] != ' ' && !(line[valueEnd] >= 'A' && line[valueEnd] <= 'Z')) ++valueEnd;
    if (auto figure = Figure(line.substr(pos + 1, valueEnd - pos - 1))) {
      out.totals.emplace_back(std::string(line.substr(labelStart, pos - labelStart)), *figure);
    }
    pos = valueEnd;
  }
}

// The figure after text in line ("Number of Tornado Segments:  23" after its label).
std::optional<PrintedFigure> After(std::string_view line, std::string_view label) {
  const std::size_t pos = line.find(label);
  if (pos == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(pos + label.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return Figure(rest.substr(0, rest.find(' ')));
}

std::vector<std::string_view> Cells(std::string_view row) {
  std::vector<std::string_view> cells;
  if (row.empty() || row.front() != '|') return cells;
  row.remove_prefix(1);
  // A cell counts only once its closing bar is found: "|Hail| 12| 3|" gives "Hail", "12" and "3".
  for (std::size_t bar = row.find('|'); bar != std::string_view::npos; bar = row.find('|')) {
    cells.push_back(Trim(row.substr(0, bar)));
    row.remove_prefix(bar + 1);
  }
  return cells;
}

// A table block whose title is at lines[i]: border, header, empty row, three data rows.
std::optional<PrintedTable> ReadTable(const std::vector<std::string_view>& lines, std::size_t i) {
  // The last data row is lines[i + 6], so that index must exist.
  if (i + 3 + kDataRows >= lines.size()) return std::nullopt;
  PrintedTable table;
  table.title = std::string(Trim(lines[i]));
  const std::vector<std::string_view> header = Cells(lines[i + 2]);
  if (header.size() < 2) return std::nullopt;
  for (std::size_t c = 1; c < header.size(); ++c) table.columns.emplace_back(header[c]);
  for (std::size_t r = 0; r < kDataRows; ++r) {
    const std::vector<std::string_view> cells = Cells(lines[i + 4 + r]);
    // A row must match the header's cell count, or the whole table is rejected; values therefore
    // line up with columns.
    if (cells.size() != header.size()) return std::nullopt;
    PrintedTable::Row row;
    row.label = std::string(cells[0]);
    // A cell that is no number keeps its place as value 0 with its printed text.
    for (std::size_t c = 1; c < cells.size(); ++c) row.values.push_back(Figure(cells[c]).value_or(PrintedFigure{0, std::string(cells[c])}));
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace

std::optional<PrintOut> ReadPrintOut(std::string_view raw, std::string& error) {
  PrintOut out;
  out.text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only a CR directly before LF is dropped.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out.text += raw[i];
  }
  const std::vector<std::string_view> lines = Lines(raw);
  std::size_t totalsLine = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (StartsWith(Trim(lines[i]), "TOT=")) {
      totalsLine = i;
      break;
    }
  }
  if (totalsLine == lines.size()) {
    error = "the print-out holds no totals line";
    return std::nullopt;
  }
  if (totalsLine > 0) out.commandLine = std::string(Trim(lines[totalsLine - 1]));
  for (std::size_t i = 0; i + 1 < totalsLine; ++i) {
    if (!Trim(lines[i]).empty()) out.records.emplace_back(Trim(lines[i]));
  }
  ReadLabelledFigures(lines[totalsLine], out);
  if (totalsLine + 1 < lines.size()) ReadLabelledFigures(lines[totalsLine + 1], out);

  bool afterPageOne = false;
  for (std::size_t i = totalsLine + 2; i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i]);
    if (line == "Page  1") {
      afterPageOne = true;
      continue;
    }
    // The first non-blank line after the page mark is the period.
    if (afterPageOne && !line.empty()) {
      out.period = std::string(line);
      afterPageOne = false;
      continue;
    }
    if (auto f = After(line, "Total Non-Tornadic Reports:")) out.nonTornadicReports = f;
    if (auto f = After(line, "Large Hail Reports...")) out.hailReports = f;
    if (auto f = After(line, "Damaging Wind Reports...")) out.windReports = f;
    if (auto f = After(line, "Number of Tornado Segments:")) out.tornadoSegments = f;
    if (StartsWith(line, "Unrated, not in the table:")) {
      // In "Unrated, not in the table: 4 segments, 1 fatalities, 7 injuries", each number is found
      // by the word before it, giving 4, 1 and 7.
      out.unratedSegments = After(line, "Unrated, not in the table:");
      out.unratedFatalities = After(line, "segments,");
      out.unratedInjuries = After(line, "fatalities,");
    }
    for (std::string_view title : kTableTitles) {
      if (line != title) continue;
      if (auto table = ReadTable(lines, i)) {
        out.tables.push_back(std::move(*table));
        // Moves to the table's last data row; the loop's own step then passes it. An unreadable
        // table leaves i alone, and scanning goes on with the next line.
        i += 3 + kDataRows;
      }
    }
  }
  return out;
}

}  // namespace sm::web
