// SPDX-License-Identifier: MIT
// The fields of every layer of the export.
#include "export/gis/layer_schemas.hpp"

#include <string_view>

namespace sm::exports {

using detail::FieldDefinition;

// Defines what the export's layers look like to OGR: their geometry type, their fields and their
// descriptive text. Each column constructor hands its dateTimes flag to its own schema, then adds
// fields one after another and keeps the number each Add returns, so the order of the calls is the
// order of the columns. Flags and the layer's content decide which optional columns exist. The
// descriptions name fields by their text, so a renamed column has to be changed there as well.
OGRwkbGeometryType GeometryOf(LayerShape shape) {
  switch (shape) {
    case LayerShape::Point: return wkbPoint;
    case LayerShape::Line: return wkbLineString;
    case LayerShape::Polygon: return wkbPolygon;
    case LayerShape::None: return wkbNone;
  }
  // The switch has no default, so a compiler can warn when a new shape is not handled; only a
  // value outside the listed ones gets here, and it yields a layer without geometry.
  return wkbNone;
}

// Adds one moment as two neighbouring fields, UTC and then CST, and returns only the number of the
// UTC one. The schema's flag makes the UTC field a real DateTime or a text of fixed width under
// the same name, so whoever fills it must write the matching kind. The CST field is text in both
// cases. Nothing may be added between the two, or the CST field no longer follows directly.
int Schema::AddMoment(const char* utcName, const char* cstName) {
  const int first = Add(m_dateTimes ? FieldDefinition{utcName, OFTDateTime} : FieldDefinition{utcName, OFTString, kUtcTextWidth});
  Add({cstName, OFTString, kCstTextWidth});
  return first;
}

// One constructor serves the layer of all reports and the layers of a single kind. The combined
// layer carries the hail, wind and rating columns together but leaves out the track size and the
// raw database values, while a single kind gets just its own measure. Names stay within ten
// characters, the limit of DBF tables, where longer ones would be cut and could collide.
ReportColumns::ReportColumns(LayerContent content, bool dateTimes, bool grid, bool withWatches, bool withOutlook, bool kml)
    : schema(dateTimes) {
  const bool all = content == LayerContent::Reports;
  const bool tornadoes = all || content == LayerContent::TornadoSegments || content == LayerContent::TornadoPoints;
  name = schema.Add({"name", OFTString, 40});
  runOrder = schema.Add({"run_order", OFTInteger, 10});
  kind = schema.Add({"kind", OFTString, 8});
  kindCode = schema.Add({"kind_code", OFTInteger, 1});
  time = schema.AddMoment("time_utc", "time_cst");
  if (tornadoes) tornado = schema.Add({"tornado_id", OFTString, 16});
  state = schema.Add({"state", OFTString, 2});
  stateFips = schema.Add({"state_fips", OFTInteger, 2});
  counties = schema.Add({"counties", OFTString, 23});
  if (tornadoes) {
    // The same member stands for either name: the combined layer calls the column f_scale, the two
    // tornado layers call it rating.
    fScale = schema.Add({all ? "f_scale" : "rating", OFTInteger, 1});
    scale = schema.Add({"scale", OFTString, 2});
    label = schema.Add({"label", OFTString, 13});
  }
  // A width of 5 with 2 decimals counts the point, so the largest value that fits is 99.99.
  if (all || content == LayerContent::Hail) hail = schema.Add({"hail_in", OFTReal, 5, 2});
  if (all || content == LayerContent::Wind) wind = schema.Add({"wind_kt", OFTInteger, 3});
  fatalities = schema.Add({"fatalities", OFTInteger, 4});
  injuries = schema.Add({"injuries", OFTInteger, 5});
  damage = schema.Add({"damage", OFTInteger, 1});
  lossUsd = schema.Add({"loss_usd", OFTReal, 14, 0});
  lossClass = schema.Add({"loss_class", OFTInteger, 1});
  cropLossUsd = schema.Add({"closs_usd", OFTReal, 14, 0});
  // The flag tornadoes is also true for the combined layer, so all must be ruled out here to keep
  // length and width to the two tornado layers.
  if (tornadoes && !all) {
    lengthMiles = schema.Add({"len_mi", OFTReal, 7, 2});
    widthYards = schema.Add({"wid_yd", OFTReal, 5, 0});
  }
  om = schema.Add({"om", OFTInteger, 10});
  source = schema.Add({"source", OFTString, 13});
  // Raw database columns appear only in the layers of one kind; db_mt is for wind alone, and the
  // four whole numbers after db_tz are for tornado segments and points.
  if (!all) {
    dbMag = schema.Add({"db_mag", OFTString, 8});
    if (content == LayerContent::Wind) dbMagType = schema.Add({"db_mt", OFTString, 2});
    dbTime = schema.Add({"db_time", OFTString, 19});
    dbZone = schema.Add({"db_tz", OFTString, 2});
    if (tornadoes) {
      fc = schema.Add({"fc", OFTInteger, 1});
      ns = schema.Add({"ns", OFTInteger, 1});
      sn = schema.Add({"sn", OFTInteger, 1});
      sg = schema.Add({"sg", OFTInteger, 2});
    }
  }
  position = schema.Add({"position", OFTString, 8});
  startLat = schema.Add({"start_lat", OFTReal, kDegreesWidth, kDegreesDecimals});
  startLon = schema.Add({"start_lon", OFTReal, kDegreesWidth, kDegreesDecimals});
  // Tornado points, hail and wind get no end columns; the combined layer has them because it also
  // holds tornadoes with a track.
  if (all || content == LayerContent::TornadoSegments) {
    endLat = schema.Add({"end_lat", OFTReal, kDegreesWidth, kDegreesDecimals});
    endLon = schema.Add({"end_lon", OFTReal, kDegreesWidth, kDegreesDecimals});
  }
  // The optional columns come last, so switching one on or off leaves the numbers of all columns
  // above unchanged. Among themselves they do shift: watches moves up one place when there is no
  // grid.
  if (grid) inGrid = schema.Add({"in_grid", OFTInteger, 1});
  if (withWatches) watches = schema.Add({"watches", OFTString, 80});
  if (withOutlook) outlook = schema.Add({"outlook", OFTString, 8});
  if (kml) style = schema.Add({"OGR_STYLE", OFTString});
}

// The fields for whole tornadoes do not depend on a content, so only the style column is optional.
// Here tornado_id has the type and width it has in ReportColumns, which lets a segment be matched
// to its tornado; a change to one needs the same change to the other.
TornadoColumns::TornadoColumns(bool dateTimes, bool kml) : schema(dateTimes) {
  name = schema.Add({"name", OFTString, 40});
  runOrder = schema.Add({"run_order", OFTInteger, 10});
  tornado = schema.Add({"tornado_id", OFTString, 16});
  time = schema.AddMoment("time_utc", "time_cst");
  rating = schema.Add({"rating", OFTInteger, 1});
  scale = schema.Add({"scale", OFTString, 2});
  label = schema.Add({"label", OFTString, 13});
  ratedBy = schema.Add({"rated_by", OFTString, 8});
  segments = schema.Add({"segments", OFTInteger, 4});
  states = schema.Add({"states", OFTInteger, 2});
  fatalities = schema.Add({"fatalities", OFTInteger, 4});
  injuries = schema.Add({"injuries", OFTInteger, 5});
  lossUsd = schema.Add({"loss_usd", OFTReal, 14, 0});
  lossClass = schema.Add({"loss_class", OFTInteger, 1});
  cropLossUsd = schema.Add({"closs_usd", OFTReal, 14, 0});
  lengthMiles = schema.Add({"len_mi", OFTReal, 7, 2});
  widthYards = schema.Add({"wid_yd", OFTReal, 5, 0});
  position = schema.Add({"position", OFTString, 8});
  startLat = schema.Add({"start_lat", OFTReal, kDegreesWidth, kDegreesDecimals});
  startLon = schema.Add({"start_lon", OFTReal, kDegreesWidth, kDegreesDecimals});
  endLat = schema.Add({"end_lat", OFTReal, kDegreesWidth, kDegreesDecimals});
  endLon = schema.Add({"end_lon", OFTReal, kDegreesWidth, kDegreesDecimals});
  if (kml) style = schema.Add({"OGR_STYLE", OFTString});
}

// Appends the five counts to a schema that already has fields, at whatever place it has reached.
// The stored numbers are therefore good only for that schema, and a second call would overwrite
// them and add the names again.
void CountColumns::AddTo(Schema& schema) {
  segments = schema.Add({"segments", OFTInteger, 7});
  tornadoes = schema.Add({"tornadoes", OFTInteger, 7});
  hail = schema.Add({"hail", OFTInteger, 7});
  wind = schema.Add({"wind", OFTInteger, 7});
  reports = schema.Add({"reports", OFTInteger, 7});
}

// Four moments take eight fields, so after the six leading columns the counts are the 15th to 19th
// fields and lead_min is the 20th. The style column, when asked for, comes after them.
WatchColumns::WatchColumns(bool dateTimes, bool kml) : schema(dateTimes) {
  name = schema.Add({"name", OFTString, 40});
  runOrder = schema.Add({"run_order", OFTInteger, 6});
  type = schema.Add({"type", OFTString, 11});
  number = schema.Add({"number", OFTInteger, 4});
  forecaster = schema.Add({"forecaster", OFTString, 40});
  // Holds "product" or "record", as the layer's description explains; the width of 7 just fits the
  // longer word.
  area = schema.Add({"area", OFTString, 7});
  issue = schema.AddMoment("issue_utc", "issue_cst");
  start = schema.AddMoment("start_utc", "start_cst");
  end = schema.AddMoment("end_utc", "end_cst");
  earlyEnd = schema.AddMoment("early_utc", "early_cst");
  counts.AddTo(schema);
  leadMinutes = schema.Add({"lead_min", OFTInteger, 7});
  if (kml) style = schema.Add({"OGR_STYLE", OFTString});
}

BoxColumns::BoxColumns(bool dateTimes, bool kml) : schema(dateTimes) {
  name = schema.Add({"name", OFTString, 40});
  runOrder = schema.Add({"run_order", OFTInteger, 6});
  type = schema.Add({"type", OFTString, 11});
  number = schema.Add({"number", OFTInteger, 4});
  start = schema.AddMoment("start_utc", "start_cst");
  end = schema.AddMoment("end_utc", "end_cst");
  // The early end has fields of its own beside the planned end, so neither value replaces the
  // other.
  earlyEnd = schema.AddMoment("early_utc", "early_cst");
  if (kml) style = schema.Add({"OGR_STYLE", OFTString});
}

AreaColumns::AreaColumns(bool dateTimes, bool kml, bool areas) : schema(dateTimes) {
  name = schema.Add({"name", OFTString, 40});
  runOrder = schema.Add({"run_order", OFTInteger, 6});
  category = schema.Add({"category", OFTString, 8});
  riskCode = schema.Add({"risk_code", OFTInteger, 2});
  day = schema.Add({"day", OFTInteger, 2});
  issue = schema.AddMoment("issue_utc", "issue_cst");
  valid = schema.AddMoment("valid_utc", "valid_cst");
  closed = schema.Add({"closed", OFTInteger, 1});
  // Only areas are closed along the border, so the layer of open lines has no such column and
  // border is -1, which must be checked before the field is set. The style column shifts with it:
  // 12th with areas, 11th without.
  border = areas ? schema.Add({"closed_by", OFTString, 8}) : -1;
  if (kml) style = schema.Add({"OGR_STYLE", OFTString});
}

ProbabilityColumns::ProbabilityColumns(bool dateTimes, bool kml) : schema(dateTimes) {
  name = schema.Add({"name", OFTString, 40});
  runOrder = schema.Add({"run_order", OFTInteger, 6});
  hazard = schema.Add({"hazard", OFTString, 7});
  level = schema.Add({"level", OFTString, 4});
  // Four characters with two decimals hold the whole range, such as 0.02 or 0.90. The hatched
  // levels have no probability and are told apart by signif and cig instead, so an empty value
  // here is meaningful and is not zero.
  probability = schema.Add({"prob", OFTReal, 4, 2});
  significant = schema.Add({"signif", OFTInteger, 1});
  intensityGroup = schema.Add({"cig", OFTInteger, 1});
  day = schema.Add({"day", OFTInteger, 2});
  issue = schema.AddMoment("issue_utc", "issue_cst");
  valid = schema.AddMoment("valid_utc", "valid_cst");
  expire = schema.AddMoment("expire_utc", "expire_cst");
  product = schema.Add({"product", OFTString, 6});
  border = schema.Add({"closed_by", OFTString, 8});
  if (kml) style = schema.Add({"OGR_STYLE", OFTString});
}

// Has no style flag and no run_order, unlike the outlook area columns. The category and risk_code
// fields match those of AreaColumns in type and width, so the counts can be related to the areas.
CategoryColumns::CategoryColumns(bool dateTimes) : schema(dateTimes) {
  name = schema.Add({"name", OFTString, 40});
  category = schema.Add({"category", OFTString, 8});
  riskCode = schema.Add({"risk_code", OFTInteger, 2});
  valid = schema.AddMoment("valid_utc", "valid_cst");
  counts.AddTo(schema);
}

std::string LayerDescription(LayerContent content) {
  // The leading space lets this follow a finished sentence. It is shared by the six report and
  // tornado layers; the other layers state their times themselves. A string_view cannot be added
  // to a literal directly, hence the std::string around it at each use.
  constexpr std::string_view kUnits =
      " Positions in degrees of WGS 84 (start_lat, start_lon, end_lat, end_lon): the database's own where position "
      "is \"database\", else the record's, rounded to the minute. Times in UTC (time_utc, a DateTime) with the CST "
      "text beside (time_cst). Losses in US dollars (loss_usd, closs_usd; loss_class the database's class before "
      "1996), lengths in statute miles (len_mi), widths in yards (wid_yd).";
  switch (content) {
    case LayerContent::Reports: return "Every report plotted, at its start point, with the fields all kinds share." + std::string(kUnits);
    case LayerContent::TornadoSegments:
      return "Tornado segments with a track, as the database gives them: a tornado that crossed state lines has one "
             "per state (tornado_id names the whole tornado; rating on the scale of its date, F before 1 February "
             "2007, EF from then)." + std::string(kUnits);
    case LayerContent::TornadoPoints: return "Tornado segments of a single point (no end of the track)." + std::string(kUnits);
    case LayerContent::Tornadoes:
      return "Whole tornadoes, each once if any of its segments was plotted, at the start of its whole track, with the "
             "whole track's rating, casualties, loss, length and width (rated_by \"segments\" where the database's "
             "values were not kept: the highest rating and the sums of its plotted segments)." + std::string(kUnits);
    case LayerContent::Hail: return "Large hail reports (hail_in: diameter in inches)." + std::string(kUnits);
    case LayerContent::Wind: return "Damaging wind reports (wind_kt: speed in knots; empty where none was measured)." + std::string(kUnits);
    case LayerContent::Watches:
      return "Watches: the area of the watch product (its LAT...LON corners; area \"product\"), or where none was "
             "kept the box its record describes, built on the earth (area \"record\"); the reports inside while it was "
             "in force (segments, tornadoes, hail, wind), lead_min minutes from the start to the first. Times in UTC "
             "(DateTime) with the CST texts beside.";
    case LayerContent::WatchBoxes:
      return "The watch boxes as the map draws them from the records, while in force from start_utc to early_utc or "
             "end_utc. Times in UTC (DateTime) with the CST texts beside.";
    case LayerContent::OutlookAreas:
      return "Outlook areas: the products' rings, and the open lines closed along the national border (closed_by), "
             "as the reports are judged by them. Times in UTC (DateTime) with the CST texts beside.";
    case LayerContent::OutlookLines:
      return "The open outlook lines as the products give them: the area lies to their right. Times in UTC (DateTime) "
             "with the CST texts beside.";
    case LayerContent::OutlookProbabilities:
      return "The probabilistic outlook of the hazard asked for (--probabilities) at the outlook time: one polygon per "
             "area of a level, the products' rings and the open lines closed along the national border (closed_by) "
             "as the categorical areas are; prob the probability (0.02-0.90), empty for the hatched levels: signif 1 "
             "for SIGN (significant severe), cig 1-3 for the conditional intensity groups. The outlook's issue, valid "
             "start and end (12 UTC) in UTC (DateTime) with the CST texts beside; product the points product of its "
             "day (PTSDY1).";
    case LayerContent::OutlookCategories:
      return "The reports plotted in each outlook category, at the outlook's valid time (valid_utc, in UTC, a DateTime, "
             "with the CST text beside).";
  }
  // Reached only for a value outside the listed contents, which then gets an empty description.
  return {};
}

}  // namespace sm::exports
