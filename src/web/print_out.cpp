// SPDX-License-Identifier: MIT
// The statistics reply of the web, from a run's --stats file.
#include "web/print_out.hpp"

#include <array>

namespace sm::web {

namespace {

using json = nlohmann::json;

// The tables of the statistics report: title, the --stats member, the label of their first
// row, and their column headings as printed.
struct TableLayout {
  const char* title;
  const char* member;
  const char* firstRow;
  std::array<const char*, 7> columns;
};
constexpr std::array<TableLayout, 3> kTables = {{
    {"LARGE HAIL", "hail", "Hail", {"075", "100", "150", "200", "300", "400", "TOT"}},
    {"DAMAGING WIND", "wind", "Wind", {"WNDG", "50", "60", "70", "80", "90", "TOT"}},
    {"TORNADO SEGMENTS", "tornadoSegments", "Segments", {"F0", "F1", "F2", "F3", "F4", "F5", "TOT"}},
}};

json Row(const char* label, const json& byColumn, const json& total) {
  json values = byColumn;
  values.push_back(total);
  return {{"label", label}, {"values", values}};
}

}  // namespace

std::optional<json> StatisticsReply(std::string_view statsText, std::string_view raw, std::string& error) {
  const json stats = json::parse(statsText.begin(), statsText.end(), nullptr, false);
  if (stats.is_discarded() || !stats.is_object()) {
    error = "the statistics file is no JSON object";
    return std::nullopt;
  }
  try {
    const json& totals = stats.at("totals");
    json out;
    out["commandLine"] = stats.at("commandLine");
    out["totals"] = {{"TOT", totals.at("reports")},
                     {"TORN", totals.at("tornadoSegments")},
                     {"HAIL", totals.at("hail")},
                     {"WIND", totals.at("wind")},
                     {"FATALITIES", totals.at("fatalities")},
                     {"INJURIES", totals.at("injuries")}};
    const json& period = stats.at("period");
    out["period"] = period.at("text");
    if (period.contains("begin") && !period.at("begin").is_null() && !period.at("end").is_null()) {
      out["periodCst"] = {period.at("begin").at("cst"), period.at("end").at("cst")};
      out["periodUtc"] = {period.at("begin").at("utc"), period.at("end").at("utc")};
    }
    out["nonTornadicReports"] = totals.at("hail").get<long long>() + totals.at("wind").get<long long>();
    out["hailReports"] = totals.at("hail");
    out["windReports"] = totals.at("wind");
    out["tornadoSegments"] = totals.at("tornadoSegments");
    const json& unrated = stats.at("tornadoSegments").at("unrated");
    if (unrated.at("segments").get<double>() > 0) out["unrated"] = unrated;
    // The ratings on the scale of the period's dates (F before 1 February 2007, EF from then),
    // where the run counted its whole tornadoes; else as the print-out heads them.
    const bool counted = stats.contains("tornadoes") && stats.at("tornadoes").is_object();
    const std::string scale = counted ? stats.at("tornadoes").at("scale").get<std::string>() : std::string("F");
    auto ratings = [&scale] {
      json columns = json::array();
      for (int rating = 0; rating <= 5; ++rating) columns.push_back(scale + std::to_string(rating));
      columns.push_back("TOT");
      return columns;
    };
    json tables = json::array();
    for (const TableLayout& t : kTables) {
      const json& table = stats.at(t.member);
      json columns = json::array();
      for (const char* c : t.columns) columns.push_back(c);
      if (std::string_view(t.member) == "tornadoSegments") columns = ratings();
      tables.push_back({{"title", t.title},
                        {"columns", columns},
                        {"rows", json::array({Row(t.firstRow, table.at("byColumn"), table.at("inColumns")),
                                              Row("Fatalities", table.at("fatalitiesByColumn"), table.at("fatalities")),
                                              Row("Injuries", table.at("injuriesByColumn"), table.at("injuries"))})}});
    }
    if (counted) {
      // The whole tornadoes by the rating of their whole tracks, beside the segments.
      const json& tornadoes = stats.at("tornadoes");
      long long rated = 0;
      for (const json& n : tornadoes.at("byRating")) rated += n.get<long long>();
      tables.push_back({{"title", "WHOLE TORNADOES"},
                        {"columns", ratings()},
                        {"rows", json::array({Row("Tornadoes", tornadoes.at("byRating"), rated)})}});
    }
    out["tables"] = tables;
    if (!stats.at("furtherSelection").is_null()) out["furtherSelection"] = stats.at("furtherSelection");
    // The whole tornadoes beside the segments, where the run counted them.
    if (counted) out["tornadoes"] = stats.at("tornadoes");
    out["watches"] = stats.at("watches");
    out["outlookAreas"] = stats.at("outlookAreas");
    out["verification"] = stats.at("verification");
    // The print-out as it reads on paper, its lines ended by LF.
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
    }
    out["text"] = text;
    return out;
  } catch (const json::exception& e) {
    error = std::string("the statistics file lacks a figure: ") + e.what();
    return std::nullopt;
  }
}

}  // namespace sm::web
