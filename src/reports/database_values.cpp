// SPDX-License-Identifier: MIT
// The values files beside the yearly report files.
#include "reports/database_values.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <sys/stat.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/years.hpp"
#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/places.hpp"
#include "reports/report_record.hpp"

namespace sm::reports {

namespace {

constexpr std::size_t kHashDigits = 16;
// A year's values file of the real database is some 10 MB; anything far beyond that is no
// values file.
constexpr std::size_t kLargestValuesFile = std::size_t{512} << 20;
// Records in a row without a line before the values file is taken not to be the yearly file's.
constexpr int kMissesBeforeGivingUp = 4;
// The years of the database's money units.
constexpr int kFirstDollarLossYear = 1996;
constexpr int kFirstWholeDollarYear = 2016;
constexpr double kDollarsPerMillion = 1e6;

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHash(std::string_view text, std::uint64_t& hash) noexcept {
  if (text.size() != kHashDigits) return false;
  std::uint64_t h = 0;
  for (const char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    h = h << 4 | static_cast<std::uint64_t>(d);
  }
  hash = h;
  return true;
}

/// The fields of a line, split at commas; a field in double quotes may hold commas (and a
/// doubled quote for a quote), which the database's own fields never do. Returns the number
/// of fields found (at most kValuesColumns are kept).
std::size_t SplitLine(std::string_view line, std::array<std::string_view, kValuesColumns>& fields,
                      std::string& unquoted) {
  unquoted.clear();
  unquoted.reserve(line.size());
  std::size_t count = 0, at = 0;
  while (true) {
    std::string_view field;
    if (at < line.size() && line[at] == '"') {
      const std::size_t begin = unquoted.size();
      ++at;
      while (at < line.size()) {
        if (line[at] == '"') {
          if (at + 1 < line.size() && line[at + 1] == '"') {
            unquoted.push_back('"');
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        unquoted.push_back(line[at++]);
      }
      field = std::string_view(unquoted).substr(begin);
      const std::size_t comma = line.find(',', at);
      at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
    } else {
      const std::size_t comma = line.find(',', at);
      field = line.substr(std::min(at, line.size()), comma == std::string_view::npos ? std::string_view::npos : comma - at);
      at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
    }
    if (count < fields.size()) fields[count] = field;
    ++count;
    if (at > line.size()) break;
  }
  for (std::size_t i = count; i < fields.size(); ++i) fields[i] = {};
  return count;
}

std::optional<double> Number(std::string_view text) noexcept {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> Whole(std::string_view text) noexcept {
  const std::optional<double> v = Number(text);
  if (!v || *v != std::floor(*v) || std::fabs(*v) > 1e9) return std::nullopt;
  return static_cast<int>(*v);
}

/// A position of the database: 0 (and nothing) is none.
std::optional<double> Position(std::string_view text) noexcept {
  const std::optional<double> v = Number(text);
  if (!v || *v == 0) return std::nullopt;
  return v;
}

/// The kind and tornado of a values line (after its record column) into values, the rest
/// left empty: what counting whole tornadoes needs, read without the other columns.
bool ParseTornado(std::string_view line, DatabaseValues& values) {
  line.remove_prefix(std::min(line.size(), kHashDigits + 1));
  const std::size_t kindEnd = line.find(',');
  if (kindEnd == std::string_view::npos) return false;
  const std::size_t tornadoEnd = line.find(',', kindEnd + 1);
  const std::string_view kind = line.substr(0, kindEnd);
  const std::string_view tornado = line.substr(kindEnd + 1, tornadoEnd == std::string_view::npos ? std::string_view::npos
                                                                                                 : tornadoEnd - kindEnd - 1);
  values.kind = kind.size() == 1 && kind[0] >= '0' && kind[0] <= '9' ? kind[0] - '0' : Whole(kind).value_or(0);
  if (!tornado.empty() && tornado.front() == '"') return false;  // quoted: no id the importer writes
  values.tornado.assign(tornado.data(), tornado.size());
  const std::size_t omEnd = tornadoEnd == std::string_view::npos ? std::string_view::npos : line.find(',', tornadoEnd + 1);
  const std::string_view om =
      tornadoEnd == std::string_view::npos ? std::string_view() : line.substr(tornadoEnd + 1, omEnd - tornadoEnd - 1);
  values.om.assign(om.data(), om.size());
  values.track = TrackValues{};
  return true;
}

}  // namespace

std::string HashText(std::uint64_t hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kHashDigits, '0');
  for (std::size_t i = kHashDigits; i-- > 0; hash >>= 4) text[i] = kDigits[hash & 0xF];
  return text;
}

std::string ValuesFileName(int fullYear) { return "VALUES" + common::YearFileText(fullYear) + ".csv"; }

std::string ValuesHeaderLine() {
  std::string line;
  for (const std::string_view name : kValuesColumnNames) {
    if (!line.empty()) line += ',';
    line += name;
  }
  return line;
}

std::string_view MoneyUnitName(MoneyUnit unit) noexcept {
  switch (unit) {
    case MoneyUnit::DamageClass: return "class";
    case MoneyUnit::MillionDollars: return "million USD";
    case MoneyUnit::Dollars: return "USD";
    case MoneyUnit::None: break;
  }
  return {};
}

MoneyUnit MoneyUnitOfName(std::string_view name) noexcept {
  for (const MoneyUnit unit : {MoneyUnit::DamageClass, MoneyUnit::MillionDollars, MoneyUnit::Dollars}) {
    if (name == MoneyUnitName(unit)) return unit;
  }
  return MoneyUnit::None;
}

MoneyUnit LossUnitOfYear(int year) noexcept {
  if (year < kFirstDollarLossYear) return MoneyUnit::DamageClass;
  return year < kFirstWholeDollarYear ? MoneyUnit::MillionDollars : MoneyUnit::Dollars;
}

MoneyUnit CropLossUnitOfYear(int year) noexcept {
  return year < kFirstWholeDollarYear ? MoneyUnit::MillionDollars : MoneyUnit::Dollars;
}

std::optional<double> Dollars(std::optional<double> value, MoneyUnit unit) noexcept {
  if (!value) return std::nullopt;
  if (unit == MoneyUnit::MillionDollars) return *value * kDollarsPerMillion;
  if (unit == MoneyUnit::Dollars) return *value;
  return std::nullopt;
}

bool ParseValuesLine(std::string_view line, std::uint64_t& hash, DatabaseValues& v) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::array<std::string_view, kValuesColumns> f;
  std::string unquoted;
  SplitLine(line, f, unquoted);
  if (!ParseHash(f[0], hash)) return false;
  auto at = [&](ValuesColumn c) { return f[static_cast<std::size_t>(c)]; };
  using C = ValuesColumn;
  v = DatabaseValues{};
  v.kind = Whole(at(C::kind)).value_or(0);
  v.tornado = std::string(at(C::tornado));
  v.om = std::string(at(C::om));
  v.yr = std::string(at(C::yr));
  v.date = std::string(at(C::date));
  v.time = std::string(at(C::time));
  v.tz = std::string(at(C::tz));
  v.state = std::string(at(C::st));
  v.magnitude = std::string(at(C::mag));
  v.magnitudeType = std::string(at(C::mt));
  v.startLatitude = Position(at(C::slat));
  v.startLongitude = Position(at(C::slon));
  v.endLatitude = Position(at(C::elat));
  v.endLongitude = Position(at(C::elon));
  // The database gives an end point only as both fields.
  if (!v.endLatitude || !v.endLongitude) v.endLatitude = v.endLongitude = std::nullopt;
  v.lengthMiles = Number(at(C::len));
  v.widthYards = Number(at(C::wid));
  v.loss = Number(at(C::loss));
  v.lossUnit = MoneyUnitOfName(at(C::lossUnit));
  v.cropLoss = Number(at(C::closs));
  v.cropLossUnit = MoneyUnitOfName(at(C::clossUnit));
  v.fatalities = Number(at(C::fat));
  v.injuries = Number(at(C::inj));
  v.fc = Whole(at(C::fc));
  v.ns = Whole(at(C::ns));
  v.sn = Whole(at(C::sn));
  v.sg = Whole(at(C::sg));
  TrackValues& t = v.track;
  const std::optional<int> rating = Whole(at(C::trackMag));
  if (rating && *rating >= 0 && *rating <= 5) t.rating = rating;
  t.fatalities = Number(at(C::trackFat));
  t.injuries = Number(at(C::trackInj));
  t.loss = Number(at(C::trackLoss));
  t.cropLoss = Number(at(C::trackCloss));
  t.startLatitude = Position(at(C::trackSlat));
  t.startLongitude = Position(at(C::trackSlon));
  t.endLatitude = Position(at(C::trackElat));
  t.endLongitude = Position(at(C::trackElon));
  if (!t.endLatitude || !t.endLongitude) t.endLatitude = t.endLongitude = std::nullopt;
  t.lengthMiles = Number(at(C::trackLen));
  t.widthYards = Number(at(C::trackWid));
  t.states = Whole(at(C::trackNs));
  return true;
}

void ValuesReader::Start(const std::string& dataDirectory, int fullYear) {
  m_path = dataDirectory + ValuesFileName(fullYear);
  m_started = true;
  m_loaded = false;
  m_size = 0;
  m_next = 0;
  m_misses = 0;
  m_givenUp = false;
  m_problem.clear();
}

void ValuesReader::Stop() noexcept {
  m_started = false;
  m_loaded = false;
  m_size = 0;
}

std::string ValuesReader::TakeProblem() noexcept {
  std::string problem;
  problem.swap(m_problem);
  return problem;
}

void ValuesReader::Load() {
  m_loaded = true;
  std::string error;
  const platform::FilePtr file = platform::OpenForReading(m_path, error);
  if (!file) {
    // An installation imported before the values were kept has none, which is no problem.
    std::error_code ec;
    if (std::filesystem::exists(platform::ReadingPath(m_path), ec)) {
      m_problem = "cannot be read: " + error + "; the database's own values are left out for this year";
    }
    m_givenUp = true;
    return;
  }
  // The whole file in one buffer, kept from year to year (the largest year's size), read
  // without filling it first.
  struct stat info {};
  std::size_t room = fstat(fileno(file.get()), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16;
  room = std::min(room, kLargestValuesFile + 1);
  m_size = 0;
  bool failed = false;
  while (true) {
    if (m_size == m_room) {
      if (m_room > kLargestValuesFile) break;
      const std::size_t grown = std::max(room, 2 * m_room);
      std::unique_ptr<char[]> bigger(new char[grown]);
      if (m_size > 0) std::memcpy(bigger.get(), m_buffer.get(), m_size);
      m_buffer = std::move(bigger);
      m_room = grown;
    }
    const std::size_t got = std::fread(m_buffer.get() + m_size, 1, m_room - m_size, file.get());
    m_size += got;
    if (got == 0) {
      failed = std::ferror(file.get()) != 0;
      break;
    }
  }
  const std::string_view text(m_buffer.get(), m_size);
  const std::size_t firstEnd = text.find('\n');
  std::string_view header = text.substr(0, firstEnd);
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  if (failed || m_size > kLargestValuesFile || header != ValuesHeaderLine()) {
    m_problem = (failed                           ? "cannot be read: " + platform::ErrnoText()
                 : m_size > kLargestValuesFile ? std::string("is far larger than any values file")
                                               : std::string("its first line is not the header of a values file")) +
                "; the database's own values are left out for this year";
    m_givenUp = true;
    m_size = 0;
    return;
  }
  m_next = firstEnd == std::string_view::npos ? m_size : firstEnd + 1;
}

const DatabaseValues* ValuesReader::Find(const ReportRecord& record, Detail detail) {
  if (!m_started || m_givenUp) return nullptr;
  if (!m_loaded) {
    Load();
    if (m_givenUp) return nullptr;
  }
  const std::uint64_t hash = RecordHash(record.Text());
  char hex[kHashDigits];
  for (std::size_t i = kHashDigits, h = 0; i-- > 0; ++h) hex[i] = "0123456789abcdef"[(hash >> (4 * h)) & 0xF];
  // The line of the record is at or after the line after the last one found: at once for a
  // severe-report file, after the lines of hail and wind for a tornado file.
  const char* const text = m_buffer.get();
  const std::size_t size = m_size;
  std::size_t at = m_next;
  while (at < size) {
    const void* newline = std::memchr(text + at, '\n', size - at);
    const std::size_t lineEnd = newline == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(newline) - text);
    if (lineEnd - at > kHashDigits && text[at + kHashDigits] == ',' && std::memcmp(text + at, hex, kHashDigits) == 0) {
      const std::string_view line(text + at, lineEnd - at);
      std::uint64_t parsed = 0;
      const bool read = detail == Detail::All ? ParseValuesLine(line, parsed, m_values) : ParseTornado(line, m_values);
      if (read) {
        m_next = lineEnd + 1;
        m_misses = 0;
        return &m_values;
      }
    }
    at = lineEnd + 1;
  }
  if (++m_misses >= kMissesBeforeGivingUp) {
    m_givenUp = true;
    m_size = 0;
    m_problem = "holds no line for " + std::to_string(kMissesBeforeGivingUp) +
                " records of its yearly file in a row: it belongs to another version of that file (replaced without "
                "it); the database's own values are left out for the rest of this year";
  }
  return nullptr;
}

}  // namespace sm::reports
