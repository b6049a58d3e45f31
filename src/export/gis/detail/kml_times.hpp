// SPDX-License-Identifier: MIT
// The times of a KML export's placemarks: the driver writes the fields, a time element of
// KML is added to each placemark from them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sm::exports::detail {

/// The time element of one placemark's text: a TimeSpan from its start_utc field to its
/// early_utc or end_utc (a watch), else a TimeStamp of its time_utc or valid_utc (a report, a
/// whole tornado, an outlook area); empty when it has none of these. The fields are the
/// driver's text of a DateTime ("2011/04/27 18:12:00+00").
[[nodiscard]] std::string PlacemarkTime(std::string_view placemark);

/// Adds the time element to every placemark of the KML file at path, right after its name,
/// reading and writing the file a placemark at a time. Returns false and sets error when the
/// file cannot be read or written (it is then as it was).
[[nodiscard]] bool AddKmlTimes(const std::filesystem::path& path, std::string& error);

}  // namespace sm::exports::detail
