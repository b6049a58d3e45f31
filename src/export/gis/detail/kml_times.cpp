// SPDX-License-Identifier: MIT
// Time elements and styles for the placemarks of a KML export.
#include "export/gis/detail/kml_times.hpp"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace sm::exports::detail {

namespace {

// Rewrites a finished KML file so that its placemarks carry time elements and colours taken from
// their own data fields. The file is read in pieces into a buffer, and each complete placemark
// found there is copied out with a time, an icon colour and an area fill added where its fields
// give them. The helpers work on the plain text of one placemark and return an empty string when
// there is nothing to add. The result goes to a second file that replaces the first only at the
// end, so the driver must have closed its file before.
constexpr std::string_view kPlacemarkEnd = "</Placemark>";
/// What the driver writes for every area: an outline only.
constexpr std::string_view kUnfilled = "<PolyStyle><fill>0</fill></PolyStyle>";

/// The text of a SimpleData field of a placemark; empty when it has none.
std::string_view Field(std::string_view placemark, std::string_view name) {
  // The name is matched with its closing quote, so a longer field name that starts the same does
  // not match. The result is a view into the placemark and lives no longer than that.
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
  // sscanf needs a terminated string, which a view does not promise; the cut at 32 characters
  // bounds the copy.
  const std::string t(text.substr(0, 32));
  // All six numbers must be read, so a date without a time gives nothing. The offset behind the
  // seconds is not looked at: the text is taken as UTC.
  if (std::sscanf(t.c_str(), "%4d/%2d/%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6) return {};
  char iso[32];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
  return iso;
}

/// KML's aabbggrr of the colour ("#rrggbb" or "#rrggbbaa") that follows key within the first
/// tool of a style string ("BRUSH(fc:#F6F67F80)"); empty when the style has no such colour.
std::string ToolColour(std::string_view style, std::string_view tool, std::string_view key) {
  const std::size_t at = style.find(tool);
  if (at == std::string_view::npos) return {};
  // The search ends at the tool's closing bracket, so a colour of a later tool is not picked up.
  // Without a bracket it runs to the end of the style.
  const std::string_view inside = style.substr(at, style.find(')', at) - at);
  const std::size_t from = inside.find(key);
  if (from == std::string_view::npos) return {};
  const std::string_view colour = inside.substr(from + key.size());
  std::size_t digits = 0;
  while (digits < colour.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(colour[digits])) != 0) ++digits;
  if (digits != 6 && digits != 8) return {};
  // Six digits carry no alpha and count as opaque. "F6F67F80" has red F6, green F6, blue 7F and
  // alpha 80, which turned round gives "807FF6F6".
  const std::string_view alpha = digits == 8 ? colour.substr(6, 2) : std::string_view("FF");
  return std::string(alpha) + std::string(colour.substr(4, 2)) + std::string(colour.substr(2, 2)) +
         std::string(colour.substr(0, 2));
}

}  // namespace

// A start_utc decides for a span, which ends at early_utc or else at end_utc and stays open when
// neither can be read. Without it, time_utc or else valid_utc is a moment, or the begin of a span
// when there is an expire_utc too.
std::string PlacemarkTime(std::string_view placemark) {
  const std::string start = IsoOf(Field(placemark, "start_utc"));
  if (!start.empty()) {
    std::string end = IsoOf(Field(placemark, "early_utc"));
    if (end.empty()) end = IsoOf(Field(placemark, "end_utc"));
    return "<TimeSpan><begin>" + start + "</begin>" + (end.empty() ? "" : "<end>" + end + "</end>") + "</TimeSpan>";
  }
  std::string when = IsoOf(Field(placemark, "time_utc"));
  if (when.empty()) when = IsoOf(Field(placemark, "valid_utc"));
  if (const std::string expire = IsoOf(Field(placemark, "expire_utc")); !when.empty() && !expire.empty()) {
    return "<TimeSpan><begin>" + when + "</begin><end>" + expire + "</end></TimeSpan>";
  }
  return when.empty() ? std::string() : "<TimeStamp><when>" + when + "</when></TimeStamp>";
}

std::string PlacemarkFill(std::string_view placemark) {
  const std::string colour = ToolColour(Field(placemark, "OGR_STYLE"), "BRUSH(", "fc:#");
  return colour.empty() ? std::string() : "<PolyStyle><color>" + colour + "</color></PolyStyle>";
}

// A placemark that already has a style keeps it and gets no second one.
std::string PlacemarkIcon(std::string_view placemark) {
  if (placemark.find("<Style>") != std::string_view::npos) return {};
  const std::string colour = ToolColour(Field(placemark, "OGR_STYLE"), "SYMBOL(", "c:#");
  return colour.empty() ? std::string() : "<Style><IconStyle><color>" + colour + "</color></IconStyle></Style>";
}

bool AddKmlTimesAndStyles(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read to add its times";
    return false;
  }
  // Beside the original, so that the rename at the end stays within one directory.
  const std::filesystem::path written = path.string() + ".times";
  std::ofstream out(written, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot be written to add its times";
    return false;
  }
  std::string pending;  // what is read and not yet written: at most one placemark and a piece
  char buffer[1 << 16];
  // Writes out the complete placemarks in pending; done marks how far pending has been written.
  auto flushPlacemarks = [&](bool last) {
    std::size_t done = 0;
    while (true) {
      const std::size_t begin = pending.find("<Placemark", done);
      if (begin == std::string::npos) break;
      const std::size_t end = pending.find(kPlacemarkEnd, begin);
      // The end has not been read yet, so this placemark waits for the next piece.
      if (end == std::string::npos) break;
      const std::size_t stop = end + kPlacemarkEnd.size();
      const std::string_view placemark = std::string_view(pending).substr(begin, stop - begin);
      const std::string time = PlacemarkTime(placemark);
      out.write(pending.data() + done, static_cast<std::streamsize>(begin - done));
      std::size_t insert = placemark.find("</name>");
      // Right behind the name (7 is the length of its closing tag), since KML's schema puts the
      // time after the name and before the style. Without a name, behind the opening tag.
      insert = insert == std::string_view::npos ? placemark.find('>') + 1 : insert + 7;
      out.write(placemark.data(), static_cast<std::streamsize>(insert));
      out << time << PlacemarkIcon(placemark);
      std::string_view rest = placemark.substr(insert);
      const std::string fill = PlacemarkFill(placemark);
      // The driver's element is replaced only when there is a colour to put in its place;
      // otherwise the area stays an outline.
      const std::size_t unfilled = fill.empty() ? std::string_view::npos : rest.find(kUnfilled);
      if (unfilled != std::string_view::npos) {
        out.write(rest.data(), static_cast<std::streamsize>(unfilled));
        out << fill;
        rest.remove_prefix(unfilled + kUnfilled.size());
      }
      out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
      done = stop;
    }
    // Text before a placemark that is not complete yet stays for the next read.
    const std::size_t open = pending.find("<Placemark", done);
    const std::size_t keep = last ? pending.size() : open == std::string::npos ? pending.size() : open;
    out.write(pending.data() + done, static_cast<std::streamsize>(keep - done));
    pending.erase(0, keep);
  };
  // The last read usually comes up short and fails, yet still delivers bytes, so the count is
  // asked too.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    pending.append(buffer, static_cast<std::size_t>(in.gcount()));
    flushPlacemarks(false);
  }
  flushPlacemarks(true);
  // The loop also ends on a read error; only the end of the file means that everything was copied.
  const bool readAll = in.eof();
  // Closing flushes what is buffered, so a full disk may show only here. The stream is therefore
  // tested after it, before the original is replaced.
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
