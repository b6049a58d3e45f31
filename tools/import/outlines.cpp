// SPDX-License-Identifier: MIT
// Outline data (TopoJSON or GeoJSON) into the base-map files: PCMAP.DAT, STANDARD.MAP,
// CNTYMAP.DAT and the high-resolution section files.
#include "import/outlines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/numbers.hpp"

namespace sm::importer {

namespace {

using nlohmann::json;

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// A position off the earth (or no number) is refused where it is read: it would otherwise be
// densified into as many points as it is degrees away, or overflow the packed fields.
OutlinePoint FromLonLat(double lon, double lat) {
  if (!(lon >= -360.0 && lon <= 360.0 && lat >= -90.0 && lat <= 90.0)) {
    throw std::domain_error("a position off the earth (longitude " + std::to_string(lon) + ", latitude " +
                            std::to_string(lat) + ")");
  }
  double west = -lon;
  if (west < -90.0) west += 360.0;  // the far Aleutians, east of 180, continue westward
  return {lat, west};
}

// Names as the files hold them: upper-case ASCII, no commas (PCMAP.DAT ends items at one).
std::string AsciiName(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(c == ',' ? ' ' : static_cast<char>(c));
      continue;
    }
    // Two-byte sequences of the Latin-1 letters keep their base letter.
    if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      ++i;
      static const char kBase[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
      if (code >= 0xC0 && code <= 0xFF) out.push_back(kBase[code - 0xC0]);
      continue;
    }
    while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
    out.push_back('?');
  }
  return common::UpperCase(out);
}

std::string NameOf(const json& properties) {
  if (!properties.is_object()) return {};
  for (const char* key : {"name", "NAME", "Name"}) {
    if (properties.contains(key) && properties[key].is_string()) return AsciiName(properties[key].get<std::string>());
  }
  return {};
}

std::string IdOf(const json& g) {
  if (!g.contains("id")) return {};
  if (g["id"].is_string()) return g["id"].get<std::string>();
  if (g["id"].is_number_integer()) return std::to_string(g["id"].get<long>());
  return {};
}

void Require(bool ok, const std::string& path, const std::string& what) {
  if (!ok) throw ImportError(path + ": " + what);
}

class TopologyReader {
 public:
  TopologyReader(const json& topology, const std::string& path) : m_path(path) {
    Require(topology.contains("arcs") && topology["arcs"].is_array(), path, "a TopoJSON topology without arcs");
    double sx = 1;
    double sy = 1;
    double tx = 0;
    double ty = 0;
    bool quantised = false;
    if (topology.contains("transform")) {
      const json& t = topology["transform"];
      Require(t.contains("scale") && t.contains("translate") && t["scale"].size() == 2 && t["translate"].size() == 2, path,
              "a transform without scale and translate");
      sx = t["scale"][0].get<double>();
      sy = t["scale"][1].get<double>();
      tx = t["translate"][0].get<double>();
      ty = t["translate"][1].get<double>();
      quantised = true;
    }
    for (const json& arc : topology["arcs"]) {
      Require(arc.is_array(), path, "an arc that is not a list of positions");
      std::vector<OutlinePoint> points;
      double x = 0;
      double y = 0;
      for (const json& p : arc) {
        Require(p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number(), path, "an arc position that is not [x, y]");
        if (quantised) {
          x += p[0].get<double>();
          y += p[1].get<double>();
          points.push_back(FromLonLat(x * sx + tx, y * sy + ty));
        } else {
          points.push_back(FromLonLat(p[0].get<double>(), p[1].get<double>()));
        }
      }
      m_arcs.push_back(std::move(points));
    }
  }

  [[nodiscard]] std::size_t ArcCount() const { return m_arcs.size(); }

  // Calls visit(ringArcIndexes) for every ring or line of a geometry.
  template <typename Visit>
  void ForEachRing(const json& g, Visit&& visit) const {
    if (!g.is_object() || !g.contains("type")) return;
    const std::string type = g["type"].get<std::string>();
    if (type == "GeometryCollection") {
      for (const json& child : g.value("geometries", json::array())) ForEachRing(child, visit);
      return;
    }
    if (!g.contains("arcs")) return;
    const json& arcs = g["arcs"];
    if (type == "LineString") {
      visit(arcs);
    } else if (type == "Polygon" || type == "MultiLineString") {
      for (const json& ring : arcs) visit(ring);
    } else if (type == "MultiPolygon") {
      for (const json& polygon : arcs) {
        for (const json& ring : polygon) visit(ring);
      }
    }
  }

