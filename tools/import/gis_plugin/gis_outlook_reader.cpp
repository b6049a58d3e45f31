// SPDX-License-Identifier: MIT
// The GIS library of the importer: outlook areas read through GDAL/OGR, in the layouts of the
// SPC's own files of each issuance (DN, LABEL, LABEL2, VALID, EXPIRE, ISSUE; the hazard in
// the file's name: day1otlk_20210317_1200_torn) and of the Iowa Environmental Mesonet's bulk
// archive (ISSUE, EXPIRE, PRODISS, TYPE, DAY, THRESHOLD, CATEGORY, CYCLE).
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "import/gis_outlook_import.hpp"

namespace {

using sm::importer::DateTime;
using sm::importer::GisOutlookArea;
using sm::importer::GisOutlookReading;

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const noexcept { GDALClose(dataset); }
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(std::string text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "YYYYMMDDHHMM" (the layouts' times, UTC), also with separators between the groups.
std::optional<DateTime> TimeOf(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.size() < 12) return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t count) { return std::stoi(digits.substr(at, count)); };
  DateTime t{number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2)};
  if (!sm::common::ValidDate(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59) return std::nullopt;
  return t;
}

// The hazard and whether the file holds the hatched areas, from a name such as
// day1otlk_20210317_1200_sigtorn: TORN, HAIL, WIND, SVR (prob: any severe of days 3-8), CAT.
struct NameHints {
  std::string hazard;  // empty when the name does not say
  bool significant = false;
  int day = 0;         // 0 when the name does not say
};
NameHints HintsOf(const std::string& name) {
  const std::string upper = Upper(name);
  NameHints hints;
  const std::size_t dayAt = upper.find("DAY");
  if (dayAt != std::string::npos && dayAt + 3 < upper.size() && upper[dayAt + 3] >= '1' && upper[dayAt + 3] <= '8' &&
      upper.compare(dayAt + 4, 4, "OTLK") == 0) {
    hints.day = upper[dayAt + 3] - '0';
  }
  const struct {
    const char* word;
    const char* hazard;
    bool significant;
  } kWords[] = {{"_SIGTORN", "TORN", true}, {"_SIGHAIL", "HAIL", true}, {"_SIGWIND", "WIND", true}, {"_SIGPROB", "SVR", true},
                {"_TORN", "TORN", false},   {"_HAIL", "HAIL", false},   {"_WIND", "WIND", false},   {"_PROB", "SVR", false},
                {"_CAT", "CAT", false}};
  for (const auto& w : kWords) {
    if (upper.find(w.word) != std::string::npos) {
      hints.hazard = w.hazard;
      hints.significant = w.significant;
      break;
    }
  }
  return hints;
}

bool IsCategory(const std::string& level) {
  return level == "TSTM" || level == "MRGL" || level == "SLGT" || level == "ENH" || level == "MDT" || level == "HIGH";
}

bool IsProbability(const std::string& level) {
  return level.size() == 4 && level[0] == '0' && level[1] == '.' && std::isdigit(static_cast<unsigned char>(level[2])) &&
         std::isdigit(static_cast<unsigned char>(level[3])) && level != "0.00";
}

bool IsIntensity(const std::string& level) { return level == "SIGN" || level == "CIG1" || level == "CIG2" || level == "CIG3"; }

// The hazard of the Mesonet's CATEGORY (the products' section names).
std::string HazardOfCategory(const std::string& category) {
  if (category == "CATEGORICAL") return "CAT";
  if (category == "TORNADO") return "TORN";
  if (category == "HAIL") return "HAIL";
  if (category == "WIND") return "WIND";
  if (category == "ANY SEVERE") return "SVR";
  return {};
}

std::string Field(OGRFeature& feature, int index) {
  return index >= 0 && feature.IsFieldSetAndNotNull(index) ? Trimmed(feature.GetFieldAsString(index)) : std::string();
}

// The exterior rings of a polygon or multipolygon in degrees north and west (the first point
// not repeated). A ring's holes are left out: in the archives' form that cuts each category
// out of the one below it, the hole is the higher category, which the products' areas hold.
void RingsOf(const OGRGeometry* geometry, std::vector<std::vector<std::pair<double, double>>>& rings) {
  if (geometry == nullptr) return;
  const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
  if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
    for (const OGRGeometry* part : *geometry->toGeometryCollection()) RingsOf(part, rings);
    return;
  }
  if (type != wkbPolygon) return;
  const OGRLinearRing* exterior = geometry->toPolygon()->getExteriorRing();
  if (exterior == nullptr) return;
  std::vector<std::pair<double, double>> ring;
  for (int i = 0; i < exterior->getNumPoints(); ++i) ring.emplace_back(exterior->getY(i), -exterior->getX(i));
  if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  // Clockwise, as the products give their rings (the area to the right as the ring is
  // followed): GIS files hold either way round.
  double twiceArea = 0;  // east and north positive: positive counter-clockwise
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    twiceArea += (-ring[j].second) * ring[i].first - (-ring[i].second) * ring[j].first;
  }
  if (twiceArea > 0) std::reverse(ring.begin() + 1, ring.end());
  rings.push_back(std::move(ring));
}

