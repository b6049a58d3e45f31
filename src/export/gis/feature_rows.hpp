// SPDX-License-Identifier: MIT
// The filling of one feature of a layer: its fields by their place in the layer's Schema, its
// points in degrees, and the names and KML styles the export gives reports and areas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "export/gis/detail/gdal_output.hpp"
#include "export/gis/layer_schemas.hpp"
#include "verification/verifier.hpp"

namespace sm::exports {

/// The feature being filled for a layer, its fields addressed by their place in the Schema:
/// a driver may hold fields of its own before ours (KML's Name and Description, CSV's WKT).
/// A field the schema left out (-1) is not set.
class Row {
 public:
  Row(OGRFeature& feature, const std::vector<int>& places, bool dateTimes)
      : m_f(feature), m_places(places), m_dateTimes(dateTimes) {}
  /// Text as every format can hold it; empty text is null.
  void Text(int field, const std::string& text) {
    if (field < 0) return;
    if (text.empty()) {
      m_f.SetFieldNull(Place(field));
    } else {
      m_f.SetField(Place(field), detail::ValidText(text).c_str());
    }
  }
  void Text(int field, std::string_view text) { Text(field, std::string(text)); }
  void Text(int field, const char* text) { Text(field, std::string(text)); }
  void Whole(int field, std::int64_t value) {
    if (field >= 0) m_f.SetField(Place(field), static_cast<GIntBig>(value));
  }
  void Real(int field, double value) {
    if (field >= 0) m_f.SetField(Place(field), value);
  }
  /// A number, null where there is none.
  template <typename T>
  void Number(int field, const std::optional<T>& value) {
    if (field < 0) return;
    if (!value) {
      m_f.SetFieldNull(Place(field));
    } else if constexpr (std::is_floating_point_v<T>) {
      Real(field, static_cast<double>(*value));
    } else {
      Whole(field, static_cast<std::int64_t>(*value));
    }
  }
  /// A moment: UTC in the first field (a DateTime, or its ISO text), the CST text in the next.
  void Moment(int firstField, const std::optional<common::CstMoment>& moment);
  /// The counts of each kind and their total.
  void Counts(const CountColumns& c, const verification::ClassCounts& counts);

 private:
  int Place(int field) const { return m_places[static_cast<std::size_t>(field)]; }
  OGRFeature& m_f;
  const std::vector<int>& m_places;
  bool m_dateTimes;
};

/// Adds points of the judging plane to a line or ring, in degrees (longitude east first).
void AddPlanePoints(OGRSimpleCurve& curve, const std::vector<geometry::PlanePoint>& points);

/// The name of a report for a GIS label: "EF3 tornado 2011-307189", "1.75 in hail", "65 kt wind";
/// tornado is the id of its whole tornado (empty where it has none).
[[nodiscard]] std::string ReportName(const verification::ReportFields& f, const std::string& tornado);

/// The KML style of a report: its kind's colour as the map draws it (red tornadoes, green
/// hail, blue wind), a track as a line, a point as a symbol.
[[nodiscard]] std::string ReportStyle(verification::ReportClass reportClass, bool track);

/// The colour of an outlook category as the SPC draws it, "RRGGBB" (white for one unknown).
[[nodiscard]] std::string CategoryColour(std::string_view category);

/// The KML style of an area of a probabilistic outlook: a probability filled half see-through
/// in its colour as the figures fill it (fill, 0xRRGGBB); a hatched level (SIGN, CIG) outlined
/// alone, KML having no hatching.
[[nodiscard]] std::string ProbabilityStyle(std::uint32_t fill, bool hatched);

}  // namespace sm::exports