  [[nodiscard]] std::size_t IndexOf(const json& ref) const {
    Require(ref.is_number_integer(), m_path, "an arc reference that is not a whole number");
    const long i = ref.get<long>();
    const std::size_t index = static_cast<std::size_t>(i >= 0 ? i : ~i);
    Require(index < m_arcs.size(), m_path, "an arc reference beyond the arcs");
    return index;
  }

  // The points of a ring: its arcs joined, a reversed arc for a negative (one's complement) index.
  [[nodiscard]] std::vector<OutlinePoint> RingPoints(const json& ring) const {
    std::vector<OutlinePoint> points;
    for (const json& ref : ring) {
      const std::size_t index = IndexOf(ref);
      std::vector<OutlinePoint> arc = m_arcs[index];
      if (ref.get<long>() < 0) std::reverse(arc.begin(), arc.end());
      points.insert(points.end(), arc.begin() + (points.empty() || arc.empty() ? 0 : 1), arc.end());
    }
    return points;
  }

  [[nodiscard]] const std::vector<OutlinePoint>& Arc(std::size_t i) const { return m_arcs[i]; }

 private:
  std::string m_path;
  std::vector<std::vector<OutlinePoint>> m_arcs;
};

void GeoJsonRings(const json& geometry, std::vector<std::vector<OutlinePoint>>& out) {
  if (!geometry.is_object() || !geometry.contains("type")) return;
  const std::string type = geometry["type"].get<std::string>();
  if (type == "GeometryCollection") {
    for (const json& g : geometry.value("geometries", json::array())) GeoJsonRings(g, out);
    return;
  }
  if (!geometry.contains("coordinates")) return;
  auto line = [&](const json& coordinates) {
    std::vector<OutlinePoint> points;
    for (const json& p : coordinates) {
      if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) {
        points.push_back(FromLonLat(p[0].get<double>(), p[1].get<double>()));
      }
    }
    if (!points.empty()) out.push_back(std::move(points));
  };
  const json& c = geometry["coordinates"];
  if (type == "LineString") {
    line(c);
  } else if (type == "Polygon" || type == "MultiLineString") {
    for (const json& ring : c) line(ring);
  } else if (type == "MultiPolygon") {
    for (const json& polygon : c) {
      for (const json& ring : polygon) line(ring);
    }
  }
}

double PerpendicularDistance(const OutlinePoint& p, const OutlinePoint& a, const OutlinePoint& b) {
  const double k = std::cos((a.lat + b.lat) * 0.5 * kDegreesToRadians);
  const double ax = a.lonWest * k;
  const double bx = b.lonWest * k;
  const double px = p.lonWest * k;
  const double dx = bx - ax;
  const double dy = b.lat - a.lat;
  const double length2 = dx * dx + dy * dy;
  if (length2 <= 0) return std::hypot(px - ax, p.lat - a.lat);
  const double t = std::clamp(((px - ax) * dx + (p.lat - a.lat) * dy) / length2, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), p.lat - (a.lat + t * dy));
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (n.empty()) continue;
    if (!out.empty()) out += '/';
    out += n;
  }
  return out.empty() ? std::string("BORDER") : out;
}

// DDMMSS (or DDDMMSS) of decimal degrees, seconds rounded.
long PackSeconds(double degrees) {
  long seconds = std::lround(std::fabs(degrees) * 3600.0);
  const long d = seconds / 3600;
  seconds -= d * 3600;
  const long m = seconds / 60;
  const long s = seconds - m * 60;
  return d * 10000 + m * 100 + s;
}

}  // namespace

