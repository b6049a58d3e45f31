// SPDX-License-Identifier: MIT
// The installation's outline files as GeoJSON for the page's map.
#include "web/base_layers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/degrees.hpp"
#include "common/numbers.hpp"
#include "map/map_file_reader.hpp"
#include "platform/files.hpp"

namespace sm::web {

namespace fs = std::filesystem;

namespace {

// Points of the outline files are given to a hundredth of a degree (PCMAP.DAT) or a minute
// (CNTYMAP.DAT): four decimals keep every one of them.
void PutPoint(std::string& out, float lat, float lonWest) {
  // GeoJSON puts longitude first, east positive: latitude 35.25 and west longitude 97.5 give
  // [-97.5000,35.2500]. Adding 0.0 keeps a zero longitude from printing as -0.0000.
  char text[48];
  std::snprintf(text, sizeof text, "[%.4f,%.4f]", -static_cast<double>(lonWest) + 0.0, static_cast<double>(lat));
  out += text;
}

// Returns the text with its surrounding quotes, ready to stand as a JSON key or value.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u > 0x7e) {
      out += ' ';  // the map files are ASCII; anything else is not worth a name
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Collects polylines into a FeatureCollection of LineStrings, each with its properties.
class LineCollector {
 public:
  // The collection is opened here and closed only in Finish, so the text in m_out is not valid
  // JSON in between.
  LineCollector() { m_out = "{\"type\":\"FeatureCollection\",\"features\":["; }
  void Point(float lat, float lonWest) {
    if (m_points > 0) m_line += ',';
    PutPoint(m_line, lat, lonWest);
    ++m_points;
  }
  // Ends the polyline; one of a single point is dropped (the map draws it as a dot only).
  void End(const std::string& properties) {
    // The comma depends on the features written, not on the calls made, so a dropped polyline
    // leaves no stray comma. The points are cleared either way, or they would run into the next
    // line.
    if (m_points >= 2) {
      if (m_features++ > 0) m_out += ',';
      m_out += "{\"type\":\"Feature\",\"properties\":" + properties +
               ",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" + m_line + "]}}";
    }
    m_line.clear();
    m_points = 0;
  }
  // Points added since the last End are not in the result; call End first.
  std::string Finish() { return m_out + "]}"; }

 private:
  std::string m_out;
  std::string m_line;
  long m_points = 0;
  long m_features = 0;
};

std::string ReadStates(const fs::path& file, std::string& error) {
  LineCollector lines;
  platform::FilePtr handle = platform::OpenForReading(file.string(), error);
  // The page still gets a valid, empty collection; the reason is in error, filled by the failed
  // opening.
  if (handle == nullptr) return lines.Finish();
  map::ItemReader reader(std::move(handle));
  std::string name;
  std::string item;
  reader.ReadTextItem(name);
  // The name of the next block is read before this test, here and at the foot of the loop, so the
  // end of the file shows up after the last block and not inside a new one.
  while (!reader.AtEnd()) {
    if (!reader.ReadNumberItem(item) || !map::StartsWithNumber(item)) break;
    const float count = map::ItemNumber(item);
    bool complete = true;
    // The count comes from the file as a float. Counting in double avoids converting a huge value
    // to an integer, and a float counter would stop growing at 16777216.
    for (double i = 1; i <= static_cast<double>(count); ++i) {
      std::string lat;
      std::string lon;
      if (!reader.ReadNumberItem(lat) || !reader.ReadNumberItem(lon) || !map::StartsWithNumber(lat) ||
          !map::StartsWithNumber(lon)) {
        complete = false;
        break;
      }
      lines.Point(map::ItemNumber(lat), map::ItemNumber(lon));
    }
    // Comes before the test of complete, so the points read from a block that ends early are still
    // drawn.
    lines.End("{\"name\":" + JsonText(name) + "}");
    if (!complete) {
      error = file.filename().string() + ": line " + std::to_string(reader.Line()) + ": a block ends early";
      break;
    }
    reader.ReadTextItem(name);
  }
  if (reader.Failed()) error = file.filename().string() + ": read error";
  return lines.Finish();
}

// One county line of CNTYMAP.DAT: the five-digit FIPS code and the name in columns 1-57,
// then points of 9 characters (DDMM latitude, DDDMM longitude) up to a latitude of 0.
struct CountyLine {
  std::string fips;
  std::string name;
  std::string_view points;
};

CountyLine SplitCountyLine(std::string_view line) {
  CountyLine county;
  // Without a blank in the head, all of it becomes the code and the name stays empty.
  const std::string_view head = common::TrimBlanks(common::Columns(line, 1, 57));
  const std::size_t blank = head.find(' ');
  county.fips = std::string(head.substr(0, blank));
  if (blank != std::string_view::npos) county.name = common::TitleCase(common::TrimBlanks(head.substr(blank + 1)));
  // A view into the caller's line, while code and name are copies: points must not be kept beyond
  // the callback, because the next getline reuses that string.
  county.points = line.size() > 57 ? line.substr(57) : std::string_view();
  return county;
}

template <class Each>
bool ForEachCountyLine(const fs::path& file, std::string& error, Each each) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.filename().string() + ": cannot be read";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode, so the carriage return of a CR LF line end is still there
    // and would otherwise count as a point column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines with nothing after column 57 hold no points and are skipped, so they add no county
    // name either.
    if (line.size() > 57) each(SplitCountyLine(line));
  }
  return true;
}

