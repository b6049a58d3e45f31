// SPDX-License-Identifier: MIT
// stormap's named options (--from 1974-04-03 --center BNA --ef 3+ ...): read strictly, and
// turned into the command line they stand for, with what the line cannot say as a further
// selection beside it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/iso_time.hpp"
#include "common/run_settings.hpp"
#include "filters/further_selection.hpp"
#include "platform/options.hpp"

namespace sm::stormap {

/// The named options, as our option parser takes them, in the order of the help.
[[nodiscard]] std::span<const platform::ExtraOption> NamedOptionList();

/// True for a named option that builds the command line: every one but --stats, --strict and
/// --capabilities.
[[nodiscard]] bool BuildsTheLine(std::string_view option) noexcept;

/// The centre of the map: a station identifier or a point.
struct NamedCentre {
  std::string station;               ///< upper case, as given; empty for a point
  std::optional<common::LatLon> point;  ///< degrees north and east (west negative)
};

/// A county: its state's FIPS number, and its own three-digit number or its name.
struct NamedCounty {
  int stateFips = 0;
  int county = 0;    ///< 1-999; 0 while only the name is known
  std::string name;  ///< upper case, as given with NAME,ST; empty for a FIPS code
};

/// What the named options of a run ask for, read and checked. Ranges are in the records'
/// units: F-scale, hundredths of an inch, knots, people, damage class.
struct NamedRequest {
  bool buildsLine = false;  ///< some option that builds the line was given
  bool strict = false;      ///< --strict
  bool capabilities = false;
  std::optional<std::string> statsFile;  ///< --stats, as typed

  common::CstMoment begin, end;
  std::optional<NamedCentre> centre;
  std::string scaleText;  ///< the scale as the line writes it ("10", "2.5"); empty without --scale
  bool tornadoes = true, hail = true, wind = true;  ///< --reports
  std::optional<filters::Range> rating;  ///< --ef of rated tornadoes
  bool unratedOnly = false;              ///< --ef EFU
  std::optional<filters::Range> hailSize, windSpeed, killed, injured, damage;
  std::vector<int> states;  ///< FIPS numbers, in the order given, without repeats
  std::optional<NamedCounty> county;
  std::optional<filters::GroundRadius> radius;  ///< the distance only; the centre is the run's
  bool counties = false;
  common::BaseMapResolution resolution = common::BaseMapResolution::Standard;
  bool roads = false;
  std::optional<int> lineWidth;
  common::WatchKinds watchKinds = common::WatchKinds::None;
  bool watchesIssued = false;
  std::optional<int> forecaster;
  std::optional<int> outlookTime;  ///< hhmm CST
  bool showRatings = false, showHail = false, showWind = false;
  bool ignoreYear = false, ignoreMonth = false, ignoreDay = false, ignoreTime = false;
  std::string gridName, saveImageName, loadImageName;  ///< upper case; empty when not given
  bool printRecords = false, print = false;
};

/// Reads the named options of options.extras (the command-line text must be empty when one
/// that builds the line is given; with --utc a time without a zone is UTC). Needs nothing of
/// the installation. On a usage error returns nothing, and error is the one line to show
/// (without the program name): the option, what is wrong with it, and the accepted form.
[[nodiscard]] std::optional<NamedRequest> ReadNamedOptions(const platform::PlatformOptions& options, std::string& error);

/// What the installation tells the building of the line.
struct InstallationLookups {
  /// Whether the station file holds an identifier (upper case).
  std::function<bool(std::string_view identifier)> stationKnown;
  /// The three-digit numbers of the counties of a state whose name is name (upper case, "
  /// COUNTY" or " PARISH" left off), and whether the installation names its counties at all.
  std::function<std::vector<int>(int stateFips, std::string_view name, bool& namesKnown)> countiesNamed;
};

/// The command line the named options stand for, and what it cannot say.
struct NamedRun {
  std::string line;  ///< the command line, exactly as typed after the options it would be
  /// What the line cannot say; its radius has no centre yet (the run's map centre is it).
  filters::FurtherSelection further;
  std::vector<std::string> notes;  ///< how a value was taken (a point moved to whole minutes, KBNA read as BNA)
  /// A centre given as an ICAO identifier (KXYZ) whose station (XYZ) is not in the station
  /// file: the run ends as for a station that is not found, and line is empty.
  std::string missingStation;
};

/// Builds the line of a request that builds one. On a usage error (a county that is not
/// found, a name that the line would read as a keyword) returns nothing with error as for
/// ReadNamedOptions.
[[nodiscard]] std::optional<NamedRun> BuildNamedRun(const NamedRequest& request, const InstallationLookups& lookups,
                                                    std::string& error);

/// The counties of a state named so in the name columns of a CNTYMAP.DAT text (columns 1-5 the
/// five-digit FIPS code, 7-57 the name), the name compared without regard to letter case and
/// to a trailing " COUNTY" or " PARISH"; namesKnown tells whether the text names any county.
[[nodiscard]] std::vector<int> CountiesNamedIn(std::string_view countyMapText, int stateFips, std::string_view name,
                                               bool& namesKnown);

}  // namespace sm::stormap
