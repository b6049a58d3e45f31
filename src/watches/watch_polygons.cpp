// SPDX-License-Identifier: MIT
// The polygon files beside the yearly watch files.
#include "watches/watch_polygons.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/years.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/places.hpp"

namespace sm::watches {

namespace {

// A year's polygon file is a few hundred KB at most.
constexpr std::size_t kLargestPolygonFile = std::size_t{64} << 20;

// The whole field has to be the number: an empty field, a leading blank or plus sign, trailing
// characters or a value too large for int all give false. Leading zeros pass, so "05" gives 5.
bool Whole(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Unlike Whole, this drops blanks on both sides first, so a point with several blanks between its
// two numbers still reads.
bool Degrees(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan"; isfinite keeps them out of the corners.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

/// A number of degrees as the products give them: to the hundredth.
std::string Hundredths(double degrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", degrees);
  return text;
}

/// The fields of a line: the first may be quoted (it holds commas).
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    // A quote that never closes gives no fields at all, so the caller's count of six fails and the
    // line is left out.
    if (close == std::string_view::npos) return {};
    fields.push_back(line.substr(1, close - 1));
    at = close + 1;
    if (at < line.size() && line[at] != ',') return {};
    ++at;
  }
  // With <=, a line that ends in a comma still yields a last, empty field, which is how a line
  // without a forecaster keeps its six fields. When the quoted field ends the line, at is already
  // past the size and nothing is added.
  while (at <= line.size()) {
    const std::size_t comma = line.find(',', at);
    fields.push_back(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return fields;
}

}  // namespace

std::string WatchPolygonFileName(int fullYear) { return "WATCHES" + common::YearFileText(fullYear) + ".csv"; }

std::string WatchPolygonLine(const WatchPolygon& p) {
  std::string wkt = "POLYGON ((";
  // Runs one step past the last corner, and the modulo brings back the first to close the ring:
  // four corners give five points. The test for empty keeps the modulo from dividing by zero.
  for (std::size_t i = 0; i <= p.corners.size() && !p.corners.empty(); ++i) {
    const auto& [lat, lonWest] = p.corners[i % p.corners.size()];
    if (i > 0) wkt += ',';
    // Well-known text wants longitude first and east positive, so west 97.5 is written "-97.50".
    // Adding 0.0 turns a negative zero into plain 0.
    wkt += Hundredths(-lonWest + 0.0) + " " + Hundredths(lat);
  }
  wkt += "))";
  char date[16], issue[8];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", p.year, p.month, p.day);
  std::snprintf(issue, sizeof issue, "%04d", p.issueHhmm);
  std::string forecaster;
  // A comma, quote or line break in the name would change the field count or split the line when
  // it is read back, so each becomes a blank.
  for (const char c : p.forecaster) forecaster += c == ',' || c == '"' || c == '\n' || c == '\r' ? ' ' : c;
  return "\"" + wkt + "\"," + std::to_string(p.type) + "," + std::to_string(p.number) + "," + date + "," + issue + "," +
         forecaster;
}

std::optional<WatchPolygon> ParseWatchPolygonLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string_view> f = Fields(line);
  if (f.size() != 6) return std::nullopt;
  WatchPolygon p;
  std::string_view wkt = f[0];
  constexpr std::string_view kStart = "POLYGON ((", kEnd = "))";
  // The header line has six fields as well; it is turned away here because its first field does
  // not start as a polygon.
  if (wkt.substr(0, kStart.size()) != kStart || wkt.size() < kStart.size() + kEnd.size() ||
      wkt.substr(wkt.size() - kEnd.size()) != kEnd) {
    return std::nullopt;
  }
  wkt = wkt.substr(kStart.size(), wkt.size() - kStart.size() - kEnd.size());
  while (!wkt.empty()) {
    const std::size_t comma = wkt.find(',');
    const std::string_view point = wkt.substr(0, comma);
    const std::size_t blank = point.find(' ');
    double lon = 0, lat = 0;
    // One bad point rejects the whole line rather than leaving a polygon with a corner short. A
    // blank right after a comma counts as bad, since the longitude before it is then empty.
    if (blank == std::string_view::npos || !Degrees(point.substr(0, blank), lon) || !Degrees(point.substr(blank + 1), lat)) {
      return std::nullopt;
    }
    // Order and sign are both turned round: "-97.50 35.20" becomes the corner (35.20, 97.50).
    p.corners.emplace_back(lat, -lon + 0.0);
    if (comma == std::string_view::npos) break;
    wkt.remove_prefix(comma + 1);
  }
  // The comparison is exact, which works because the closing point is written with the same digits
  // as the first. A ring left open in the file keeps all its corners.
  if (p.corners.size() >= 2 && p.corners.front() == p.corners.back()) p.corners.pop_back();
  const std::string_view date = f[3];
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  // Only whole numbers are asked for here; month, day and time are not checked against their
  // ranges.
  if (!Whole(f[1], p.type) || !Whole(f[2], p.number) || !Whole(date.substr(0, 4), p.year) ||
      !Whole(date.substr(5, 2), p.month) || !Whole(date.substr(8, 2), p.day) || !Whole(f[4], p.issueHhmm)) {
    return std::nullopt;
  }
  p.forecaster = std::string(f[5]);
  return p;
}

std::vector<WatchPolygon> ParseWatchPolygons(std::string_view text) {
  std::vector<WatchPolygon> polygons;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its line end.
    if (end == std::string_view::npos) end = text.size();
    if (std::optional<WatchPolygon> p = ParseWatchPolygonLine(text.substr(at, end - at))) polygons.push_back(std::move(*p));
    at = end + 1;
  }
  return polygons;
}

std::vector<WatchPolygon> ReadWatchPolygons(const std::string& dataDirectory, int fullYear, std::string& problem) {
  problem.clear();
  const std::string name = dataDirectory + WatchPolygonFileName(fullYear);
  std::string error;
  const platform::FilePtr file = platform::OpenForReading(name, error);
  if (!file) {
    // A year without a polygon file is normal and leaves problem empty; only a file that exists
    // but will not open is reported.
    std::error_code ec;
    if (std::filesystem::exists(platform::ReadingPath(name), ec)) problem = "cannot be read: " + error;
    return {};
  }
  std::string text;
  char buffer[1 << 14];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    text.append(buffer, got);
    // Tested after each 16 KB block, so the text held never passes the limit by more than one
    // block.
    if (text.size() > kLargestPolygonFile) {
      problem = "is far larger than any file of watch polygons";
      return {};
    }
  }
  // fread returns 0 at the end of the file and on an error alike. On an error the part already
  // read is dropped, so the caller gets no polygons for the year instead of some of them.
  if (std::ferror(file.get()) != 0) {
    problem = "cannot be read: " + platform::ErrnoText();
    return {};
  }
  return ParseWatchPolygons(text);
}

}  // namespace sm::watches