std::string ReadCounties(const fs::path& file, std::string& error) {
  LineCollector lines;
  ForEachCountyLine(file, error, [&](const CountyLine& county) {
    // Each group of 9 is cut 4 and 5: "353009730" is 35 degrees 30 minutes north, 97 degrees 30
    // minutes west. Blank filler at the end of a line reads as latitude 0 and stops the loop too.
    for (std::size_t at = 0; at < county.points.size(); at += 9) {
      const std::string_view group = county.points.substr(at, 9);
      const float lat = common::ParseNumber(group.substr(0, 4));
      if (lat == 0.0f) break;
      lines.Point(common::DdmmToDegrees(lat), common::DdmmToDegrees(common::ParseNumber(group.substr(4))));
    }
    // Runs once per file line, so a county in several pieces becomes several features with the
    // same code.
    lines.End("{\"fips\":" + JsonText(county.fips) + ",\"name\":" + JsonText(county.name) + "}");
  });
  return lines.Finish();
}

std::string ReadCountyNames(const fs::path& file, std::string& error) {
  std::string out = "{";
  bool first = true;
  std::string last;
  ForEachCountyLine(file, error, [&](const CountyLine& county) {
    // A county drawn in several pieces is named once.
    if (county.fips.size() != 5 || county.fips == last) return;
    last = county.fips;
    if (!first) out += ',';
    first = false;
    out += JsonText(county.fips) + ":" + JsonText(county.name);
  });
  return out + "}";
}

std::string ReadProjection(const fs::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Lets the two numbers be separated by commas as well as by blanks.
  std::replace(text.begin(), text.end(), ',', ' ');
  std::istringstream numbers(text);
  double refLat = 0;
  double refLon = 0;
  // Reading through the buffer iterators leaves the stream state alone, so !in means here that the
  // file did not open. Both values are replaced below even if the first was read.
  if (!in || !(numbers >> refLat >> refLon)) {
    error = file.filename().string() + ": no reference latitude and longitude";
    // The map's usual ones: the page still shows a map.
    refLat = 60;
    refLon = 105;
  }
  char json[96];
  // The file counts longitude west positive and the page east positive: the fallback gives
  // {"refLat":60,"refLon":-105}.
  std::snprintf(json, sizeof json, "{\"refLat\":%.6g,\"refLon\":%.6g}", refLat, -refLon + 0.0);
  return json;
}

// The file names of the run are compared in upper case, so name must be passed in upper case. The
// first match wins; without one the file is looked for in the installation directory.
fs::path RunFile(const Installation& installation, std::string_view name) {
  for (const auto& [runName, path] : installation.runFiles) {
    if (common::UpperCase(runName) == name) return path;
  }
  return installation.directory / std::string(name);
}

}  // namespace

// The paths are settled once, here; a run file chosen later is not seen by this object.
BaseLayers::BaseLayers(const Installation& installation)
    : m_pcMap(RunFile(installation, "PCMAP.DAT")),
      m_countyMap(RunFile(installation, "CNTYMAP.DAT")),
      m_parameters(RunFile(installation, "PCCARTO.DAT")) {}

// Each layer is read on first request and then kept. A failed read is kept as well, with its
// error, so a file put right later is not read again by this object. The caller must hold m_mutex.
const BaseLayers::Cached& BaseLayers::Read(Cached& cache, std::string (*reader)(const fs::path&, std::string&),
                                           const fs::path& file) {
  if (!cache.read) {
    cache.json = reader(file, cache.error);
    cache.read = true;
  }
  return cache;
}

std::optional<std::string> BaseLayers::Layer(std::string_view name, std::string& error) {
  // Held while a file is being read, so two requests cannot fill the same cache at once; a request
  // for another layer waits as well. The JSON and the error are copied out before the lock is
  // released.
  const std::lock_guard<std::mutex> lock(m_mutex);
  const Cached* cached = nullptr;
  if (name == "states") cached = &Read(m_states, ReadStates, m_pcMap);
  else if (name == "counties") cached = &Read(m_counties, ReadCounties, m_countyMap);
  else if (name == "county-names") cached = &Read(m_countyNames, ReadCountyNames, m_countyMap);
  else if (name == "projection") cached = &Read(m_projection, ReadProjection, m_parameters);
  // An unknown name gives nullopt and leaves error as it was. A known layer always returns JSON,
  // and error then tells whether its file had a problem.
  if (cached == nullptr) return std::nullopt;
  error = cached->error;
  return cached->json;
}

}  // namespace sm::web
