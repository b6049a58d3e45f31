// SPDX-License-Identifier: MIT
// The database's own values of the imported records, for the values file beside the yearly files.
#include "import/report_values.hpp"

#include <cstdlib>
#include <map>

#include "import/import_common.hpp"
#include "import/report_records.hpp"
#include "reports/database_values.hpp"

namespace sm::importer {

namespace {

// A year's values file of the real database is some 10 MB.
constexpr std::size_t kLargestValuesFile = std::size_t{512} << 20;
constexpr std::size_t kHashDigits = 16;
// The track columns of a values line.
constexpr std::size_t kTrackColumns =
    reports::kValuesColumns - static_cast<std::size_t>(reports::ValuesColumn::trackMag);

/// Appends a field, quoted where it holds a comma, a quote or a line end (no field of the
/// database does).
void Append(std::string& line, std::string_view field, bool first = false) {
  if (!first) line += ',';
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += field;
    return;
  }
  line += '"';
  for (const char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

std::string Commas(std::size_t fields) { return std::string(fields > 0 ? fields - 1 : 0, ','); }

}  // namespace

std::string ValuesFields(const DatabaseTexts& r, int databaseYear) {
  std::string line;
  line.reserve(160);
  Append(line, r.om, true);
  for (const std::string_view f : {r.yr, r.mo, r.dy, r.date, r.time, r.tz, r.st, r.stf, r.stn, r.mag, r.mt, r.inj, r.fat,
                                   r.loss}) {
    Append(line, f);
  }
  Append(line, reports::MoneyUnitName(reports::LossUnitOfYear(databaseYear)));
  Append(line, r.closs);
  Append(line, reports::MoneyUnitName(reports::CropLossUnitOfYear(databaseYear)));
  for (const std::string_view f : {r.slat, r.slon, r.elat, r.elon, r.len, r.wid, r.ns, r.sn, r.sg, r.f1, r.f2, r.f3, r.f4,
                                   r.fc}) {
    Append(line, f);
  }
  return line;
}

std::string TrackFields(const DatabaseTexts& r) {
  std::string line;
  line.reserve(80);
  Append(line, r.mag, true);
  for (const std::string_view f : {r.inj, r.fat, r.loss, r.closs, r.slat, r.slon, r.elat, r.elon, r.len, r.wid, r.ns}) {
    Append(line, f);
  }
  return line;
}

ValuesEntry MakeValuesEntry(std::uint64_t hash, int kind, const DatabaseTexts& row, int databaseYear, long om, int sn,
                            int sg) {
  ValuesEntry e;
  e.hash = hash;
  e.kind = kind;
  e.year = databaseYear;
  e.om = om;
  e.sn = sn;
  e.sg = sg;
  std::string& line = e.line;
  line.reserve(256);
  line = std::to_string(kind);
  if (kind == kKindTornado) {
    line += ',';
    line += std::to_string(databaseYear);
    line += '-';
    line += std::to_string(om);
  } else {
    line += ',';
  }
  line += ',';
  e.fieldsAt = static_cast<std::uint32_t>(line.size());
  line += ValuesFields(row, databaseYear);
  line += ',';
  e.trackAt = static_cast<std::uint32_t>(line.size());
  line += kind == kKindTornado ? TrackFields(row) : Commas(kTrackColumns);
  return e;
}

void ResolveTornadoes(std::vector<ValuesEntry>& entries, const std::vector<WholeTrack>& tracks) {
  struct Tornado {
    std::string id;
    std::string_view track;
  };
  using Key = std::pair<int, long>;
  std::map<Key, std::vector<Tornado>> tornadoes;
  auto add = [&](int year, long om, std::string_view track) -> std::size_t {
    std::vector<Tornado>& list = tornadoes[{year, om}];
    std::string id = std::to_string(year) + "-" + std::to_string(om);
    if (!list.empty()) id += "-" + std::to_string(list.size() + 1);
    list.push_back({std::move(id), track});
    return list.size() - 1;
  };
  for (const WholeTrack& t : tracks) add(t.year, t.om, t.track);
  // A row without the columns of its kind (sn and sg) is taken as a whole tornado.
  auto isWhole = [](const ValuesEntry& e) { return e.sg == 1 || (e.sg == -1 && e.sn == -1); };
  std::vector<std::size_t> own(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ValuesEntry& e = entries[i];
    if (e.kind == kKindTornado && isWhole(e)) own[i] = add(e.year, e.om, std::string_view(e.line).substr(e.trackAt));
  }
  // The lines were made with the row's year and number and its own track: only the lines of
  // another tornado's rows change. They are made anew after the others, whose tracks they take.
  struct Changed {
    std::size_t entry;
    std::string line;
    std::uint32_t fieldsAt;
  };
  std::vector<Changed> changed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ValuesEntry& e = entries[i];
    if (e.kind != kKindTornado) continue;
    const bool whole = isWhole(e);
    const auto it = tornadoes.find({e.year, e.om});
    std::string_view id, track;
    if (it == tornadoes.end()) {
      track = {};  // its tornado is not in the file: no track
    } else {
      const Tornado& t = it->second[whole ? own[i] : 0];
      id = t.id;
      track = t.track;
    }
    const std::string_view line(e.line);
    const std::string_view ownId = line.substr(line.find(',') + 1, e.fieldsAt - 2 - line.find(','));
    const std::string_view ownTrack = line.substr(e.trackAt);
    if ((id.empty() || id == ownId) && track == ownTrack) continue;
    std::string made(line.substr(0, line.find(',') + 1));
    made += id.empty() ? ownId : id;
    made += ',';
    const auto fieldsAt = static_cast<std::uint32_t>(made.size());
    made += line.substr(e.fieldsAt, e.trackAt - e.fieldsAt);
    made += track.empty() ? Commas(kTrackColumns) : std::string(track);
    changed.push_back({i, std::move(made), fieldsAt});
  }
  for (Changed& c : changed) {
    ValuesEntry& e = entries[c.entry];
    e.trackAt = c.fieldsAt + (e.trackAt - e.fieldsAt);
    e.fieldsAt = c.fieldsAt;
    e.line = std::move(c.line);
  }
}

std::string EmptyValuesLineRest(int kind) {
  // The kind, then every other column after the record column empty.
  return std::to_string(kind) + std::string(reports::kValuesColumns - 2, ',');
}

bool HoldsDatabaseValues(std::string_view rest) noexcept {
  // kind,tornado,om,...: a line of the database has its number.
  const std::size_t first = rest.find(',');
  if (first == std::string_view::npos) return false;
  const std::size_t second = rest.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  return second + 1 < rest.size() && rest[second + 1] != ',';
}

bool ReadValuesLines(const std::string& path, ValuesLines& lines) {
  std::string text;
  if (!ReadFileIfPresent(path, text, kLargestValuesFile)) return false;
  std::size_t at = 0;
  bool header = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    if (header) {
      header = false;
      if (line != reports::ValuesHeaderLine()) return true;  // another layout: none of its lines is taken
      continue;
    }
    if (line.size() <= kHashDigits || line[kHashDigits] != ',') continue;
    char* stop = nullptr;
    const std::string digits(line.substr(0, kHashDigits));
    const unsigned long long hash = std::strtoull(digits.c_str(), &stop, 16);
    if (stop != digits.c_str() + kHashDigits) continue;
    lines[hash] = std::string(line.substr(kHashDigits + 1));
  }
  return true;
}

}  // namespace sm::importer