Outlines ReadOutlines(const std::string& path, const std::string& objectName, const std::string& stateObject) {
  // The county outlines of the nation are a few megabytes; the parsed document is about ten
  // times its text.
  constexpr std::size_t kLargestOutlineFile = std::size_t{64} << 20;
  const std::string bytes = ReadWholeFile(path, kLargestOutlineFile);
  json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::exception& e) {
    throw ImportError(path + ": not JSON: " + e.what());
  }
  Outlines out;
  try {
    Require(doc.is_object() && doc.contains("type"), path, "neither a TopoJSON topology nor a GeoJSON object");
    const std::string type = doc["type"].get<std::string>();
    if (type == "Topology") {
      const TopologyReader topology(doc, path);
      Require(doc.contains("objects") && doc["objects"].is_object() && !doc["objects"].empty(), path, "a topology without objects");
      // A topology without the object asked for (nation-10m.json has only "nation") gives its first.
      const std::string object = doc["objects"].contains(objectName) ? objectName : doc["objects"].begin().key();
      std::vector<std::set<std::string>> arcNames(topology.ArcCount());
      std::vector<bool> used(topology.ArcCount(), false);
      std::vector<bool> state(topology.ArcCount(), false);
      const json& areas = doc["objects"][object];
      const json collection = areas.value("type", "") == "GeometryCollection" ? areas.value("geometries", json::array()) : json::array({areas});
      for (const json& g : collection) {
        const std::string name = NameOf(g.value("properties", json::object()));
        const std::string id = IdOf(g);
        topology.ForEachRing(g, [&](const json& ring) {
          for (const json& ref : ring) {
            const std::size_t i = topology.IndexOf(ref);
            used[i] = true;
            if (!name.empty()) arcNames[i].insert(name);
          }
          OutlineLine line;
          line.points = topology.RingPoints(ring);
          line.names = {name};
          line.id = id;
          if (!line.points.empty()) out.rings.push_back(std::move(line));
        });
      }
      if (!stateObject.empty() && doc["objects"].contains(stateObject)) {
        for (const json& g : doc["objects"][stateObject].value("geometries", json::array())) {
          topology.ForEachRing(g, [&](const json& ring) {
            for (const json& ref : ring) state[topology.IndexOf(ref)] = true;
          });
        }
      }
      for (std::size_t i = 0; i < topology.ArcCount(); ++i) {
        if (!used[i] || topology.Arc(i).empty()) continue;
        OutlineLine line;
        line.points = topology.Arc(i);
        line.names.assign(arcNames[i].begin(), arcNames[i].end());
        line.stateBorder = state[i];
        out.borders.push_back(std::move(line));
      }
    } else {
      std::vector<json> features;
      if (type == "FeatureCollection") {
        for (const json& f : doc.value("features", json::array())) features.push_back(f);
      } else if (type == "Feature") {
        features.push_back(doc);
      } else {
        features.push_back(json{{"type", "Feature"}, {"geometry", doc}});
      }
      for (const json& f : features) {
        std::vector<std::vector<OutlinePoint>> rings;
        GeoJsonRings(f.value("geometry", json::object()), rings);
        const std::string name = NameOf(f.value("properties", json::object()));
        const std::string id = IdOf(f);
        for (auto& ring : rings) {
          OutlineLine line;
          line.points = std::move(ring);
          line.names = {name};
          line.id = id;
          out.rings.push_back(line);
          out.borders.push_back(std::move(line));
        }
      }
    }
  } catch (const json::exception& e) {
    throw ImportError(path + ": unexpected content: " + e.what());
  } catch (const std::domain_error& e) {
    throw ImportError(path + ": " + e.what());
  }
  return out;
}

std::vector<OutlinePoint> Simplify(const std::vector<OutlinePoint>& points, double tolerance) {
  if (points.size() <= 2 || tolerance <= 0) return points;
  std::vector<bool> keep(points.size(), false);
  keep.front() = true;
  keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, points.size() - 1}};
  while (!stack.empty()) {
    const auto [first, last] = stack.back();
    stack.pop_back();
    double worst = -1;
    std::size_t at = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = PerpendicularDistance(points[i], points[first], points[last]);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    // A closed ring has first == last in position: keep its farthest point at least.
    if (at != first && (worst > tolerance || (first == 0 && last == points.size() - 1))) {
      keep[at] = true;
      stack.emplace_back(first, at);
      stack.emplace_back(at, last);
    }
  }
  std::vector<OutlinePoint> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

std::vector<OutlinePoint> Densify(const std::vector<OutlinePoint>& points, double maxStepDegrees) {
  if (points.size() < 2 || !(maxStepDegrees > 0)) return points;
  std::vector<OutlinePoint> out;
  out.reserve(points.size());
  out.push_back(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const OutlinePoint& a = points[i - 1];
    const OutlinePoint& b = points[i];
    const double span = std::max(std::fabs(b.lat - a.lat), std::fabs(b.lonWest - a.lonWest));
    // Steps of equal length, none longer than the limit (a tolerance keeps an edge of just
    // the limit from being cut in two by rounding).
    const auto steps = static_cast<long>(std::ceil(span / maxStepDegrees - 1e-9));
    for (long k = 1; k < steps; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(steps);
      out.push_back({a.lat + (b.lat - a.lat) * t, a.lonWest + (b.lonWest - a.lonWest) * t});
    }
    out.push_back(b);
  }
  return out;
}

