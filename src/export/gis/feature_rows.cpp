// SPDX-License-Identifier: MIT
// The filling of one feature of a layer.
#include "export/gis/feature_rows.hpp"

#include <cstdio>

#include "common/iso_time.hpp"
#include "reports/tornado_counts.hpp"
#include "verification/earth.hpp"

namespace sm::exports {

using common::LatLon;
using verification::ReportClass;

// Fills two neighbouring fields, so the schema must keep the CST column directly after the UTC
// one. With no moment both become null, the second because Text turns an empty string into null.
void Row::Moment(int firstField, const std::optional<common::CstMoment>& moment) {
  // This must return before the second field is reached: with -1, firstField + 1 would be 0 and
  // the CST text would overwrite the layer's first field.
  if (firstField < 0) return;
  if (!moment) {
    m_f.SetFieldNull(Place(firstField));
  } else if (m_dateTimes) {
    const common::CivilMinute utc = common::CivilOf(*moment, common::TimeZone::Utc);
    constexpr int kUtc = 100;  // OGR's time zone flag of UTC
    m_f.SetField(Place(firstField), utc.year, utc.month, utc.day, utc.hour, utc.minute, 0.0f, kUtc);
  } else {
    m_f.SetField(Place(firstField), verification::IsoUtc(*moment).c_str());
  }
  Text(firstField + 1, moment ? verification::IsoCst(*moment) : std::string());
}

void Row::Counts(const CountColumns& c, const verification::ClassCounts& counts) {
  Whole(c.segments, counts.tornadoes);
  Whole(c.tornadoes, counts.wholeTornadoes);
  Whole(c.hail, counts.hail);
  Whole(c.wind, counts.wind);
  Whole(c.reports, counts.Total());
}

// Points are appended in the order given and a ring is not closed here. The plane conversion
// yields longitude positive to the west, so it goes through FromWestPositive before x is set.
void AddPlanePoints(OGRSimpleCurve& curve, const std::vector<geometry::PlanePoint>& points) {
  for (const geometry::PlanePoint& p : points) {
    double lat = 0, lonWest = 0;
    verification::PlaneToEarth(p, lat, lonWest);
    const LatLon g = verification::FromWestPositive(lat, lonWest);
    curve.addPoint(g.longitude, g.latitude);
  }
}

// The tornado id is used for tornadoes alone; a missing size or speed leaves just the kind, such
// as "hail".
std::string ReportName(const verification::ReportFields& f, const std::string& tornado) {
  char text[64];
  switch (f.reportClass) {
    case ReportClass::Tornado: {
      const std::string rating = f.fScale ? reports::RatingLabel(f.scaleName, *f.fScale) : reports::UnratedLabel(f.scaleName);
      return rating + " tornado" + (tornado.empty() ? "" : " " + tornado);
    }
    case ReportClass::Hail:
      if (!f.hailInches) return "hail";
      std::snprintf(text, sizeof text, "%.2f in hail", *f.hailInches);
      return text;
    case ReportClass::Wind:
      return f.windKnots ? std::to_string(*f.windKnots) + " kt wind" : "wind";
    case ReportClass::Other: break;
  }
  return "report";
}

std::string ReportStyle(ReportClass reportClass, bool track) {
  // The last two digits are alpha, FF being opaque. Any class other than tornado or hail gets the
  // blue, Other included.
  const char* colour = reportClass == ReportClass::Tornado ? "#FF0000FF"
                       : reportClass == ReportClass::Hail  ? "#00A000FF"
                                                           : "#0000FFFF";
  return track ? std::string("PEN(c:") + colour + ",w:3px)" : std::string("SYMBOL(id:\"ogr-sym-3\",c:") + colour + ")";
}

std::string ProbabilityStyle(std::uint32_t fill, bool hatched) {
  if (hatched) return "PEN(c:#000000FF,w:2px);BRUSH(fc:#00000000)";
  char rgb[8];
  // The mask limits the value to six digits, which with the terminator fit the buffer; zero
  // padding keeps 0x00FF7F as "00FF7F", so its brush becomes #00FF7F80.
  std::snprintf(rgb, sizeof rgb, "%06X", static_cast<unsigned>(fill & 0xFFFFFFu));
  return "PEN(c:#" + std::string(rgb) + "FF,w:2px);BRUSH(fc:#" + rgb + "80)";
}

std::string CategoryColour(std::string_view category) {
  struct Colour {
    std::string_view category, rgb;
  };
  static constexpr Colour kColours[] = {{"TSTM", "C0E8C0"}, {"MRGL", "7FC57F"}, {"SLGT", "F6F67F"},
                                        {"ENH", "E6C27F"},  {"MDT", "E67F7F"},  {"HIGH", "FE7FFE"}};
  for (const Colour& c : kColours) {
    // The match is exact and case-sensitive: "slgt" would come out white. The result carries
    // neither "#" nor alpha.
    if (c.category == category) return std::string(c.rgb);
  }
  return "FFFFFF";
}

}  // namespace sm::exports