using Rings = std::vector<std::vector<std::pair<double, double>>>;

// The exterior rings of a feature's geometry, taken to degrees first when the layer is in
// another coordinate system; nothing when it cannot be taken there.
std::optional<Rings> RingsInDegrees(OGRFeature& feature, OGRCoordinateTransformation* toDegrees) {
  OGRGeometry* geometry = feature.GetGeometryRef();
  if (geometry != nullptr && toDegrees != nullptr && geometry->transform(toDegrees) != OGRERR_NONE) return std::nullopt;
  Rings rings;
  RingsOf(geometry, rings);
  return rings;
}

// What takes the layer's positions to degrees, longitude first; none for a layer in degrees.
std::unique_ptr<OGRCoordinateTransformation> ToDegrees(OGRLayer& layer) {
  std::unique_ptr<OGRCoordinateTransformation> toDegrees;
  if (const OGRSpatialReference* srs = layer.GetSpatialRef(); srs != nullptr && !srs->IsGeographic()) {
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    toDegrees.reset(OGRCreateCoordinateTransformation(srs, &wgs84));
  }
  return toDegrees;
}

bool ReadLayer(OGRLayer& layer, const std::string& fileName, GisOutlookReading& reading) {
  OGRFeatureDefn* definition = layer.GetLayerDefn();
  const auto index = [&](const char* name) { return definition->GetFieldIndex(name); };
  const bool spc = index("LABEL") >= 0 && index("VALID") >= 0 && index("ISSUE") >= 0;
  const bool iem = index("THRESHOLD") >= 0 && index("CATEGORY") >= 0 && index("ISSUE") >= 0 && index("PRODISS") >= 0;
  if (!spc && !iem) return false;
  reading.layout = spc ? "SPC" : "IEM";
  const NameHints hints = HintsOf(fileName + " " + layer.GetName());
  const std::unique_ptr<OGRCoordinateTransformation> toDegrees = ToDegrees(layer);
  layer.ResetReading();
  long number = 0;
  while (std::unique_ptr<OGRFeature, void (*)(OGRFeature*)> feature{layer.GetNextFeature(), OGRFeature::DestroyFeature}) {
    ++number;
    ++reading.features;
    const auto skip = [&](const std::string& why) { reading.problems.emplace_back(number, why); };
    GisOutlookArea area;
    std::optional<DateTime> valid, issued;
    std::string level;
    if (spc) {
      level = Upper(Field(*feature, index("LABEL")));
      valid = TimeOf(Field(*feature, index("VALID")));
      issued = TimeOf(Field(*feature, index("ISSUE")));
      std::string hazard = hints.hazard;
      if (hazard.empty()) {
        // The file's name does not say: the category, or the hazard LABEL2 names.
        const std::string label2 = Upper(Field(*feature, index("LABEL2")));
        hazard = IsCategory(level)                               ? "CAT"
                 : label2.find("TORNADO") != std::string::npos  ? "TORN"
                 : label2.find("HAIL") != std::string::npos     ? "HAIL"
                 : label2.find("WIND") != std::string::npos     ? "WIND"
                 : label2.find("SEVERE") != std::string::npos   ? "SVR"
                                                                : "";
        if (!hazard.empty() && label2.find("SIGNIFICANT") != std::string::npos && IsProbability(level)) level = "SIGN";
      } else if (hints.significant && IsProbability(level)) {
        // A file of the hatched areas may give them by their probability of significant weather.
        level = "SIGN";
      }
      area.hazard = hazard == "CAT" ? "" : hazard;
      area.day = hints.day;
      if (area.day == 0 && valid && issued) {
        // The day from the dates: a day 1 outlook is valid from its issue date, day 2 from the next.
        area.day = static_cast<int>(sm::common::DaysFromCivil(valid->year, valid->month, valid->day) -
                                    sm::common::DaysFromCivil(issued->year, issued->month, issued->day)) + 1;
      }
      if (hazard.empty()) {
        skip("LABEL \"" + level + "\" of no known hazard (name the file as the SPC does: ..._cat, _torn, _hail, _wind)");
        continue;
      }
    } else {
      if (Upper(Field(*feature, index("TYPE"))) == "F") {
        skip("a fire weather outlook");
        continue;
      }
      level = Upper(Field(*feature, index("THRESHOLD")));
      const std::string category = Upper(Field(*feature, index("CATEGORY")));
      const std::string hazard = HazardOfCategory(category);
      if (hazard.empty()) {
        skip("CATEGORY \"" + category + "\" of no known hazard");
        continue;
      }
      area.hazard = hazard == "CAT" ? "" : hazard;
      valid = TimeOf(Field(*feature, index("ISSUE")));
      issued = TimeOf(Field(*feature, index("PRODISS")));
      area.day = index("DAY") >= 0 ? feature->GetFieldAsInteger(index("DAY")) : 0;
    }
    if (!valid || !issued) {
      skip("no valid start or issue time of the form YYYYMMDDHHMM");
      continue;
    }
    if (area.day < 1 || area.day > 3) {
      skip("day " + std::to_string(area.day) + ": only day 1-3 outlooks have these areas");
      continue;
    }
    if (area.hazard.empty() ? !IsCategory(level) : !(IsProbability(level) || IsIntensity(level))) {
      skip("level \"" + level + "\" is no " + (area.hazard.empty() ? "category" : "probability, SIGN or CIG1-CIG3"));
      continue;
    }
    area.level = level;
    area.validStartUtc = *valid;
    area.issuedUtc = *issued;
    std::optional<Rings> rings = RingsInDegrees(*feature, toDegrees.get());
    if (!rings) {
      skip("its geometry cannot be taken to degrees");
      continue;
    }
    if (rings->empty()) {
      skip(level + " without a polygon");
      continue;
    }
    for (auto& ring : *rings) {
      area.ring = std::move(ring);
      reading.areas.push_back(area);
    }
  }
  return true;
}

