// SPDX-License-Identifier: MIT
// The base-map files written from outlines: PCMAP.DAT, STANDARD.MAP, CNTYMAP.DAT, FIGMAP.DAT
// and the high-resolution section files.
#pragma once

#include <string>
#include <vector>

#include "import/outlines.hpp"

namespace sm::importer {

/// Douglas-Peucker simplification in degrees (longitude scaled by the cosine of the
/// latitude); first and last points always stay, so shared borders stay joined.
[[nodiscard]] std::vector<OutlinePoint> Simplify(const std::vector<OutlinePoint>& points, double toleranceDegrees);

/// Points added along every edge of the outline files, at most this far apart in latitude
/// and in longitude. The map is a polar stereographic projection, on which a parallel is a
/// circle: a straight border along a parallel drawn between far-apart points would bow
/// across it (Kansas/Oklahoma, 37 N, as three points lies up to 9 pixels north of its
/// parallel at scale 1, 18 at scale 0.5). With 0.1 degree edges the bow stays far below a
/// pixel at every scale from 0.5 to 10, and meridians, straight on the map, are unchanged.
constexpr double kDensifyStepDegrees = 0.1;

/// The points with points added in equal steps along every edge longer than maxStepDegrees
/// in latitude or longitude (linearly in degrees: a border along a parallel or a meridian
/// stays on it). The given points all stay.
[[nodiscard]] std::vector<OutlinePoint> Densify(const std::vector<OutlinePoint>& points, double maxStepDegrees);

/// PCMAP.DAT text: per line a name item, the point count and "lat,lon" pairs in degrees,
/// simplified (Simplify) and then densified (Densify, kDensifyStepDegrees). STANDARD.MAP,
/// CNTYMAP.DAT and the section files are densified alike.
[[nodiscard]] std::string PcMapText(const std::vector<OutlineLine>& lines, double toleranceDegrees);
/// STANDARD.MAP text: a first pair that is ignored, then hundredths of a degree per point,
/// with a 0,0 break before each line.
[[nodiscard]] std::string StandardMapText(const std::vector<OutlineLine>& lines);
/// CNTYMAP.DAT text: per ring one line, columns 1-5 identifier, 7-57 name, from 58 the
/// points as DDMM + DDDMM groups of 9 characters.
[[nodiscard]] std::string CountyMapText(const std::vector<OutlineLine>& rings);

/// The base map of figures, "FIGMAP.DAT": the land of every country and the lakes as areas,
/// the borders between countries and the shores as lines, in degrees. Text of CR LF lines: a
/// first line "FIGMAP 1", then records of a header "KIND ID COUNT" (KIND one of COUNTRY,
/// LAKE, BORDER, SHORE; ID the country's ISO 3166 code, "-" for the others) and COUNT lines
/// "lat,lon" (degrees north, degrees west as the other outline files hold them). A country's
/// rings are filled together even-odd, as are all the lakes. countries gives every country's
/// rings (with their identifiers) and its shared arcs (with the countries they bound); lakes
/// the lakes' rings.
[[nodiscard]] std::string FigureMapText(const Outlines& countries, const Outlines& lakes);
inline constexpr const char* kFigureMapFile = "FIGMAP.DAT";

/// Number of high-resolution sections.
constexpr int kSectionCount = 15;
/// The section (1-15) of a position: five bands of longitude (west of 113, 113-101,
/// 101-89, 89-77, east of 77 W) by three of latitude (north of 41, 33-41, south of 33),
/// numbered from the north-west; positions outside the conterminous states fall into the
/// nearest band.
[[nodiscard]] int SectionOf(double lat, double lonWest) noexcept;
/// Section file segment types.
constexpr int kSegmentStateBorder = 9;
constexpr int kSegmentCountyBorder = 10;
constexpr int kSegmentRoad = 1;

/// The bytes of the 15 section files of one layer: 20-byte records (18 columns, CR, LF):
/// a header (type at columns 8-9, count at 10-15) before each segment, then one record per
/// point, latitude DDMMSS at columns 1-7 and longitude DDDMMSS at 8-15. Each line goes to
/// the section of its middle point; type is typeOf(line).
[[nodiscard]] std::vector<std::string> SectionFiles(const std::vector<OutlineLine>& lines, int borderType, int otherType);

}  // namespace sm::importer
