// SPDX-License-Identifier: MIT
// The fields of every layer of the export: which there are in each format, their names,
// types and widths, and where each one is in its layer's list. A new layer gets a Columns
// struct here, its LayerContent and description, and a writer in the listener.
#pragma once

#include <string>
#include <vector>

#include "export/export_target.hpp"
#include "export/gis/detail/gdal_output.hpp"

namespace sm::exports {

// ISO 8601 texts: "1974-04-03T13:30-06:00"; where a format has no DateTime, "1974-04-03T19:30Z".
constexpr int kCstTextWidth = 22, kUtcTextWidth = 17;
constexpr int kDegreesWidth = 11, kDegreesDecimals = 6;

/// The OGR geometry of a layer's shape (wkbNone for a table).
[[nodiscard]] OGRwkbGeometryType GeometryOf(LayerShape shape);

/// What a layer of this content holds, with its units: the description a GeoPackage keeps.
[[nodiscard]] std::string LayerDescription(LayerContent content);

/// Builds a layer's field list and remembers where each field is; -1 for a field left out.
class Schema {
 public:
  /// dateTimes: the format holds DateTime fields (a shapefile does not: its times are ISO text).
  explicit Schema(bool dateTimes = true) : m_dateTimes(dateTimes) {}
  int Add(detail::FieldDefinition definition) {
    m_fields.push_back(definition);
    return static_cast<int>(m_fields.size()) - 1;
  }
  /// Two fields for a moment: UTC as a DateTime, and the CST text beside it.
  int AddMoment(const char* utcName, const char* cstName);
  [[nodiscard]] bool DateTimes() const noexcept { return m_dateTimes; }
  [[nodiscard]] const std::vector<detail::FieldDefinition>& Fields() const noexcept { return m_fields; }

 private:
  bool m_dateTimes;
  std::vector<detail::FieldDefinition> m_fields;
};

// In every Columns struct: dateTimes as Schema's; kml adds the OGR_STYLE field that the KML
// takes its styles from. Whole numbers are of 32 bits: KML has no wider type, and no count or
// database number needs one.

/// The reports' layers.
struct ReportColumns {
  Schema schema;
  int name = -1, runOrder, kind, kindCode, time, state, stateFips, counties, fatalities, injuries, damage, lossUsd,
      lossClass, cropLossUsd, om, source, position, startLat, startLon;
  int tornado = -1, endLat = -1, endLon = -1, fScale = -1, scale = -1, label = -1, hail = -1, wind = -1;
  int lengthMiles = -1, widthYards = -1, dbMag = -1, dbMagType = -1, dbTime = -1, dbZone = -1, fc = -1, ns = -1,
      sn = -1, sg = -1;
  int inGrid = -1, watches = -1, outlook = -1, style = -1;
  /// The fields of a layer of content: every report (the fields of all kinds), or one kind.
  ReportColumns(LayerContent content, bool dateTimes, bool grid, bool withWatches, bool withOutlook, bool kml);
};

/// The whole tornadoes' layer.
struct TornadoColumns {
  Schema schema;
  int name, runOrder, tornado, time, rating, scale, label, ratedBy, segments, states, fatalities, injuries, lossUsd,
      lossClass, cropLossUsd, lengthMiles, widthYards, position, startLat, startLon, endLat, endLon;
  int style = -1;
  TornadoColumns(bool dateTimes, bool kml);
};

/// The counts of reports of each kind, in a layer of watches or of outlook categories.
struct CountColumns {
  int segments, tornadoes, hail, wind, reports;
  void AddTo(Schema& schema);
};

/// The watches' layer (the area judged).
struct WatchColumns {
  Schema schema;
  int name, runOrder, type, number, forecaster, area, issue, start, end, earlyEnd, leadMinutes;
  int style = -1;
  CountColumns counts;
  WatchColumns(bool dateTimes, bool kml);
};

/// The watch boxes' layer (as the map draws them).
struct BoxColumns {
  Schema schema;
  int name, runOrder, type, number, start, end, earlyEnd;
  int style = -1;
  BoxColumns(bool dateTimes, bool kml);
};

/// The outlook areas' layer (areas: with the closed_by field) and the open lines' layer.
struct AreaColumns {
  Schema schema;
  int name, runOrder, category, riskCode, day, issue, valid, closed, border;
  int style = -1;
  AreaColumns(bool dateTimes, bool kml, bool areas);
};

/// The probabilistic outlook's areas (--probabilities).
struct ProbabilityColumns {
  Schema schema;
  int name, runOrder, hazard, level, probability, significant, intensityGroup, day, issue, valid, expire, product, border;
  int style = -1;
  ProbabilityColumns(bool dateTimes, bool kml);
};

/// The table of reports in each outlook category.
struct CategoryColumns {
  Schema schema;
  int name, category, riskCode, valid;
  CountColumns counts;
  explicit CategoryColumns(bool dateTimes);
};

}  // namespace sm::exports
