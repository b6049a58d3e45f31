// SPDX-License-Identifier: MIT
// The options every subcommand shares.
#include "verify/run_common.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <new>

#include "platform/options.hpp"
#include "verify/days.hpp"
#include "geometry/sphere.hpp"

namespace sm::verify {

namespace {

// Joins the extensions for the usage messages, with " or " before the last and commas before the
// others: two formats give ".csv or .json", three give ".tif, .csv or .json".
std::string FormatList(const std::vector<Format>& formats) {
  std::string list;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) list += i + 1 == formats.size() ? " or " : ", ";
    switch (formats[i]) {
      case Format::GeoTiff: list += ".tif"; break;
      case Format::Csv: list += ".csv"; break;
      case Format::Json: list += ".json"; break;
      case Format::Png: list += ".png"; break;
      case Format::Svg: list += ".svg"; break;
      case Format::Pdf: list += ".pdf"; break;
    }
  }
  return list;
}

// Turns a date option into a day number. The option's name and its text are put before the
// parser's reason, so that the user sees which of several dates was refused.
long DateOption(const std::string& text, const std::string& option) {
  std::string error;
  const std::optional<long> day = ParseDate(text, error);
  if (!day) {
    // The reader's own reason may already say how to write it.
    const bool says = error.find("write ") != std::string::npos;
    throw UsageError(option + " " + text + ": " + error + (says ? "" : " (write YYYY-MM-DD, as 2011-04-27)"));
  }
  return *day;
}

}  // namespace

CommonRun ReadCommonOptions(const CommonOptions& options, const std::vector<Format>& formats) {
  CommonRun run;
  if (!options.date.empty()) {
    // A single day and a range could contradict each other, so giving both is refused instead of
    // letting one win.
    if (!options.from.empty() || !options.to.empty()) throw UsageError("--date names one day: give it without --from and --to");
    run.firstDay = run.lastDay = DateOption(options.date, "--date");
  } else {
    // Half a period is refused too: a missing end is not taken as today or as the other end.
    if (options.from.empty() || options.to.empty()) {
      throw UsageError("the period is missing: give --from and --to (YYYY-MM-DD), or --date for one day");
    }
    run.firstDay = DateOption(options.from, "--from");
    run.lastDay = DateOption(options.to, "--to");
    // Equal dates pass, since both ends belong to the period; such a run covers one day, as with
    // --date.
    if (run.lastDay < run.firstDay) throw UsageError("--to " + options.to + " is before --from " + options.from);
  }
  if (options.kind == "tornado") {
    run.hazard = Hazard::Tornado;
  } else if (options.kind == "hail") {
    run.hazard = Hazard::Hail;
  } else if (options.kind == "wind") {
    run.hazard = Hazard::Wind;
  } else if (options.kind == "severe") {
    run.hazard = Hazard::Severe;
  } else {
    throw UsageError("--kind " + options.kind + ": write tornado, hail, wind or severe");
  }
  run.significant = options.significant;
  if (options.outputs.empty()) throw UsageError("no --output: name at least one file (" + FormatList(formats) + ")");
  for (const std::string& output : options.outputs) {
    const std::optional<Format> format = FormatOf(output);
    // Two cases end here: an extension that gives no format at all, and a known format that this
    // subcommand does not write. The message lists the accepted ones for both.
    if (!format || std::find(formats.begin(), formats.end(), *format) == formats.end()) {
      throw UsageError("--output " + output + ": the name's extension chooses the format: " + FormatList(formats));
    }
    std::error_code ec;
    run.outputs.push_back({std::filesystem::absolute(output, ec), *format});
  }
  // The installation is looked up last, so a mistake in the options is reported before any trouble
  // in finding it.
  run.installation = Installation::Find(options.dir);
  return run;
}

std::string ReportsName(Hazard hazard, bool significant) {
  return std::string("the ") + (significant ? "significant " : "") + std::string(HazardName(hazard)) + " reports";
}

std::string PeriodText(long firstDay, long lastDay) {
  return firstDay == lastDay ? DateText(firstDay) : DateText(firstDay) + " to " + DateText(lastDay);
}

std::string SoftwareText() { return platform::VersionText("stormap-verify"); }

// The order of the handlers matters: UsageError is itself caught by the std::exception handler, so
// it must be tested first or its exit status 2 would become 1.
int RunGuarded(std::ostream& err, const std::function<void()>& body) {
  try {
    body();
    return 0;
  } catch (const UsageError& e) {
    err << "stormap-verify: " << e.what() << '\n';
    return 2;
  } catch (const std::bad_alloc&) {
    err << "stormap-verify: out of memory; nothing was written\n";
    return 1;
  } catch (const std::exception& e) {
    err << "stormap-verify: " << e.what() << '\n';
    return 1;
  }
}

double ParseDistanceKm(const std::string& text, const std::string& option) {
  // The number is the leading run of digits and points, and the rest is the unit. A sign is in
  // neither set, so "-5km" has an empty number and is refused.
  std::size_t end = 0;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, value);
  const std::string unit = text.substr(end);
  // The whole run must be one number: for "1.2.3" the conversion stops at the second point, short
  // of end, and the text is refused. The unit must match exactly, so "25 mi" with a blank fails as
  // well.
  if (end == 0 || ec != std::errc() || ptr != text.data() + end || !(value >= 0) ||
      (unit != "" && unit != "mi" && unit != "km")) {
    throw UsageError(option + " " + text + ": write a distance such as 25mi or 40km");
  }
  // No unit counts as miles: "25" and "25mi" give the same result, about 40.2 km, while "40km" is
  // returned as 40.
  return unit == "km" ? value : value * geometry::kKmPerMile;
}

}  // namespace sm::verify
