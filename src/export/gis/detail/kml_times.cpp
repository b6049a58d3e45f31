// SPDX-License-Identifier: MIT
// Time elements for the placemarks of a KML export.
#include "export/gis/detail/kml_times.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace sm::exports::detail {

namespace {

constexpr std::string_view kPlacemarkEnd = "</Placemark>";

/// The text of a SimpleData field of a placemark; empty when it has none.
std::string_view Field(std::string_view placemark, std::string_view name) {
  const std::string open = "<SimpleData name=\"" + std::string(name) + "\">";
  const std::size_t at = placemark.find(open);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + open.size();
  const std::size_t to = placemark.find("</SimpleData>", from);
  return to == std::string_view::npos ? std::string_view() : placemark.substr(from, to - from);
}

/// "2011-04-27T18:12:00Z" of the driver's "2011/04/27 18:12:00+00"; empty for any other text.
std::string IsoOf(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const std::string t(text.substr(0, 32));
  if (std::sscanf(t.c_str(), "%4d/%2d/%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6) return {};
  char iso[32];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
  return iso;
}

}  // namespace

std::string PlacemarkTime(std::string_view placemark) {
  const std::string start = IsoOf(Field(placemark, "start_utc"));
  if (!start.empty()) {
    std::string end = IsoOf(Field(placemark, "early_utc"));
    if (end.empty()) end = IsoOf(Field(placemark, "end_utc"));
    return "<TimeSpan><begin>" + start + "</begin>" + (end.empty() ? "" : "<end>" + end + "</end>") + "</TimeSpan>";
  }
  std::string when = IsoOf(Field(placemark, "time_utc"));
  if (when.empty()) when = IsoOf(Field(placemark, "valid_utc"));
  return when.empty() ? std::string() : "<TimeStamp><when>" + when + "</when></TimeStamp>";
}

bool AddKmlTimes(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read to add its times";
    return false;
  }
  const std::filesystem::path written = path.string() + ".times";
  std::ofstream out(written, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot be written to add its times";
    return false;
  }
  std::string pending;  // what is read and not yet written: at most one placemark and a piece
  char buffer[1 << 16];
  auto flushPlacemarks = [&](bool last) {
    std::size_t done = 0;
    while (true) {
      const std::size_t begin = pending.find("<Placemark", done);
      if (begin == std::string::npos) break;
      const std::size_t end = pending.find(kPlacemarkEnd, begin);
      if (end == std::string::npos) break;
      const std::size_t stop = end + kPlacemarkEnd.size();
      const std::string_view placemark = std::string_view(pending).substr(begin, stop - begin);
      const std::string time = PlacemarkTime(placemark);
      out.write(pending.data() + done, static_cast<std::streamsize>(begin - done));
      std::size_t insert = placemark.find("</name>");
      insert = insert == std::string_view::npos ? placemark.find('>') + 1 : insert + 7;
      out.write(placemark.data(), static_cast<std::streamsize>(insert));
      out << time;
      out.write(placemark.data() + insert, static_cast<std::streamsize>(placemark.size() - insert));
      done = stop;
    }
    // Text before a placemark that is not complete yet stays for the next read.
    const std::size_t open = pending.find("<Placemark", done);
    const std::size_t keep = last ? pending.size() : open == std::string::npos ? pending.size() : open;
    out.write(pending.data() + done, static_cast<std::streamsize>(keep - done));
    pending.erase(0, keep);
  };
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    pending.append(buffer, static_cast<std::size_t>(in.gcount()));
    flushPlacemarks(false);
  }
  flushPlacemarks(true);
  const bool readAll = in.eof();
  out.close();
  std::error_code ec;
  if (!readAll || !out) {
    std::filesystem::remove(written, ec);
    error = "cannot be rewritten to add its times";
    return false;
  }
  std::filesystem::rename(written, path, ec);
  if (ec) {
    std::filesystem::remove(written, ec);
    error = "cannot be rewritten to add its times: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace sm::exports::detail
