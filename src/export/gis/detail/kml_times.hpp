// SPDX-License-Identifier: MIT
// The times and styles of a KML export's placemarks: the driver writes the fields and the
// outlines' style; a time element, the fill of an area and the colour of a point's icon are
// added from the fields.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sm::exports::detail {

/// The time element of one placemark's text: a TimeSpan from its start_utc field to its
/// early_utc or end_utc (a watch), or from valid_utc to expire_utc (a probabilistic outlook's
/// area), else a TimeStamp of its time_utc or valid_utc (a report, a whole tornado, an outlook
/// area); empty when it has none of these. The fields are the
/// driver's text of a DateTime ("2011/04/27 18:12:00+00").
[[nodiscard]] std::string PlacemarkTime(std::string_view placemark);

/// The fill of one placemark's area as KML's PolyStyle ("<PolyStyle><color>807FF6F6</color>
/// </PolyStyle>", KML's colours being aabbggrr): the brush colour (#rrggbb[aa]) of its OGR_STYLE
/// field; empty when it has no brush.
[[nodiscard]] std::string PlacemarkFill(std::string_view placemark);

/// The style of one placemark of a point as KML's IconStyle in its Style: the symbol colour of
/// its OGR_STYLE field ("SYMBOL(id:...,c:#FF0000FF)"); empty when it has none or the placemark
/// has a style already.
[[nodiscard]] std::string PlacemarkIcon(std::string_view placemark);

/// Adds the time element to every placemark of the KML file at path, right after its name, with
/// the style of a point's icon, and puts the fill of an area's brush in place of the driver's
/// unfilled PolyStyle, reading and writing the file a placemark at a time. Returns false and
/// sets error when the file cannot be read or written (it is then as it was).
[[nodiscard]] bool AddKmlTimesAndStyles(const std::filesystem::path& path, std::string& error);

}  // namespace sm::exports::detail
