// SPDX-License-Identifier: MIT
// --capabilities: what this stormap takes and makes, as JSON.
#include "stormap/capabilities.hpp"

#include <nlohmann/json.hpp>

#include <array>

#include "export/exporter.hpp"
#include "figure/figure.hpp"
#include "platform/plugins.hpp"
#include "stormap/run_stormap.hpp"

namespace sm::stormap {

namespace {

using json = nlohmann::ordered_json;

// The rows describe the parsing but do not drive it: ParseRunSettings searches for its own
// literals, so a keyword, width or settings field changed there must be changed here by hand. For
// example, the 4 in the OTLK= row repeats the 4 in OptionalValue("OTLK=", 4). WT and WS stand here
// without the blanks that the parser includes in its search, and they share one field because both
// together give WatchKinds::Both. The IGN= and HELP rows have an empty field: IGN= needs one of
// its four endings to set anything, and HELP is compared with the whole line.
constexpr KeywordInfo kKeywords[] = {
    {"RES=", "HI|VHI", 3, "baseMapResolution", "high (HI) or very high (VHI) resolution outlines"},
    {"MAPLOAD=", "name", 8, "loadImageName", "load a saved image, with its station and scale, instead of the base map"},
    {"MAPSAVE=", "name", 8, "saveImageName", "save the finished screen as an image"},
    {"FSCALE", "flag", 0, "plotFScale", "write tornado ratings instead of symbols"},
    {"OTLK=", "number", 4, "outlookTime", "the convective outlook of the begin date issued at hhmm CST"},
    {"WT", "flag", 0, "watchKinds", "tornado watches of the period (followed by another word)"},
    {"WS", "flag", 0, "watchKinds", "severe thunderstorm watches of the period (followed by another word)"},
    {"TL=", "number", 3, "tornadoLower", "lowest tornado rating"},
    {"AL=", "number", 3, "hailLower", "lowest hail size, hundredths of an inch"},
    {"WL=", "number", 3, "windLower", "lowest wind speed, knots"},
    {"TU=", "number", 3, "tornadoUpper", "highest tornado rating"},
    {"AU=", "number", 3, "hailUpper", "highest hail size"},
    {"WU=", "number", 3, "windUpper", "highest wind speed"},
    {"HAIL", "flag", 0, "plotHailSize", "write hail sizes instead of symbols"},
    {"WIND", "flag", 0, "plotWindSpeed", "write wind speeds instead of symbols"},
    {"FCSTR=", "number", 2, "forecasterNumber", "only the watches of one forecaster"},
    {"CNTY", "flag", 0, "countyOutlines", "county outlines"},
    {"IGN=YR", "flag", 0, "ignoreYear", "no year rule"},
    {"IGN=MO", "flag", 0, "ignoreMonth", "the months of the period, of every year"},
    {"IGN=DY", "flag", 0, "ignoreDay", "the days of the period, of every month"},
    {"IGN=TM", "flag", 0, "ignoreTime", "the times of the period, of every day"},
    {"KLT=", "number", 3, "fatalitiesLowerTornado", "fatality range, tornadoes (adds reports)"},
    {"KLW=", "number", 3, "fatalitiesLowerWind", "fatality range, wind"},
    {"KLA=", "number", 3, "fatalitiesLowerHail", "fatality range, hail"},
    {"JLT=", "number", 3, "injuriesLowerTornado", "injury range, tornadoes (adds reports)"},
    {"JLW=", "number", 3, "injuriesLowerWind", "injury range, wind"},
    {"JLA=", "number", 3, "injuriesLowerHail", "injury range, hail"},
    {"DLT=", "number", 1, "damageLowerTornado", "damage class range, tornadoes (adds reports)"},
    {"DLW=", "number", 1, "damageLowerWind", "damage class range, wind"},
    {"DLA=", "number", 1, "damageLowerHail", "damage class range, hail"},
    {"KUT=", "number", 3, "fatalitiesUpperTornado", "upper end of the fatality range, tornadoes"},
    {"KUW=", "number", 3, "fatalitiesUpperWind", "upper end of the fatality range, wind"},
    {"KUA=", "number", 3, "fatalitiesUpperHail", "upper end of the fatality range, hail"},
    {"JUT=", "number", 3, "injuriesUpperTornado", "upper end of the injury range, tornadoes"},
    {"JUW=", "number", 3, "injuriesUpperWind", "upper end of the injury range, wind"},
    {"JUA=", "number", 3, "injuriesUpperHail", "upper end of the injury range, hail"},
    {"DUT=", "number", 1, "damageUpperTornado", "upper end of the damage class range, tornadoes"},
    {"DUW=", "number", 1, "damageUpperWind", "upper end of the damage class range, wind"},
    {"DUA=", "number", 1, "damageUpperHail", "upper end of the damage class range, hail"},
    {"WID=", "number", 1, "boundaryWidth", "line width of the state outlines"},
    {"RAD=", "number", 3, "radiusMiles", "only reports within the radius limit x 2.116 on the map plane; draws the ring"},
    {"WIT", "flag", 0, "issuedWatchesOnly", "only the watches issued during the period"},
    {"XLAT=", "number", 4, "centreLatitude", "map centre latitude, ddmm"},
    {"XLON=", "number", 5, "centreLongitude", "map centre longitude, dddmm west"},
    {"SAM", "flag", 0, "printSelectedRecords", "print every plotted record"},
    {"STATE=", "number", 2, "stateFilter", "only reports of one state (FIPS number)"},
    {"COUNTY=", "number", 5, "countyFilter", "only reports naming one county number (three digits, within the state)"},
    {"HIWAY", "flag", 0, "drawHighways", "roads (with RES=VHI)"},
    {"PRINT", "flag", 0, "batchPrint", "print the totals, the screen and the statistics, then end"},
    {"GRID=", "name", 8, "gridName", "count the reports into a grid instead of drawing them"},
    {"IGN=", "flag", 0, "", "followed by YR, MO, DY or TM"},
    {"HELP", "flag", 0, "", "the whole line HELP (or an empty line) shows the usage text"},
};

// The names scripts and the web may rely on.
constexpr std::array<std::string_view, 7> kFixedNames = {"--from", "--to", "--center", "--scale",
                                                         "--stats", "--strict", "--capabilities"};

// Tests for the named function and not just for a library file, since an output can only be made
// through that function. The lookup happens on each call, so the answer holds for the machine and
// moment of the run.
bool Loadable(const std::string& library, const char* symbol) {
  // The lookup needs somewhere to put its reason, which is dropped here: the JSON has room for yes
  // or no only.
  std::string error;
  return platform::PlatformLibraryFunction(library, symbol, error) != nullptr;
}

}  // namespace

// The span points into the constant table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const KeywordInfo> Keywords() noexcept { return kKeywords; }

// Options come from the caller's list, keywords from the table above, and the availability of
// figure and export from trying their libraries during the call.
std::string CapabilitiesJson(const platform::PlatformOptions& options) {
  // An ordered_json keeps its keys as inserted, so the order of the assignments below is the order
  // in the printed text.
  json out;
  out["program"] = platform::VersionText("stormap");
  // Made an array explicitly, because a default json is null: with no known options the output is
  // then [] and not null.
  json list = json::array();
  for (const platform::OptionInfo& o : options.known) {
    bool fixed = false;
    // The comparison is exact, leading dashes included. A name in kFixedNames that is absent from
    // options.known gets no entry of its own, since only known options are listed.
    for (std::string_view name : kFixedNames) fixed = fixed || name == o.name;
    // Each inner pair starts with a string, which is what makes the library build an object from
    // the braces instead of an array. Both arms of the conditional are wrapped in json to give
    // them one type; an empty typeName is written as null, not as "".
    list.push_back({{"name", o.name},
                    {"value", o.typeName.empty() ? json(nullptr) : json(o.typeName)},
                    {"description", o.description},
                    {"fixed", fixed}});
  }
  out["options"] = list;
  json keywords = json::array();
  for (const KeywordInfo& k : kKeywords) {
    // Width is written for flags too, as 0, so a reader tells the forms apart by value. The TL=
    // row gives "keyword": "TL=", "value": "number", "width": 3, "field": "tornadoLower" and its
    // meaning.
    keywords.push_back(
        {{"keyword", k.keyword}, {"value", k.value}, {"width", k.width}, {"field", k.field}, {"meaning", k.meaning}});
  }
  out["keywords"] = keywords;
  // Becomes an object keyed by output name. A braced list of plain strings becomes an array even
  // with one entry, so formats is a list for the screen as well. Only figure and export are
  // probed, as they depend on separately loaded libraries; the other three are stated as
  // available.
  out["outputs"] = {
      {"screen", {{"option", "--png"}, {"formats", {"png"}}, {"available", true}}},
      {"printer", {{"option", "--printer"}, {"formats", {"pdf", "raw", "lp"}}, {"available", true}}},
      {"stats", {{"option", "--stats"}, {"formats", {"json"}}, {"available", true}}},
      {"figure",
       {{"option", "--figure"},
        {"formats", {"svg", "pdf", "png"}},
        {"available", Loadable(figure::kFigureLibrary, figure::kRenderFigureSymbol)}}},
      {"export",
       {{"option", "--export"},
        {"formats", {"gpkg", "geojson", "csv", "kml", "shp"}},
        {"available", Loadable(exports::kExportLibrary, exports::kMakeExporterSymbol)}}},
  };
  // The numbers are turned into strings because JSON keys must be strings; with plain integers the
  // library would build an array of pairs instead of an object. The status constants must differ
  // from each other, since a repeated key would keep only its first text.
  out["exitStatuses"] = {
      {std::to_string(kExitNormal), "a normal end (the usage text included)"},
      {std::to_string(kExitOutputFailed), "an output asked for could not be written"},
      {std::to_string(kExitUsage), "a usage error: an option, a named option's value, or with --strict a warning about the line"},
      {std::to_string(kExitStationNotFound), "the station at the centre is not in the station file"},
      {std::to_string(kExitInstallation), "the installation is missing or unreadable (stormap.cfg, PCCARTO.DAT, STANDARD.STN, the data directory)"},
  };
  // Indents by two and leaves non-ASCII characters unescaped. The replace handler puts U+FFFD in
  // place of invalid UTF-8, where the default handler would throw and no JSON would be returned.
  // The line end is added because dump writes none after the last brace.
  return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace sm::stormap