bool ReadWatchLayer(OGRLayer& layer, sm::importer::GisWatchReading& reading) {
  OGRFeatureDefn* definition = layer.GetLayerDefn();
  const auto index = [&](const char* name) { return definition->GetFieldIndex(name); };
  if (index("ISSUE") < 0 || index("EXPIRE") < 0 || index("TYPE") < 0 || index("NUM") < 0) return false;
  const std::unique_ptr<OGRCoordinateTransformation> toDegrees = ToDegrees(layer);
  layer.ResetReading();
  long number = 0;
  while (std::unique_ptr<OGRFeature, void (*)(OGRFeature*)> feature{layer.GetNextFeature(), OGRFeature::DestroyFeature}) {
    ++number;
    ++reading.features;
    const auto skip = [&](const std::string& why) { reading.problems.emplace_back(number, why); };
    sm::importer::GisWatch watch;
    const std::string type = Upper(Field(*feature, index("TYPE")));
    watch.type = type == "TOR" ? 1 : type == "SVR" ? 2 : 0;
    if (watch.type == 0) {
      skip("TYPE \"" + type + "\" is neither TOR nor SVR");
      continue;
    }
    watch.number = feature->GetFieldAsInteger(index("NUM"));
    const std::optional<DateTime> issued = TimeOf(Field(*feature, index("ISSUE")));
    const std::optional<DateTime> expires = TimeOf(Field(*feature, index("EXPIRE")));
    if (!issued || !expires || watch.number <= 0) {
      skip("no watch number or no ISSUE and EXPIRE of the form YYYYMMDDHHMM");
      continue;
    }
    watch.issuedUtc = *issued;
    watch.expiresUtc = *expires;
    std::optional<Rings> rings = RingsInDegrees(*feature, toDegrees.get());
    if (!rings) {
      skip("its geometry cannot be taken to degrees");
      continue;
    }
    if (rings->empty() || rings->front().size() < 3) {
      skip("WW " + std::to_string(watch.number) + " without a polygon");
      continue;
    }
    watch.corners = std::move(rings->front());
    reading.watches.push_back(std::move(watch));
  }
  return true;
}