std::string PcMapText(const std::vector<OutlineLine>& lines, double tolerance) {
  std::string text;
  for (const OutlineLine& line : lines) {
    const std::vector<OutlinePoint> points = Densify(Simplify(line.points, tolerance), kDensifyStepDegrees);
    text += JoinedNames(line.names) + "\r\n" + std::to_string(points.size()) + "\r\n";
    for (const OutlinePoint& p : points) text += Fixed(p.lat, 2) + "," + Fixed(p.lonWest, 2) + "\r\n";
  }
  return text;
}

std::string StandardMapText(const std::vector<OutlineLine>& lines) {
  std::string text = "0,0\r\n";  // the first pair is not read as a point
  for (const OutlineLine& line : lines) {
    text += "0,0\r\n";
    long lastLat = -1;
    long lastLon = -1;
    for (const OutlinePoint& p : Densify(line.points, kDensifyStepDegrees)) {
      const long lat = std::lround(p.lat * 100.0);
      const long lon = std::lround(p.lonWest * 100.0);
      if (lat == lastLat && lon == lastLon) continue;
      if (lat <= 0) continue;  // a pair of latitude 0 or less would read as a break
      text += std::to_string(lat) + "," + std::to_string(lon) + "\r\n";
      lastLat = lat;
      lastLon = lon;
    }
  }
  return text;
}

std::string CountyMapText(const std::vector<OutlineLine>& rings) {
  std::string text;
  for (const OutlineLine& ring : rings) {
    std::string line = Fitted(ring.id, 5) + " " + Fitted(JoinedNames(ring.names), 51);
    int lastLat = -1;
    int lastLon = -1;
    for (const OutlinePoint& p : Densify(ring.points, kDensifyStepDegrees)) {
      const int lat = DegreesToDdmm(p.lat);
      const int lon = DegreesToDdmm(p.lonWest);
      if (lat <= 0 || lat > 9999 || lon < 0 || lon > 99999) continue;
      if (lat == lastLat && lon == lastLon) continue;
      line += Padded(lat, 4) + Padded(lon, 5);
      lastLat = lat;
      lastLon = lon;
    }
    text += line + "\r\n";
  }
  return text;
}

int SectionOf(double lat, double lonWest) noexcept {
  int column = 4;
  if (lonWest >= 113) {
    column = 0;
  } else if (lonWest >= 101) {
    column = 1;
  } else if (lonWest >= 89) {
    column = 2;
  } else if (lonWest >= 77) {
    column = 3;
  }
  int row = 2;
  if (lat >= 41) {
    row = 0;
  } else if (lat >= 33) {
    row = 1;
  }
  return row * 5 + column + 1;
}

std::vector<std::string> SectionFiles(const std::vector<OutlineLine>& lines, int borderType, int otherType) {
  std::vector<std::string> files(kSectionCount);
  for (const OutlineLine& line : lines) {
    if (line.points.empty()) continue;
    std::vector<std::pair<long, long>> packed;
    for (const OutlinePoint& p : Densify(line.points, kDensifyStepDegrees)) {
      const std::pair<long, long> q{PackSeconds(p.lat), PackSeconds(p.lonWest)};
      if (q.first > 9999999 || q.second > 99999999) continue;
      if (packed.empty() || packed.back() != q) packed.push_back(q);
    }
    if (packed.empty()) continue;
    const OutlinePoint& middle = line.points[line.points.size() / 2];
    std::string& file = files[static_cast<std::size_t>(SectionOf(middle.lat, middle.lonWest) - 1)];
    const int type = line.stateBorder ? borderType : otherType;
    // Header: columns 8-9 type, 10-15 count; columns 16-18 blank; CR LF make 20 bytes.
    file += std::string(7, ' ') + RightAligned(type, 2) + RightAligned(static_cast<long>(packed.size()), 6) + "   \r\n";
    for (const auto& [lat, lon] : packed) file += RightAligned(lat, 7) + RightAligned(lon, 8) + "   \r\n";
  }
  return files;
}

}  // namespace sm::importer
