// SPDX-License-Identifier: MIT
// Outline data (TopoJSON or GeoJSON) read into outlines, for the base-map files.
#include "import/outlines.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/numbers.hpp"
#include "platform/files.hpp"

namespace sm::importer {

namespace {

using nlohmann::json;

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

// Names as the files hold them: upper-case printable ASCII, no commas (PCMAP.DAT ends items
// at one); a character that has none is '?'.
std::string AsciiName(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      // A control character would end or break a line of the files: it is no letter of a name.
      out.push_back(c == ',' ? ' ' : c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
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

// A member of an object, or the fallback when it has none, without the copy value() makes;
// what is not an object is refused as value() refuses it.
const json& MemberOr(const json& j, const char* key, const json& fallback) {
  if (!j.is_object()) (void)j.value(key, json());
  const auto it = j.find(key);
  return it == j.end() ? fallback : *it;
}
const json kNoObject = json::object();
const json kNoList = json::array();

// Empties a parsed value from its leaves up and lets it go. A parsed value's own destructor
// first takes memory for a list of its children, which is not there when memory has run out.
void Dismantle(json& j) noexcept {
  if (j.is_array()) {
    json::array_t& list = j.get_ref<json::array_t&>();
    while (!list.empty()) {
      Dismantle(list.back());
      list.pop_back();
    }
  } else if (j.is_object()) {
    json::object_t& members = j.get_ref<json::object_t&>();
    while (!members.empty()) {
      Dismantle(members.begin()->second);
      members.erase(members.begin());
    }
  }
  j = nullptr;
}

void Require(bool ok, const std::string& path, const std::string& what) {
  if (!ok) throw ImportError(path + ": " + what);
}

// The arcs of a topology as the file gives them, before its transform (which may come after
// them) is known: each position its first two numbers.
using RawArc = std::vector<std::pair<double, double>>;

// The arcs of a topology as points, decoded with the topology's transform.
class TopologyReader {
 public:
  TopologyReader(const json& topology, std::vector<RawArc>& arcs, const std::string& path) : m_path(path) {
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
    m_arcs.reserve(arcs.size());
    for (RawArc& arc : arcs) {
      std::vector<OutlinePoint> points;
      points.reserve(arc.size());
      double x = 0;
      double y = 0;
      for (const auto& [px, py] : arc) {
        if (quantised) {
          x += px;
          y += py;
          points.push_back(FromLonLat(x * sx + tx, y * sy + ty));
        } else {
          points.push_back(FromLonLat(px, py));
        }
      }
      RawArc().swap(arc);  // each arc's raw positions go as its points come
      m_arcs.push_back(std::move(points));
    }
  }

  [[nodiscard]] std::size_t ArcCount() const { return m_arcs.size(); }

  [[nodiscard]] std::size_t IndexOf(long ref) const {
    const std::size_t index = static_cast<std::size_t>(ref >= 0 ? ref : ~ref);
    Require(index < m_arcs.size(), m_path, "an arc reference beyond the arcs");
    return index;
  }

  // The points of a ring: its arcs joined, a reversed arc for a negative (one's complement) index.
  [[nodiscard]] std::vector<OutlinePoint> RingPoints(const std::vector<long>& ring) const {
    std::vector<OutlinePoint> points;
    for (const long ref : ring) {
      const std::size_t index = IndexOf(ref);
      std::vector<OutlinePoint> arc = m_arcs[index];
      if (ref < 0) std::reverse(arc.begin(), arc.end());
      points.insert(points.end(), arc.begin() + (points.empty() || arc.empty() ? 0 : 1), arc.end());
    }
    return points;
  }

  [[nodiscard]] const std::vector<OutlinePoint>& Arc(std::size_t i) const { return m_arcs[i]; }

 private:
  std::string m_path;
  std::vector<std::vector<OutlinePoint>> m_arcs;
};

// The first two numbers of each position of one arc of a topology.
RawArc ArcPositions(const json& arc, const std::string& path) {
  Require(arc.is_array(), path, "an arc that is not a list of positions");
  RawArc positions;
  positions.reserve(arc.size());
  for (const json& p : arc) {
    Require(p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number(), path, "an arc position that is not [x, y]");
    positions.emplace_back(p[0].get<double>(), p[1].get<double>());
  }
  return positions;
}

// One geometry of a topology's object, reduced to what the outlines take of it: its name,
// its identifier and the arc references of each of its rings or lines. A fault is kept to be
// raised where the geometry is used, after the rings read before it.
struct TopologyGeometry {
  std::string name;
  std::string id;
  std::exception_ptr nameFault;
  std::vector<std::vector<long>> rings;
  std::exception_ptr ringsFault;
};

// Calls visit(ring) for every ring or line of a geometry.
template <typename Visit>
void ForEachRing(const json& g, Visit&& visit) {
  if (!g.is_object() || !g.contains("type")) return;
  const std::string type = g["type"].get<std::string>();
  if (type == "GeometryCollection") {
    for (const json& child : MemberOr(g, "geometries", kNoList)) ForEachRing(child, visit);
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

// A fault of the content, kept to be raised later; running out of memory is never kept.
template <typename Step>
void KeepFault(std::exception_ptr& fault, Step&& step) {
  try {
    step();
  } catch (const json::exception&) {
    fault = std::current_exception();
  } catch (const std::domain_error&) {
    fault = std::current_exception();
  } catch (const ImportError&) {
    fault = std::current_exception();
  }
}

TopologyGeometry ReduceGeometry(const json& g, const std::string& path) {
  TopologyGeometry out;
  KeepFault(out.nameFault, [&] {
    out.name = NameOf(MemberOr(g, "properties", kNoObject));
    out.id = IdOf(g);
  });
  KeepFault(out.ringsFault, [&] {
    ForEachRing(g, [&](const json& ring) {
      std::vector<long> refs;
      for (const json& ref : ring) {
        if (!ref.is_number_integer()) {
          out.rings.push_back(std::move(refs));
          Require(false, path, "an arc reference that is not a whole number");
        }
        refs.push_back(ref.get<long>());
      }
      out.rings.push_back(std::move(refs));
    });
  });
  return out;
}

void GeoJsonRings(const json& geometry, std::vector<std::vector<OutlinePoint>>& out) {
  if (!geometry.is_object() || !geometry.contains("type")) return;
  const std::string type = geometry["type"].get<std::string>();
  if (type == "GeometryCollection") {
    for (const json& g : MemberOr(geometry, "geometries", kNoList)) GeoJsonRings(g, out);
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

// The lines of one GeoJSON feature, each both a ring and a border.
void AddGeometryLines(const json& geometry, const std::string& name, const std::string& id, std::vector<OutlineLine>& lines) {
  std::vector<std::vector<OutlinePoint>> rings;
  GeoJsonRings(geometry, rings);
  for (auto& ring : rings) {
    OutlineLine line;
    line.points = std::move(ring);
    line.names = {name};
    line.id = id;
    lines.push_back(std::move(line));
  }
}

void AddFeatureLines(const json& f, std::vector<OutlineLine>& lines) {
  const json& geometry = MemberOr(f, "geometry", kNoObject);
  AddGeometryLines(geometry, NameOf(MemberOr(f, "properties", kNoObject)), IdOf(f), lines);
}

// Reads the bytes of a file for the JSON parser, at most a given number of them.
class LimitedFileBytes {
 public:
  LimitedFileBytes(std::FILE* file, const std::string& path, std::size_t largest) : m_file(file), m_path(path), m_largest(largest) {}

  [[nodiscard]] bool AtEnd() {
    if (m_at < m_size) return false;
    m_size = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    m_at = 0;
    if (m_size == 0) {
      if (std::ferror(m_file) != 0) throw ImportError(m_path + ": read error");
      return true;
    }
    if (m_size > m_largest - m_total) {
      throw ImportError(m_path + ": is longer than " + std::to_string(m_largest) + " bytes, more than any file of its kind; not read");
    }
    m_total += m_size;
    return false;
  }
  [[nodiscard]] char Current() const { return m_buffer[m_at]; }
  void Next() { ++m_at; }

 private:
  std::FILE* m_file;
  const std::string& m_path;
  std::size_t m_largest;
  std::size_t m_total = 0;
  std::array<char, std::size_t{1} << 16> m_buffer{};
  std::size_t m_size = 0;
  std::size_t m_at = 0;
};

// An input iterator over LimitedFileBytes; the default one is the end.
class FileByteIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  FileByteIterator() = default;
  explicit FileByteIterator(LimitedFileBytes& bytes) : m_bytes(&bytes) {}
  char operator*() const { return m_bytes->Current(); }
  FileByteIterator& operator++() {
    m_bytes->Next();
    return *this;
  }
  bool operator==(const FileByteIterator& other) const { return AtEnd() == other.AtEnd(); }
  bool operator!=(const FileByteIterator& other) const { return !(*this == other); }

 private:
  [[nodiscard]] bool AtEnd() const { return m_bytes == nullptr || m_bytes->AtEnd(); }
  LimitedFileBytes* m_bytes = nullptr;
};

// What an outline file holds, read in one pass without its whole parse tree: the arcs of a
// topology, its objects' geometries and the features of a feature collection are each built
// alone and reduced as they end (to positions, arc references, lines), and only the rest of
// the document (type, transform, the objects' own members) is kept as parsed.
class OutlineDocument {
 public:
  explicit OutlineDocument(const std::string& path) : m_path(path) {}
  OutlineDocument(const OutlineDocument&) = delete;
  OutlineDocument& operator=(const OutlineDocument&) = delete;
  ~OutlineDocument() {
    Dismantle(rest);
    Dismantle(m_element);
  }

  json rest;                                  ///< the document without the lists below (left empty in it)
  bool arcsRead = false;                      ///< "arcs" was a list, read into arcs
  std::vector<RawArc> arcs;
  std::exception_ptr arcsFault;
  bool featuresRead = false;                  ///< "features" was a list, read into features
  std::vector<OutlineLine> features;
  std::exception_ptr featuresFault;
  /// The geometries of each object whose "geometries" was a list.
  std::map<std::string, std::vector<TopologyGeometry>> objectGeometries;

  /// Lets go of everything read.
  void Release() {
    Dismantle(rest);
    Dismantle(m_element);
    std::vector<RawArc>().swap(arcs);
    std::vector<OutlineLine>().swap(features);
    objectGeometries.clear();
    std::vector<Frame>().swap(m_frames);
  }

  // The parser's events.
  bool null() { return Value(json(nullptr)); }
  bool boolean(bool v) { return Value(json(v)); }
  bool number_integer(json::number_integer_t v) { return Value(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return Value(json(v)); }
  bool number_float(json::number_float_t v, const std::string& /*text*/) { return Value(json(v)); }
  bool string(std::string& v) { return Value(json(std::move(v))); }
  bool binary(json::binary_t& v) { return Value(json(json::binary_t(std::move(v)))); }
  bool start_object(std::size_t /*elements*/) { return Start(json::object()); }
  bool start_array(std::size_t /*elements*/) { return Start(json::array()); }
  bool end_object() { return End(); }
  bool end_array() { return End(); }
  bool key(std::string& name) {
    Frame& top = m_frames.back();
    top.key = name;
    // A repeated member replaces the earlier one, as in a parsed document.
    if (top.role == Role::Root) {
      if (name == "arcs") {
        arcsRead = false;
        arcs.clear();
        arcsFault = nullptr;
      } else if (name == "features") {
        featuresRead = false;
        features.clear();
        featuresFault = nullptr;
      } else if (name == "objects") {
        objectGeometries.clear();
      }
    } else if (top.role == Role::Objects) {
      objectGeometries.erase(name);
    } else if (top.role == Role::Object && name == "geometries") {
      objectGeometries.erase(top.object);
    }
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& e) {
    parseFault = e.what();
    return false;
  }

  std::string parseFault;

 private:
  enum class Role { Plain, Root, ArcList, FeatureList, Objects, Object, GeometryList, Element };
  struct Frame {
    Role role;
    json* node;          ///< the value being built, null for a list whose elements go one by one
    std::string key;     ///< the member name just read, in an object
    std::string object;  ///< the object's name, for an object of a topology and its geometries
  };

  // Places a value where the next one goes in the document being built; returns it.
  json* Place(json&& value) {
    if (m_frames.empty()) {
      rest = std::move(value);
      return &rest;
    }
    Frame& top = m_frames.back();
    if (top.node->is_array()) {
      top.node->push_back(std::move(value));
      return &top.node->back();
    }
    json& slot = (*top.node)[top.key];
    slot = std::move(value);
    return &slot;
  }

  [[nodiscard]] bool InList() const {
    if (m_frames.empty()) return false;
    const Role r = m_frames.back().role;
    return r == Role::ArcList || r == Role::FeatureList || r == Role::GeometryList;
  }

  // One element of a list read one by one, whole.
  void Take(const Frame& list, json&& element) {
    if (list.role == Role::ArcList) {
      if (!arcsFault) KeepFault(arcsFault, [&] { arcs.push_back(ArcPositions(element, m_path)); });
    } else if (list.role == Role::FeatureList) {
      if (!featuresFault) KeepFault(featuresFault, [&] { AddFeatureLines(element, features); });
    } else {
      objectGeometries[list.object].push_back(ReduceGeometry(element, m_path));
    }
  }

  bool Value(json&& value) {
    if (InList()) {
      Take(m_frames.back(), std::move(value));
    } else {
      (void)Place(std::move(value));
    }
    return true;
  }

  bool Start(json&& container) {
    // Outlines nest a few levels (a polygon of a feature of a collection); a limit keeps the
    // reader's own state small on any file.
    constexpr std::size_t kDeepestNesting = 256;
    if (m_frames.size() >= kDeepestNesting) {
      throw ImportError(m_path + ": lists and objects nested deeper than " + std::to_string(kDeepestNesting) +
                        " levels, more than any outline file has; not read");
    }
    const bool isArray = container.is_array();
    if (InList()) {
      m_element = std::move(container);
      m_frames.push_back({Role::Element, &m_element, {}, {}});
      return true;
    }
    Role role = Role::Plain;
    std::string object;
    if (m_frames.empty()) {
      role = isArray ? Role::Plain : Role::Root;
    } else {
      const Frame& top = m_frames.back();
      if (top.role == Role::Root && isArray && top.key == "arcs") {
        role = Role::ArcList;
        arcsRead = true;
      } else if (top.role == Role::Root && isArray && top.key == "features") {
        role = Role::FeatureList;
        featuresRead = true;
      } else if (top.role == Role::Root && !isArray && top.key == "objects") {
        role = Role::Objects;
      } else if (top.role == Role::Objects && !isArray) {
        role = Role::Object;
        object = top.key;
      } else if (top.role == Role::Object && isArray && top.key == "geometries") {
        role = Role::GeometryList;
        object = top.object;
        objectGeometries[object];  // present, even when empty
      }
    }
    json* node = Place(std::move(container));
    const bool oneByOne = role == Role::ArcList || role == Role::FeatureList || role == Role::GeometryList;
    m_frames.push_back({role, oneByOne ? nullptr : node, {}, std::move(object)});
    return true;
  }

  bool End() {
    const Frame done = std::move(m_frames.back());
    m_frames.pop_back();
    if (done.role == Role::Element) {
      Take(m_frames.back(), std::move(m_element));
      Dismantle(m_element);
    }
    return true;
  }

  const std::string& m_path;
  std::vector<Frame> m_frames;
  json m_element;
};

}  // namespace

Outlines ReadOutlines(const std::string& path, const std::string& objectName, const std::string& stateObject) {
  // The county outlines of the nation are a few megabytes.
  constexpr std::size_t kLargestOutlineFile = std::size_t{64} << 20;
  OutlineDocument document(path);
  {
    std::string error;
    const platform::FilePtr file = platform::OpenForReading(path, error);
    if (!file) throw ImportError(path + ": cannot read: " + error);
    LimitedFileBytes bytes(file.get(), path, kLargestOutlineFile);
    bool parsed = false;
    try {
      parsed = json::sax_parse(FileByteIterator(bytes), FileByteIterator(), &document);
    } catch (const std::bad_alloc&) {
      document.Release();  // the message has room once what was built of the file is gone
      throw ImportError(path + ": out of memory while reading it: an outline in it is larger than the memory this import may use");
    }
    if (!parsed) throw ImportError(path + ": not JSON: " + document.parseFault);
  }
  const json& doc = document.rest;
  Outlines out;
  try {
    Require(doc.is_object() && doc.contains("type"), path, "neither a TopoJSON topology nor a GeoJSON object");
    const std::string type = doc["type"].get<std::string>();
    if (type == "Topology") {
      Require(document.arcsRead, path, "a TopoJSON topology without arcs");
      if (document.arcsFault) std::rethrow_exception(document.arcsFault);
      const TopologyReader topology(doc, document.arcs, path);
      Require(doc.contains("objects") && doc["objects"].is_object() && !doc["objects"].empty(), path, "a topology without objects");
      // A topology without the object asked for (nation-10m.json has only "nation") gives its first.
      const std::string object = doc["objects"].contains(objectName) ? objectName : doc["objects"].begin().key();
      // The geometries of an object: as read one by one, or (when its "geometries" was no
      // list) from what the document holds.
      std::vector<TopologyGeometry> held;
      auto geometriesOf = [&](const std::string& name, const json& listed) -> const std::vector<TopologyGeometry>& {
        const auto read = document.objectGeometries.find(name);
        if (read != document.objectGeometries.end()) return read->second;
        held.clear();
        for (const json& g : listed) held.push_back(ReduceGeometry(g, path));
        return held;
      };
      std::vector<std::set<std::string>> arcNames(topology.ArcCount()), arcIds(topology.ArcCount());
      std::vector<bool> used(topology.ArcCount(), false);
      std::vector<bool> state(topology.ArcCount(), false);
      const json& areas = doc["objects"][object];
      const std::vector<TopologyGeometry>* collection = &held;
      if (areas.value("type", "") == "GeometryCollection") {
        collection = &geometriesOf(object, MemberOr(areas, "geometries", kNoList));
      } else {
        held.push_back(ReduceGeometry(areas, path));
      }
      for (const TopologyGeometry& g : *collection) {
        if (g.nameFault) std::rethrow_exception(g.nameFault);
        for (const std::vector<long>& ring : g.rings) {
          for (const long ref : ring) {
            const std::size_t i = topology.IndexOf(ref);
            used[i] = true;
            if (!g.name.empty()) arcNames[i].insert(g.name);
            if (!g.id.empty()) arcIds[i].insert(g.id);
          }
          OutlineLine line;
          line.points = topology.RingPoints(ring);
          line.names = {g.name};
          line.id = g.id;
          if (!line.points.empty()) out.rings.push_back(std::move(line));
        }
        if (g.ringsFault) std::rethrow_exception(g.ringsFault);
      }
      if (!stateObject.empty() && doc["objects"].contains(stateObject)) {
        for (const TopologyGeometry& g : geometriesOf(stateObject, MemberOr(doc["objects"][stateObject], "geometries", kNoList))) {
          for (const std::vector<long>& ring : g.rings) {
            for (const long ref : ring) state[topology.IndexOf(ref)] = true;
          }
          if (g.ringsFault) std::rethrow_exception(g.ringsFault);
        }
      }
      for (std::size_t i = 0; i < topology.ArcCount(); ++i) {
        if (!used[i] || topology.Arc(i).empty()) continue;
        OutlineLine line;
        line.points = topology.Arc(i);
        line.names.assign(arcNames[i].begin(), arcNames[i].end());
        line.areaIds.assign(arcIds[i].begin(), arcIds[i].end());
        line.stateBorder = state[i];
        out.borders.push_back(std::move(line));
      }
    } else {
      std::vector<OutlineLine> lines;
      if (type == "FeatureCollection" && document.featuresRead) {
        if (document.featuresFault) std::rethrow_exception(document.featuresFault);
        lines = std::move(document.features);
      } else if (type == "FeatureCollection") {
        for (const json& f : MemberOr(doc, "features", kNoList)) AddFeatureLines(f, lines);
      } else if (type == "Feature") {
        AddFeatureLines(doc, lines);
      } else {
        AddGeometryLines(doc, {}, {}, lines);  // a bare geometry: a feature without name or identifier
      }
      out.rings = lines;
      out.borders = std::move(lines);
    }
  } catch (const json::exception& e) {
    throw ImportError(path + ": unexpected content: " + e.what());
  } catch (const std::domain_error& e) {
    throw ImportError(path + ": " + e.what());
  }
  return out;
}

}  // namespace sm::importer