std::unique_ptr<GDALDataset, DatasetCloser> OpenVector(const std::string& path, std::string& error) {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
  CPLPushErrorHandler(CPLQuietErrorHandler);
  std::unique_ptr<GDALDataset, DatasetCloser> dataset(
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (dataset == nullptr && path.size() > 4 && Upper(path.substr(path.size() - 4)) == ".ZIP") {
    dataset.reset(GDALDataset::Open(("/vsizip/" + path).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  }
  CPLPopErrorHandler();
  if (dataset == nullptr) error = "GDAL cannot read it as a GIS file: " + std::string(CPLGetLastErrorMsg());
  return dataset;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool sm_import_read_gis_watches(const std::string& path,
                                                                                  sm::importer::GisWatchReading& reading,
                                                                                  std::string& error) {
  const auto dataset = OpenVector(path, error);
  if (dataset == nullptr) return false;
  bool any = false;
  for (OGRLayer* layer : dataset->GetLayers()) {
    if (layer != nullptr && ReadWatchLayer(*layer, reading)) any = true;
  }
  if (!any) {
    error = "no layer has the fields of the Mesonet's archive of watch polygons (ISSUE, EXPIRE, SEL, TYPE, NUM)";
    return false;
  }
  return true;
}
static_assert(std::is_same_v<decltype(&sm_import_read_gis_watches), sm::importer::ReadGisWatchesFunction>);

extern "C" __attribute__((visibility("default"))) bool sm_import_read_gis_outlooks(const std::string& path,
                                                                                   GisOutlookReading& reading,
                                                                                   std::string& error) {
  const auto dataset = OpenVector(path, error);
  if (dataset == nullptr) return false;
  const std::string fileName = path.substr(path.find_last_of('/') + 1);
  bool any = false;
  for (OGRLayer* layer : dataset->GetLayers()) {
    if (layer != nullptr && ReadLayer(*layer, fileName, reading)) any = true;
  }
  if (!any) {
    error = "no layer has the fields of the SPC's outlook files (DN, LABEL, LABEL2, VALID, EXPIRE, ISSUE) or of the "
            "Mesonet's archive (ISSUE, EXPIRE, PRODISS, TYPE, DAY, THRESHOLD, CATEGORY, CYCLE)";
    return false;
  }
  return true;
}
static_assert(std::is_same_v<decltype(&sm_import_read_gis_outlooks), sm::importer::ReadGisOutlooksFunction>);
