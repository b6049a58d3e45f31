// SPDX-License-Identifier: MIT
// The first-order stations and upper-air sites that no airport list holds.
#include "import/key_sites.hpp"

#include <string>

namespace sm::importer {

namespace {

// Supplies a fixed table of weather sites as Station records, in the same form as stations read
// from a list. A row keeps its position in whole degrees and minutes, so it can be compared digit
// by digit with the source list. KeySitesBeyondAirports walks the table once, turns each position
// into decimal degrees north and west, passes the WMO number on for conversion and marks where the
// record came from.
struct Site {
  // The three texts point at string literals, so a row owns no memory and the table can be
  // constexpr.
  const char* identifier;
  const char* state;
  // At most 16 characters in this table; some names stop in the middle of a word, as DUGWAY PRVG
  // GROU does.
  const char* name;
  // Minutes run from 0 to 59 and are added to the degrees, so the pair can only express a northern
  // latitude.
  int latDegrees, latMinutes;    // north
  // Counted westward past 180 instead of changing sign: 360 00 less 174 07 gives 185 53.
  int lonDegrees, lonMinutes;    // west (Shemya, 174 07 E, is 185 53 W)
  // The loop below hands -1 to StationNumberOfWmo like any other value, without a test of its own.
  int wmo;                       // -1 where the list gives none
};

// From the NCAR/AWC station list (stations.txt, 2 January 2019): state, name, the latitude
// and longitude in degrees and minutes, the WMO number.
constexpr Site kSites[] = {
    {"2C2", "NM", "WHITE SANDS TEST", 32, 22, 106, 28, 74734},
    {"AFF", "CO", "USAF ACADEMY/COS", 38, 58, 104, 49, 74531},
    {"AKQ", "VA", "NORFOLK/WAKEFLD", 36, 59, 77, 0, -1},
    {"ANJ", "MI", "SAULT STE MARIE", 46, 28, 84, 22, 72734},
    {"ANN", "AK", "ANNETTE ISLAND", 55, 2, 131, 34, 70398},
    {"APX", "MI", "GAYLORD/ALPENA", 44, 54, 84, 43, 72634},
    {"BKF", "CO", "BUCKLEY ANGB/DEN", 39, 43, 104, 45, -1},
    {"BMX", "AL", "BRMNGHM/ALABASTR", 33, 10, 86, 46, 72230},
    {"CDS", "TX", "CHILDRESS", 34, 26, 100, 17, -1},
    {"CHH", "MA", "CHATHAM", 41, 40, 69, 58, 74494},
    {"CVS", "NM", "CANNON AFB/CLOVI", 34, 22, 103, 19, -1},
    {"DGX", "MS", "BRANDON/JACKSON", 32, 17, 89, 59, -1},
    {"DNR", "CO", "DENVER/STAPLETON", 39, 45, 104, 52, 72469},
    {"DPG", "UT", "DUGWAY PRVG GROU", 40, 12, 112, 55, 74003},
    {"DRA", "NV", "DESERT R/MERCURY", 36, 37, 116, 2, 72387},
    {"DTX", "MI", "DETROIT/WHITE LK", 42, 42, 83, 28, 72632},
    {"EDW", "CA", "EDWARDS AFB", 34, 53, 117, 52, 72381},
    {"END", "OK", "ENID/VANCE AFB", 36, 19, 97, 55, -1},
    {"EPZ", "NM", "SANTA TERESA/88D", 31, 52, 106, 42, 72364},
    {"FGZ", "AZ", "FLAGSTAFF/BELLEM", 35, 14, 111, 49, 72376},
    {"FWD", "TX", "FORT WORTH", 32, 49, 97, 17, 72249},
    {"GYX", "ME", "GRAY/PORTLAND", 43, 53, 70, 15, 74389},
    {"HMN", "NM", "HOLLOMAN AFB", 32, 51, 106, 5, 74732},
    {"HMO", "HI", "MOLOKAI/KUKUI", 21, 8, 157, 11, -1},
    {"ILN", "OH", "WILMINGTON", 39, 26, 83, 48, 72426},
    {"ILX", "IL", "LINCOLN", 40, 9, 89, 20, 74560},
    {"JUA", "PR", "SAN JUAN/CAYEY", 18, 7, 66, 5, -1},
    {"KEY", "FL", "KEY WEST", 24, 33, 81, 47, -1},
    {"LIX", "LA", "SLIDELL/88D", 30, 20, 89, 50, 72233},
    {"LKN", "NV", "ELKO/WFO", 40, 52, 115, 43, 72582},
    {"LRF", "AR", "LITTLE ROCK AFB", 34, 55, 92, 9, -1},
    {"LZK", "AR", "N. LITTLE ROCK", 34, 50, 92, 16, 72340},
    {"MFL", "FL", "MIAMI/WFO", 25, 45, 80, 22, 72202},
    {"MHX", "NC", "MOREHEAD/NEWPORT", 34, 46, 76, 52, 72305},
    {"MPX", "MN", "CHANHASSEN", 44, 51, 93, 34, 72649},
    {"NID", "CA", "CHINA LAKE (NAF)", 35, 40, 117, 40, 74612},
    {"NKT", "NC", "CHERRY POINT", 34, 54, 76, 53, 72309},
    {"NKX", "CA", "MIRAMAR NAS/SAN", 32, 52, 117, 8, 72293},
    {"OFF", "NE", "OFFUTT AFB/BELLE", 41, 7, 95, 55, 72554},
    {"OKX", "NY", "BROOKHAVEN/UPTON", 40, 52, 72, 52, 72501},
    {"OTX", "WA", "SPOKANE", 47, 41, 117, 38, 72786},
    {"POE", "LA", "FORT POLK FR", 31, 3, 93, 12, 72239},
    {"PSR", "AZ", "PHOENIX/WFO", 33, 26, 112, 1, 74626},
    {"REV", "NV", "RENO/WFO", 39, 34, 119, 48, 72489},
    {"RNK", "VA", "ROANOKE/BLACKSBG", 37, 12, 80, 24, 72318},
    {"SMP", "WA", "STAMPEDE PASS", 47, 17, 121, 20, -1},
    {"SYA", "AK", "EARECKSON/SHEMYA", 52, 43, 185, 53, 70414},
    {"TBW", "FL", "TAMPA BAY/RUSKIN", 27, 42, 82, 24, 72210},
    {"TFX", "MT", "GREAT FALLS/88D", 47, 28, 111, 23, 72776},
    {"TWC", "AZ", "TUCSON/WFO", 32, 14, 110, 57, 72274},
    {"UNR", "SD", "RAPID CITY/WFO", 44, 4, 103, 12, 72662},
    {"VBG", "CA", "VANDENBERG AFB", 34, 44, 120, 35, 72393},
    {"VEF", "NV", "LAS VEGAS/WFO", 36, 3, 115, 11, 72388},
    {"WAL", "VA", "WALLOPS ISLAND", 37, 56, 75, 28, 72402},
    {"WEY", "MT", "WEST YELLOWSTONE", 44, 38, 111, 5, 72676},
    {"XMR", "FL", "CAPE CANAVERAL", 28, 28, 80, 34, 74794},
};

}  // namespace

// Builds a new vector on each call, in table order, which the caller owns and may change.
std::vector<Station> KeySitesBeyondAirports() {
  std::vector<Station> sites;
  for (const Site& s : kSites) {
    Station station;
    station.identifier = s.identifier;
    station.state = s.state;
    station.name = s.name;
    // The divisor must be 60.0: with an integer 60 the minutes would be lost. FWD at 32 49 becomes
    // 32 + 0.8167 = 32.8167.
    station.lat = s.latDegrees + s.latMinutes / 60.0;
    // West is positive here, so FWD at 97 17 becomes 97.2833 and SYA at 185 53 becomes 185.8833.
    station.lonWest = s.lonDegrees + s.lonMinutes / 60.0;
    station.number = StationNumberOfWmo(s.wmo);
    station.priority = 0;  // key stations keep a place first
    // Names this table and the row, where no input file could be named as the origin.
    station.source = std::string("the importer's table of key sites: ") + s.identifier;
    sites.push_back(station);
  }
  return sites;
}

}  // namespace sm::importer
