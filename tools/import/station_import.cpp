// SPDX-License-Identifier: MIT
// Station lists into the master station file STANDARD.STN, and station lookup for importers.
#include "import/station_import.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/numbers.hpp"
#include "import/csv.hpp"
#include "import/key_stations.hpp"
#include "common/station_list.hpp"

namespace sm::importer {

namespace {
// The station lists and the flight counts per airport are about a megabyte each.
constexpr std::size_t kLargestList = std::size_t{64} << 20;
}  // namespace

namespace {

// Accepts exactly three characters, capitals and digits only. Lower case is refused, not folded,
// and a true result also tells callers that the first character may be read.
bool IsIdentifier(const std::string& id) {
  if (id.size() != 3) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// first counts from zero, so the column a list calls 40 is 39 here. A start past the end gives an
// empty text, since substr of a string_view would throw there; a line that ends inside the field
// gives what is left of it.
std::string Slice(const std::string& line, std::size_t first, std::size_t width) {
  if (first >= line.size()) return {};
  return Cleaned(std::string_view(line).substr(first, width));
}

// "35 23N" or "097 36W": degrees and minutes with a hemisphere letter; east and south negative.
bool ParseDegreesMinutes(const std::string& text, double& value) {
  if (text.size() < 3) return false;
  const char hemisphere = text.back();
  const std::string body(common::TrimBlanks(std::string_view(text).substr(0, text.size() - 1)));
  const std::size_t blank = body.find(' ');
  if (blank == std::string::npos) return false;
  double degrees = 0;
  double minutes = 0;
  // Both halves must be numbers: "35 23N" splits at the blank into 35 and 23 and gives 35 + 23/60
  // = 35.383.
  if (!ParseCsvNumber(body.substr(0, blank), degrees) || !ParseCsvNumber(body.substr(blank + 1), minutes)) return false;
  if (minutes < 0 || minutes >= 60) return false;
  value = degrees + minutes / 60.0;
  if (hemisphere == 'S' || hemisphere == 'E') value = -value;
  // value is already set when the letter is judged, so callers must use it only after a true
  // result.
  return hemisphere == 'N' || hemisphere == 'S' || hemisphere == 'E' || hemisphere == 'W';
}

// East longitudes (the far Aleutians) become west longitudes beyond 180.
double WestOf(double lonWest) { return lonWest < 0 ? lonWest + 360.0 : lonWest; }

// The station file keeps hundredths of a degree in signed 16-bit fields, which end at 32767. A
// longitude just under 327 becomes at most 32700 and still fits; one of 330 would wrap to a
// negative number.
bool PositionFits(double lat, double lonWest) {
  return lat > -90 && lat < 90 && lonWest >= 0 && lonWest < 327 && std::isfinite(lat) && std::isfinite(lonWest);
}

// Places in the station file go to the stations forecasters use first (first-order weather
// stations and upper-air sites, priority 0); an airport list has no importance of its own,
// so after those come the airports by their traffic (priority 1, busiest first, where a
// traffic list is given), then by the kind of field their names tell.
constexpr int kKeyPriority = 0;
constexpr int kTrafficPriority = 1;

// Smaller numbers win places first. The tests run from the most to the least important word, so a
// name with both REGIONAL and INTL gets 2. The id must not be empty, as its first character is
// read.
int AirportPriority(const std::string& id, const std::string& name) {
  if (IsKeyStation(id)) return kKeyPriority;
  // Identifiers that start with a digit are small private or local fields.
  const std::string upper = common::UpperCase(name);
  int p = 6;
  if (upper.find("INTERNATIONAL") != std::string::npos || upper.find("INTL") != std::string::npos) {
    p = 2;
  } else if (upper.find("REGIONAL") != std::string::npos) {
    p = 3;
  } else if (upper.find("MUNICIPAL") != std::string::npos || upper.find("COUNTY") != std::string::npos) {
    p = 4;
  }
  // The penalty comes on top of the name's rank: a municipal field gets 4, but 4 + 2 = 6 if its
  // identifier starts with a digit, level with a letter identifier whose name tells nothing.
  if (id[0] >= '0' && id[0] <= '9') p += 2;
  return p;
}

enum class ListKind { StationsTxt, SfStns, Airports, StationFile };

// The file name is asked first because a .STN file is binary, and its bytes should not be searched
// for text headers. Text lists are told apart by their content, and text that matches no test is
// read as SfStns.
ListKind KindOf(const std::string& path, const std::string& bytes) {
  const std::string name = common::UpperCase(BaseName(path));
  if (name.size() > 4 && name.substr(name.size() - 4) == ".STN") return ListKind::StationFile;
  if (bytes.rfind("iata,", 0) == 0 || bytes.rfind("\"iata\",", 0) == 0) return ListKind::Airports;
  if (bytes.rfind("!", 0) == 0 || bytes.find("\nCD  STATION") != std::string::npos) return ListKind::StationsTxt;
  return ListKind::SfStns;
}

// Puts the bytes together low byte first, whatever the byte order of the machine. Each byte is
// widened to unsigned before its shift, because shifting a high byte by 24 in a signed int could
// overflow.
std::int32_t Int32At(const unsigned char* b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

// The cast to a signed type brings back negative values such as southern latitudes: the bytes 2E
// FB make 0xFB2E, which is -1234.
std::int16_t Int16At(const unsigned char* b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

// Writes the low bytes of value, lowest first, and drops the rest. A negative number passed as its
// unsigned pattern survives this: -1234 is 0xFFFFFB2E, stored in two bytes as 2E FB, which Int16At
// reads back as -1234.
void PutInt(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Numbers of block 72 lose their block digits, so 72357 becomes 357, while 71508 stays whole.
// Zero, negative numbers and numbers of more than five digits count as no number.
std::int32_t StationNumberOfWmo(long wmo) noexcept {
  if (wmo <= 0 || wmo > 99999) return kNoStationNumber;
  if (wmo / 1000 == 72) return static_cast<std::int32_t>(wmo % 1000);
  return static_cast<std::int32_t>(wmo);
}

// Reads one list of any of the four kinds. The text kinds each fill a Station in their own branch
// and then pass the same checks of country, identifier, position, name and state; a row that fails
// is left out and the reading goes on.
std::vector<Station> ReadStationList(const std::string& path, Reporter& reporter) {
  const std::string bytes = ReadWholeFile(path, kLargestList);
  const std::string file = BaseName(path);
  std::vector<Station> out;
  long otherCountries = 0;
  const ListKind kind = KindOf(path, bytes);

  // Binary records are taken as they stand and returned here, without the checks that rows of the
  // text lists go through below.
  if (kind == ListKind::StationFile) {
    if (bytes.size() % 16 != 0) reporter.Skip(file, 0, "ends in a fragment shorter than a 16-byte record (ignored)");
    for (std::size_t at = 0; at + 16 <= bytes.size(); at += 16) {
      const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      Station s;
      s.identifier = Cleaned(std::string_view(bytes).substr(at, 6));
      // Fillers only hold places between the letter groups; LayOutStations makes new ones where
      // they are needed.
      if (s.identifier.empty()) continue;  // a filler record
      s.number = Int32At(b + 6);
      s.lat = Int16At(b + 12) / 100.0;
      s.lonWest = Int16At(b + 14) / 100.0;
      // Records are numbered from one for messages: the record at byte 32 is number 3.
      s.source = file + ":" + std::to_string(at / 16 + 1);
      out.push_back(s);
    }
    return out;
  }

  const std::vector<std::string> lines = SplitLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const long lineNo = static_cast<long>(i + 1);
    Station s;
    s.source = file + ":" + std::to_string(lineNo);
    std::string country;
    std::string icao;
    if (kind == ListKind::StationsTxt) {
      // Data rows have a degrees-and-minutes latitude at columns 40-45; headers do not.
      if (line.empty() || line[0] == '!' || line.size() < 55) continue;
      double lat = 0;
      double lon = 0;
      // A row without a latitude is taken for a heading and passed over silently. Once the
      // latitude has been read the row is known to be data, so a bad longitude is reported.
      if (!ParseDegreesMinutes(Slice(line, 39, 6), lat)) continue;
      if (!ParseDegreesMinutes(Slice(line, 47, 7), lon)) {
        reporter.Skip(file, lineNo, "longitude \"" + Slice(line, 47, 7) + "\" is not degrees and minutes");
        continue;
      }
      s.state = Slice(line, 0, 2);
      s.name = Slice(line, 3, 16);
      icao = Slice(line, 20, 4);
      s.identifier = Slice(line, 26, 3);
      double wmo = 0;
      if (ParseCsvNumber(Slice(line, 32, 5), wmo)) s.number = StationNumberOfWmo(std::lround(wmo));
      s.lat = lat;
      s.lonWest = WestOf(lon);
      if (line.size() > 79 && line[79] >= '0' && line[79] <= '9') s.priority = line[79] - '0';
      // Column 72 marks the upper-air sites: a rawinsonde site (X) is a station forecasters use.
      if (line.size() > 71 && line[71] == 'X') s.priority = kKeyPriority;
      country = Slice(line, 81, 2);
    } else if (kind == ListKind::SfStns) {
      if (line.empty() || line[0] == '!' || line.size() < 60) continue;
      icao = Slice(line, 0, 8);
      double number = 0;
      // The last of the six digits is dropped by whole-number division: 723570 gives 72357, which
      // is stored as 357. 999999 has to be excluded by name, because a tenth of it, 99999, would
      // still pass the range check of StationNumberOfWmo.
      if (ParseCsvNumber(Slice(line, 9, 6), number) && number != 999999) s.number = StationNumberOfWmo(std::lround(number) / 10);
      s.state = Slice(line, 49, 2);
      s.name = Slice(line, 16, 32);
      country = Slice(line, 52, 2);
      double lat = 0;
      double lon = 0;
      double priority = 0;
      if (!ParseCsvNumber(Slice(line, 55, 6), lat) || !ParseCsvNumber(Slice(line, 61, 7), lon)) {
        reporter.Skip(file, lineNo, "no position in hundredths of a degree at columns 56-68");
        continue;
      }
      s.lat = lat / 100.0;
      // The list counts east as positive and the program counts west, hence the change of sign:
      // -9760 becomes 97.60 west. An eastern 17400 becomes -174 and then 186 through WestOf.
      s.lonWest = WestOf(-lon / 100.0);
      if (ParseCsvNumber(Slice(line, 74, 4), priority) && priority >= 0 && priority <= 9) s.priority = static_cast<int>(priority);
    } else {
      if (i == 0 || common::TrimBlanks(line).empty()) continue;
      const std::vector<std::string> f = SplitCsvLine(line);
      if (f.size() < 7) {
        reporter.Skip(file, lineNo, "fewer than 7 fields");
        continue;
      }
      s.identifier = Cleaned(f[0]);
      s.state = Cleaned(f[3]);
      // The city first, as people look a place up, and the field's own name after it.
      const std::string city = Cleaned(f[2]);
      const std::string field = Cleaned(f[1]);
      // A field named like its city is written once; otherwise city "Ames" and field "Ames
      // Municipal" give "Ames (Ames Municipal)". With either one empty, the other stands alone.
      s.name = city.empty() ? field : field.empty() || field == city ? city : city + " (" + field + ")";
      country = Cleaned(f[4]);
      if (country == "USA") country = "US";
      double lat = 0;
      double lon = 0;
      if (!ParseCsvNumber(f[5], lat) || !ParseCsvNumber(f[6], lon)) {
        reporter.Skip(file, lineNo, "latitude or longitude is not a number");
        continue;
      }
      s.lat = lat;
      s.lonWest = WestOf(-lon);
      // The rank is judged by the field's own name, not the joined one, so that a city with a word
      // such as International in its name does not lift its airfield.
      if (IsIdentifier(s.identifier)) s.priority = AirportPriority(s.identifier, f[1]);
    }
    s.name = common::TitleCase(s.name);
    // This comes before the identifier and position checks so that foreign stations are counted
    // into one note at the end instead of being reported row by row. A row with an empty country
    // is counted among them.
    if (country != "US" && country != "CA") {
      ++otherCountries;
      continue;
    }
    // A list without the three-character identifier still names most stations through
    // their ICAO identifier: K + three characters in the United States, C + three in Canada.
    if (s.identifier.empty() && icao.size() == 4 && (icao[0] == 'K' || icao[0] == 'C')) s.identifier = icao.substr(1);
    // An ICAO identifier such as KOKC has become OKC by now. One with another first letter, or of
    // another length, has left the identifier empty, and the row ends here.
    if (!IsIdentifier(s.identifier)) {
      reporter.Skip(file, lineNo, "no three-character identifier (\"" + s.identifier + "\", ICAO \"" + icao + "\")");
      continue;
    }
    // Overrides whatever priority the list itself gave, so a key station ranks the same from each
    // of the text lists.
    if (IsKeyStation(s.identifier)) s.priority = kKeyPriority;
    if (!PositionFits(s.lat, s.lonWest)) {
      reporter.Skip(file, lineNo, s.identifier + ": position outside the range of the station file");
      continue;
    }
    // The given name is copied first because NameText writes its result into s.name, and the
    // message needs both.
    if (const std::string given = s.name; !NameText(given, s.name)) {
      reporter.Adjust(file, lineNo, s.identifier + ": name \"" + given + "\" holds bytes that are no text; stored as \"" + s.name + "\"");
    }
    if (const std::string given = s.state; !StateLetters(given, s.state)) {
      reporter.Adjust(file, lineNo, s.identifier + ": state \"" + given + "\" is no two-letter abbreviation; stored as " +
                                        std::string(kUnknownStateMark));
    }
    out.push_back(s);
  }
  if (otherCountries > 0) {
    reporter.Note(file + ": " + Counted(otherCountries, "station", "stations") + " outside the United States and Canada left out");
  }
  return out;
}

std::string StationNamesCsv(const std::vector<Station>& stations) {
  std::string csv = "id,name,state,latitude,longitude\n";
  for (const Station& s : stations) {
    std::string name = s.name;
    // The name is the one quoted column, as it may hold commas. Turning its double quotes into
    // single ones keeps the quoted text from ending early.
    std::replace(name.begin(), name.end(), '"', '\'');
    // The longitude is turned back to east positive, so 97.6 west is written as -97.60; adding 0.0
    // keeps a negative zero from printing as -0.00.
    char position[48];
    // The station file holds hundredths of a degree: the table gives what a lookup finds.
    std::snprintf(position, sizeof position, "%.2f,%.2f", common::RoundToWhole(s.lat * 100.0) / 100.0,
                  -common::RoundToWhole(s.lonWest * 100.0) / 100.0 + 0.0);
    csv += s.identifier + ",\"" + name + "\"," + s.state + "," + position + "\n";
  }
  return csv;
}

// Lays out one record: identifier in bytes 0-5, number in 6-9, state in 10-11, latitude in 12-13,
// longitude in 14-15. ReadStationList and FoundAsProgramDoes read at these same offsets, so a
// change here must be made there too.
std::array<unsigned char, 16> StationRecordBytes(const Station& station) {
  std::array<unsigned char, 16> r{};
  const std::string id = Fitted(station.identifier, 6);
  for (std::size_t i = 0; i < 6; ++i) r[i] = static_cast<unsigned char>(id[i]);
  PutInt(&r[6], static_cast<std::uint32_t>(station.number), 4);
  const std::string state = Fitted(station.state, 2);
  r[10] = static_cast<unsigned char>(state[0]);
  r[11] = static_cast<unsigned char>(state[1]);
  // The rounded value passes through a signed integer before it becomes unsigned, which keeps the
  // bit pattern of a southern latitude: -35.38 is stored as -3538.
  PutInt(&r[12], static_cast<std::uint32_t>(static_cast<std::int32_t>(common::RoundToWhole(station.lat * 100.0))), 2);
  PutInt(&r[14], static_cast<std::uint32_t>(static_cast<std::int32_t>(common::RoundToWhole(station.lonWest * 100.0))), 2);
  return r;
}

// A blank identifier is what marks a filler; the readers in this code skip such a record by it.
std::array<unsigned char, 16> FillerRecordBytes() {
  Station filler;
  filler.identifier.clear();
  return StationRecordBytes(filler);
}

namespace {

// The group of an identifier: 0 for characters before A, 1-26 for the letters (and 26 for
// anything after Z, which the lookup also starts at Z's entry).
int GroupOf(const std::string& id) {
  // Read as unsigned so that a byte above 127 counts as after Z and not as a negative value before
  // A.
  const unsigned char c = static_cast<unsigned char>(id[0]);
  if (c < 'A') return 0;
  if (c > 'Z') return 26;
  return c - 'A' + 1;
}

// The lookup of the program, run over the laid-out records in memory: true when wanted is
// found and its position equals the station's.
bool FoundAsProgramDoes(const std::vector<std::array<unsigned char, 16>>& records, const common::LetterStartTable& table,
                        const std::string& wanted, std::size_t expected) {
  // The last letter entry not beyond the first character gives the start. An entry is used as a
  // zero-based index, so entry 100 starts at the 101st record, which is where LayOutStations
  // begins that group. Characters before A start at 0.
  const unsigned char first = static_cast<unsigned char>(wanted[0]);
  long start = 0;
  for (int letter = 1; letter <= 26; ++letter) {
    if (first >= 'A' + letter - 1) start = common::RoundToWhole(table[static_cast<std::size_t>(letter)]);
  }
  const bool isNumber = common::ParseNumber(wanted) != 0;
  // A wanted text that reads as a number may be meant as a station number, which can stand in any
  // group, so the search covers the file from its beginning.
  if (isNumber) start = 0;
  for (std::size_t r = static_cast<std::size_t>(start); r < records.size(); ++r) {
    const std::string id = Cleaned(std::string_view(reinterpret_cast<const char*>(records[r].data()), 6));
    const std::string numberText = std::to_string(Int32At(records[r].data() + 6));
    // The first match answers, by identifier or by number: identifier "357" is lost if an earlier
    // record carries station number 357 at another position. If both share a position the answer
    // is the same, and it counts as found.
    if (wanted == id || wanted == numberText) {
      return Int16At(records[r].data() + 12) == Int16At(records[expected].data() + 12) &&
             Int16At(records[r].data() + 14) == Int16At(records[expected].data() + 14);
    }
    // Groups and identifiers ascend, so past this first character nothing can match any more.
    // Fillers are blank and do not stop the search.
    if (!isNumber && !id.empty() && static_cast<unsigned char>(id[0]) > first) return false;
  }
  return false;
}

}  // namespace

// Builds the station file in memory: drops repeated identifiers, sorts the stations into 27
// groups, fits each group between its table entries with fillers before it, and then looks up each
// placed station as the program would. Stations not found are removed and the layout is made
// again.
StationLayout LayOutStations(std::vector<Station> stations, Reporter& reporter) {
  const common::LetterStartTable table = common::LoadLetterStartTable();
  // First occurrence of each identifier, in input order.
  std::vector<Station> unique;
  std::map<std::string, std::string> firstSource;
  for (Station& s : stations) {
    // emplace leaves an existing entry alone, so the station read first keeps the identifier, and
    // the order of the inputs decides between duplicates.
    const auto [it, inserted] = firstSource.emplace(s.identifier, s.source);
    if (!inserted) {
      reporter.Skip(s.source, 0, s.identifier + ": identifier already taken by " + it->second);
      continue;
    }
    unique.push_back(std::move(s));
  }
  std::vector<std::size_t> order(unique.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;

  StationLayout layout;
  std::set<std::string> removed;
  // Each pass starts from nothing, because a removed station frees a place that one left out
  // before may take. Lack of room is reported on the first pass only, to avoid repeats. The fourth
  // pass is taken as it stands, whatever its lookups gave.
  for (int pass = 0; pass < 4; ++pass) {
    // The groups hold pointers into unique, which must therefore not grow or be reordered during
    // the passes.
    std::array<std::vector<const Station*>, 27> groups;
    for (const Station& s : unique) {
      if (removed.count(s.identifier) == 0) groups[static_cast<std::size_t>(GroupOf(s.identifier))].push_back(&s);
    }
    std::vector<std::array<unsigned char, 16>> records;
    std::vector<const Station*> placedPtr;
    // Clears the counts of the pass before, so that fillers and unplaced describe the final layout
    // alone.
    layout = StationLayout{};
    for (int g = 0; g <= 26; ++g) {
      auto& members = groups[static_cast<std::size_t>(g)];
      // The group starts at the record after its entry (group 0 at record 1) and must end
      // before the next letter's first record, that is at the next entry at the latest.
      const long startRecord = g == 0 ? 1 : common::RoundToWhole(table[static_cast<std::size_t>(g)]) + 1;
      const long limit = g == 26 ? -1 : common::RoundToWhole(table[static_cast<std::size_t>(g + 1)]);
      // records.size() + 1 is the number of the next record: with 80 records written and a group
      // starting at 101, 20 fillers go in.
      while (static_cast<long>(records.size()) + 1 < startRecord) {
        records.push_back(FillerRecordBytes());
        ++layout.fillers;
      }
      // The room rule below ends a group at the next entry at the latest, so this happens only
      // when the table's entries run backwards.
      if (static_cast<long>(records.size()) + 1 > startRecord) {
        throw ImportError("letter start table: group " + std::to_string(g) + " would start after its entry");
      }
      // This order decides who gets a place: lowest priority number, then most traffic. The sort
      // is stable, so full ties keep the order of the input.
      std::stable_sort(members.begin(), members.end(), [](const Station* a, const Station* b) {
        return a->priority != b->priority ? a->priority < b->priority : a->traffic > b->traffic;
      });
      // With entries 100 and 150 the group runs from record 101 to 150, which is 50 places. The
      // last group has no next entry and takes all its members.
      const std::size_t room = limit < 0 ? members.size() : static_cast<std::size_t>(std::max(0L, limit - startRecord + 1));
      if (members.size() > room) {
        for (std::size_t i = room; i < members.size(); ++i) {
          if (pass == 0) {
            const std::string what = g == 0 ? std::string("identifiers that start with a digit") : std::string("letter ") + static_cast<char>('A' + g - 1);
            reporter.Skip(members[i]->source, 0,
                          members[i]->identifier + ": no room left among the " + what + " (" + Counted(static_cast<long>(room), "place", "places") +
                              ", priority " + std::to_string(members[i]->priority) + ")");
          }
          ++layout.unplaced;
        }
        members.resize(room);
      }
      // Now that the places are given, the order changes to that of the lookup, which gives up at
      // the first identifier with a higher first character. This matters in group 0, where several
      // first characters share one group.
      std::sort(members.begin(), members.end(), [](const Station* a, const Station* b) { return a->identifier < b->identifier; });
      for (const Station* s : members) {
        records.push_back(StationRecordBytes(*s));
        placedPtr.push_back(s);
      }
    }
    // Every station must be found as the program looks it up (an identifier that reads as
    // a number, or that equals another station's number text, might not be).
    std::vector<std::string> lost;
    // Walks placedPtr in step with the records that are not fillers. This works because both were
    // filled in the same order, one pointer for each station record.
    std::size_t recordIndex = 0;
    std::map<const Station*, std::size_t> indexOf;
    for (std::size_t r = 0; r < records.size(); ++r) {
      const std::string id = Cleaned(std::string_view(reinterpret_cast<const char*>(records[r].data()), 6));
      if (!id.empty()) indexOf[placedPtr[recordIndex++]] = r;
    }
    for (const Station* s : placedPtr) {
      if (!FoundAsProgramDoes(records, table, s->identifier, indexOf[s])) lost.push_back(s->identifier);
    }
    if (lost.empty() || pass == 3) {
      for (const auto& r : records) layout.bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
      for (const Station* s : placedPtr) layout.placed.push_back(*s);
      break;
    }
    for (const std::string& id : lost) {
      reporter.Skip(firstSource[id], 0, id + ": the station lookup would not find it (another record answers first); left out");
      removed.insert(id);
    }
  }
  return layout;
}

// Adds up the flights of each airport and lifts the airports among the stations to the traffic
// priority; returns how many had flights. It must run before LayOutStations, whose sort reads both
// priority and traffic.
long ApplyTraffic(const std::string& path, std::vector<Station>& stations, Reporter& reporter) {
  const std::string file = BaseName(path);
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(path, kLargestList));
  std::map<std::string, long> flights;
  // These positions hold for any column the header does not name.
  std::size_t origin = 0, destination = 1, count = 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (common::TrimBlanks(lines[i]).empty()) continue;
    const std::vector<std::string> f = SplitCsvLine(lines[i]);
    if (i == 0) {
      // The header names the columns: origin, destination, count.
      for (std::size_t k = 0; k < f.size(); ++k) {
        const std::string name = common::UpperCase(Cleaned(f[k]));
        if (name == "ORIGIN") origin = k;
        if (name == "DESTINATION") destination = k;
        if (name == "COUNT") count = k;
      }
      continue;
    }
    double n = 0;
    // The largest of the three positions is checked, as the header may have put the columns in any
    // order and each is used as an index.
    if (f.size() <= std::max({origin, destination, count}) || !ParseCsvNumber(f[count], n) || n < 0) {
      reporter.Skip(file, static_cast<long>(i + 1), "no origin, destination and count of flights");
      continue;
    }
    // A route counts in full at both ends: 10 flights from one airport to another add 10 to each.
    flights[Cleaned(f[origin])] += std::lround(n);
    flights[Cleaned(f[destination])] += std::lround(n);
  }
  long ranked = 0;
  for (Station& s : stations) {
    const auto it = flights.find(s.identifier);
    if (it == flights.end() || it->second <= 0) continue;
    s.traffic = it->second;
    // Only ever improves a rank: 4 becomes 1, while a key station keeps its 0.
    if (s.priority > kTrafficPriority) s.priority = kTrafficPriority;
    ++ranked;
  }
  return ranked;
}

// An identifier already in the index keeps its first station, so lists added earlier take
// precedence over later ones.
void StationIndex::Add(const std::vector<Station>& stations) {
  for (const Station& s : stations) m_byId.emplace(s.identifier, s);
}

// The result points into the index and must not outlive it; null means the identifier is not
// known.
const Station* StationIndex::Find(const std::string& identifier) const {
  const auto it = m_byId.find(identifier);
  return it == m_byId.end() ? nullptr : &it->second;
}

}  // namespace sm::importer
