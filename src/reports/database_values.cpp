// SPDX-License-Identifier: MIT
// The values files beside the yearly report files.
#include "reports/database_values.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <memory>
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

// Sixteen digits of four bits each make up the 64-bit hash exactly, which is why ParseHash can
// shift in every digit without losing a bit.
constexpr std::size_t kHashDigits = 16;
// A year's values file of the real database is some 10 MB; anything far beyond that is no
// values file.
constexpr std::size_t kLargestValuesFile = std::size_t{512} << 20;
// The years of the database's money units.
constexpr int kFirstDollarLossYear = 1996;
// Both units change here: 2015 still counts in millions for property and crop losses, 2016 in
// whole dollars.
constexpr int kFirstWholeDollarYear = 2016;
constexpr double kDollarsPerMillion = 1e6;

// The value 0-15 of a hexadecimal digit in either case, or -1 for any other character, which
// ParseHash takes as a reason to refuse the text.
int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes hash only on success, so a caller's value survives a text of the wrong length or with a
// character that is no digit. Upper-case digits are read here too, although FirstMatch compares
// only with lower-case text.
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
  // The views in fields may point into unquoted, so it must not move while it grows. Unquoting
  // never makes text longer, so room for the whole line is enough. The caller must keep both line
  // and unquoted alive for as long as it uses the fields.
  unquoted.reserve(line.size());
  std::size_t count = 0, at = 0;
  while (true) {
    std::string_view field;
    if (at < line.size() && line[at] == '"') {
      const std::size_t begin = unquoted.size();
      ++at;
      while (at < line.size()) {
        if (line[at] == '"') {
          // Two quotes inside a quoted field stand for one: "a""b" yields a"b. A single quote ends
          // the field.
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
      // Anything between the closing quote and the next comma is dropped.
      const std::size_t comma = line.find(',', at);
      at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
    } else {
      const std::size_t comma = line.find(',', at);
      field = line.substr(std::min(at, line.size()), comma == std::string_view::npos ? std::string_view::npos : comma - at);
      // line.size() + 1 means that no comma was left, whereas line.size() means that the line
      // ended in a comma and one empty field is still to come. So "a," gives two fields, and an
      // empty line gives one.
      at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
    }
    if (count < fields.size()) fields[count] = field;
    ++count;
    if (at > line.size()) break;
  }
  // A line with too few columns reads as if the missing ones were blank.
  for (std::size_t i = count; i < fields.size(); ++i) fields[i] = {};
  return count;
}

std::optional<double> Number(std::string_view text) noexcept {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  // std::from_chars takes a minus sign but no plus sign.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number, so "12x" gives nothing instead of 12. std::from_chars also
  // reads "inf" and "nan", which the finite test turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> Whole(std::string_view text) noexcept {
  const std::optional<double> v = Number(text);
  // The bound keeps the cast to int in range. "2.0" passes as 2, while "2.5" and "3000000000" give
  // nothing.
  if (!v || *v != std::floor(*v) || std::fabs(*v) > 1e9) return std::nullopt;
  return static_cast<int>(*v);
}

/// A position of the database: 0 (and nothing) is none.
std::optional<double> Position(std::string_view text) noexcept {
  const std::optional<double> v = Number(text);
  if (!v || *v == 0) return std::nullopt;
  return v;
}

/// The kind and tornado of a values line into values, the rest left empty: what counting whole
/// tornadoes needs, read without the other columns.
bool ParseTornado(std::string_view line, DatabaseValues& values) {
  int kind = 0;
  std::string_view om;
  const std::optional<std::string_view> tornado = TornadoOfLine(line, &kind, &om);
  if (!tornado) return false;
  values.kind = kind;
  values.tornado.assign(tornado->data(), tornado->size());
  values.om.assign(om.data(), om.size());
  values.track = TrackValues{};
  return true;
}

/// The record column of a hash as the importer writes it: 16 lower-case hexadecimal digits.
std::array<char, kHashDigits> HashDigits(std::uint64_t hash) noexcept {
  std::array<char, kHashDigits> digits{};
  // The lowest four bits go into the last place, working backwards. No zero byte follows the
  // digits, so they must be read by their count, as FirstMatch does.
  for (std::size_t i = kHashDigits; i-- > 0; hash >>= 4) digits[i] = "0123456789abcdef"[hash & 0xF];
  return digits;
}

// Read adds this to each problem it reports, hence the leading semicolon.
constexpr const char* kLeftOut = "; the database's own values are left out for this year";

}  // namespace

// Leading zeros are kept, so the text is always 16 characters long: 0xAB gives "00000000000000ab".
std::string HashText(std::uint64_t hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kHashDigits, '0');
  for (std::size_t i = kHashDigits; i-- > 0; hash >>= 4) text[i] = kDigits[hash & 0xF];
  return text;
}

std::string ValuesFileName(int fullYear) { return "VALUES" + common::YearFileText(fullYear) + ".csv"; }

// ValuesFile::Read compares a file's first line with this text exactly, so renaming, adding or
// moving a column makes it refuse every file written with the earlier header.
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
  // Goes through MoneyUnitName so that reading and naming cannot drift apart. A new unit has to be
  // added to this list as well, or its name reads as None. The match is exact, so "usd" is None.
  for (const MoneyUnit unit : {MoneyUnit::DamageClass, MoneyUnit::MillionDollars, MoneyUnit::Dollars}) {
    if (name == MoneyUnitName(unit)) return unit;
  }
  return MoneyUnit::None;
}

// 1995 gives DamageClass, 1996 and 2015 give MillionDollars, and 2016 gives Dollars.
MoneyUnit LossUnitOfYear(int year) noexcept {
  if (year < kFirstDollarLossYear) return MoneyUnit::DamageClass;
  return year < kFirstWholeDollarYear ? MoneyUnit::MillionDollars : MoneyUnit::Dollars;
}

// Crop losses have no damage class: 1990 gives MillionDollars here but DamageClass in
// LossUnitOfYear.
MoneyUnit CropLossUnitOfYear(int year) noexcept {
  return year < kFirstWholeDollarYear ? MoneyUnit::MillionDollars : MoneyUnit::Dollars;
}

// 0.25 in MillionDollars becomes 250000, and the same value in Dollars stays 0.25.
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
  // Checked before v is reset, so a refused line leaves both hash and v as they were.
  if (!ParseHash(f[0], hash)) return false;
  auto at = [&](ValuesColumn c) { return f[static_cast<std::size_t>(c)]; };
  using C = ValuesColumn;
  v = DatabaseValues{};
  v.kind = Whole(at(C::kind)).value_or(0);
  // The texts are copied because the fields are views into line and the local unquoted, and v
  // outlives them.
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
  // The unit is taken from the line itself, not worked out from the year; an unknown name gives
  // None, for which Dollars returns nothing.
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
  // A rating outside 0-5, such as -9, stays empty rather than being clamped.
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

std::optional<std::string_view> TornadoOfLine(std::string_view line, int* kind, std::string_view* om) {
  // Steps over the 16 digits and their comma without checking them, which is left to the caller.
  // The minimum is needed because removing more than a view holds is undefined. From
  // "0123456789abcdef,1,2011-307189,5" this leaves "1,2011-307189,5", giving kind 1, tornado
  // "2011-307189" and om "5".
  line.remove_prefix(std::min(line.size(), kHashDigits + 1));
  const std::size_t kindEnd = line.find(',');
  // Without a comma after the kind there is no tornado column. This return and the one for a
  // quoted field leave kind and om unwritten.
  if (kindEnd == std::string_view::npos) return std::nullopt;
  const std::size_t tornadoEnd = line.find(',', kindEnd + 1);
  const std::string_view kindText = line.substr(0, kindEnd);
  const std::string_view tornado = line.substr(kindEnd + 1, tornadoEnd == std::string_view::npos ? std::string_view::npos
                                                                                                 : tornadoEnd - kindEnd - 1);
  if (!tornado.empty() && tornado.front() == '"') return std::nullopt;  // quoted: no id the importer writes
  if (kind != nullptr) {
    *kind = kindText.size() == 1 && kindText[0] >= '0' && kindText[0] <= '9' ? kindText[0] - '0'
                                                                              : Whole(kindText).value_or(0);
  }
  if (om != nullptr) {
    const std::size_t omEnd =
        tornadoEnd == std::string_view::npos ? std::string_view::npos : line.find(',', tornadoEnd + 1);
    *om = tornadoEnd == std::string_view::npos ? std::string_view()
                                               : line.substr(tornadoEnd + 1, omEnd == std::string_view::npos
                                                                                 ? std::string_view::npos
                                                                                 : omEnd - tornadoEnd - 1);
  }
  // An empty tornado column is still a result, distinct from nullopt, so a line of another kind
  // counts as readable. The view points into the caller's line.
  return tornado;
}

// Leaves m_buffer and m_room alone so that the next Read can reuse the allocation.
void ValuesFile::Clear() noexcept {
  m_unread = true;
  m_usable = false;
  m_problem.clear();
  m_size = 0;
  m_begins.clear();
}

// False means only that mayHold refused the file. A missing, unreadable or unsuitable file returns
// true, so callers have to ask Usable and Problem for the outcome.
bool ValuesFile::Read(const std::string& path, const std::function<bool(std::size_t)>& mayHold) {
  Clear();
  std::string error;
  const platform::FilePtr file = platform::OpenForReading(path, error);
  if (!file) {
    // An installation imported before the values were kept has none, which is no problem.
    std::error_code ec;
    // Tells a file that is there but will not open from one that is absent; only the first is a
    // problem. The error_code overload keeps the check from throwing.
    if (std::filesystem::exists(platform::ReadingPath(path), ec)) m_problem = "cannot be read: " + error + kLeftOut;
    m_unread = false;
    return true;
  }
  // The whole file in one buffer, kept from file to file (the largest one's size), read
  // without filling it first.
  struct stat info {};
  // If the size cannot be had it counts as 0, which is also what mayHold is then told, and reading
  // starts with 64 KB of room.
  const std::size_t size = fstat(fileno(file.get()), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  if (mayHold && !mayHold(size)) return false;
  m_unread = false;
  // The spare byte lets the end be seen without growing: a file of 1000 bytes gets 1001, the first
  // fread takes 1000 and the next, asking for one more, returns 0. Capping at one byte over the
  // limit still lets an oversized file show itself.
  const std::size_t room = std::min(size > 0 ? size + 1 : std::size_t{1} << 16, kLargestValuesFile + 1);
  bool failed = false;
  while (true) {
    if (m_size == m_room) {
      if (m_room > kLargestValuesFile) break;
      // The first allocation is room; after that the size at least doubles, which also covers a
      // file longer than fstat said.
      const std::size_t grown = std::max(room, 2 * m_room);
      std::unique_ptr<char[]> bigger(new char[grown]);
      if (m_size > 0) std::memcpy(bigger.get(), m_buffer.get(), m_size);
      m_buffer = std::move(bigger);
      m_room = grown;
    }
    const std::size_t got = std::fread(m_buffer.get() + m_size, 1, m_room - m_size, file.get());
    m_size += got;
    // fread returns 0 both at the end and on an error, and only ferror tells them apart.
    if (got == 0) {
      failed = std::ferror(file.get()) != 0;
      break;
    }
  }
  const std::string_view text(m_buffer.get(), m_size);
  std::string_view header = text.substr(0, text.find('\n'));
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  if (failed || m_size > kLargestValuesFile || header != ValuesHeaderLine()) {
    m_problem = (failed                        ? "cannot be read: " + platform::ErrnoText()
                 : m_size > kLargestValuesFile ? std::string("is far larger than any values file")
                                               : std::string("its first line is not the header of a values file")) +
                kLeftOut;
    // Makes Bytes report 0. The line index is still empty from Clear, so Lines is 0 too.
    m_size = 0;
    return true;
  }
  m_usable = true;
  Index();
  return true;
}

void ValuesFile::Index() {
  const char* const text = m_buffer.get();
  const void* firstEnd = std::memchr(text, '\n', m_size);
  std::size_t at = firstEnd == nullptr ? m_size : static_cast<std::size_t>(static_cast<const char*>(firstEnd) - text) + 1;
  // A line of the real database's files is some 200 bytes.
  constexpr std::size_t kTypicalLine = 160;
  m_begins.reserve(m_size / kTypicalLine + 2);
  while (at < m_size) {
    // Offsets fit in 32 bits because Read accepts no file above kLargestValuesFile, 512 MB.
    m_begins.push_back(static_cast<std::uint32_t>(at));
    const void* newline = std::memchr(text + at, '\n', m_size - at);
    at = newline == nullptr ? m_size : static_cast<std::size_t>(static_cast<const char*>(newline) - text) + 1;
  }
  // The end of the last line, as if a line began after it.
  m_begins.push_back(static_cast<std::uint32_t>(m_size + 1));
}

std::string_view ValuesFile::Line(std::size_t line) const noexcept {
  // line must be below Lines(), since the entry after it is read as well.
  const std::size_t begin = m_begins[line];
  return {m_buffer.get() + begin, std::min<std::size_t>(m_begins[line + 1] - 1, m_size) - begin};
}

std::ptrdiff_t ValuesFile::FirstMatch(std::size_t from, std::uint64_t hash, bool tornado, std::size_t until) const noexcept {
  return FirstMatch(from, HashDigits(hash).data(), tornado, until);
}

std::ptrdiff_t ValuesFile::FirstMatch(std::size_t from, const char* digits, bool tornado, std::size_t until) const noexcept {
  // The default until is SIZE_MAX, which this cuts down to the number of lines.
  const std::size_t end = std::min(until, Lines());
  const char* const text = m_buffer.get();
  const std::uint32_t* const begins = m_begins.data();
  for (std::size_t i = from; i < end; ++i) {
    // The record column, then a comma: the hash as the importer writes it, the only form looked for.
    const std::size_t begin = begins[i];
    // The length test comes first so that a short line is never read past its end. With tornado
    // set, a line with the right hash but unreadable columns is passed over and the search goes
    // on.
    if (begins[i + 1] - 1 - begin > kHashDigits && text[begin + kHashDigits] == ',' &&
        std::memcmp(text + begin, digits, kHashDigits) == 0 && (!tornado || TornadoOfLine(Line(i)))) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

// The file name is appended directly, so dataDirectory must already end in its separator. Any
// problem still held is dropped here, so it has to be taken before the next year starts.
void ValuesReader::Start(const std::string& dataDirectory, int fullYear) {
  m_path = dataDirectory + ValuesFileName(fullYear);
  m_started = true;
  m_file = nullptr;
  m_next = 0;
  m_misses = 0;
  m_givenUp = false;
  m_problem.clear();
}

// Must follow Start, which resets m_file. Only the address is kept.
void ValuesReader::Attach(const ValuesFile& file) {
  assert(!file.Unread());
  m_file = &file;
  // An absent file ends up here too, given up with an empty problem, so nothing is reported for
  // it.
  if (!file.Usable()) {
    m_givenUp = true;
    m_problem = file.Problem();
  }
}

// m_problem is kept, so it can still be taken after the file is done.
void ValuesReader::Stop() noexcept {
  m_started = false;
  m_file = nullptr;
}

std::string ValuesReader::TakeProblem() noexcept {
  std::string problem;
  problem.swap(m_problem);
  return problem;
}

bool ValuesReader::Load() {
  // The result can be ignored because Read returns false only when a mayHold is given.
  m_own.Read(m_path);
  Attach(m_own);
  return !m_givenUp;
}

const DatabaseValues* ValuesReader::Find(const ReportRecord& record, Detail detail) {
  return Find(RecordHash(record.Text()), detail);
}

const DatabaseValues* ValuesReader::Find(std::uint64_t hash, Detail detail) {
  if (!m_started || m_givenUp) return nullptr;
  // A failed Load sets m_givenUp, so the file is tried only once per Start.
  if (m_file == nullptr && !Load()) return nullptr;
  // The line of the record is at or after the line after the last one found: at once for a
  // severe-report file, after the lines of hail and wind for a tornado file.
  const std::ptrdiff_t line = m_file->FirstMatch(m_next, hash, detail == Detail::Tornado);
  if (line >= 0) {
    // Moving past the line lets a second record with the same 80 bytes, and so the same hash, take
    // the next line with that hash. On a miss m_next stays put, so a record without a line costs
    // the following ones nothing.
    m_next = static_cast<std::size_t>(line) + 1;
    m_misses = 0;
    return &Read(static_cast<std::size_t>(line), detail);
  }
  // With a limit of 4, three misses in a row just return null and the fourth gives up; a hit in
  // between starts the count again. Each miss has searched to the end of the file, and giving up
  // ends that as well.
  if (++m_misses >= kValuesMissesBeforeGivingUp) {
    m_givenUp = true;
    m_problem = "holds no line for " + std::to_string(kValuesMissesBeforeGivingUp) +
                " records of its yearly file in a row: it belongs to another version of that file (replaced without "
                "it); the database's own values are left out for the rest of this year";
  }
  return nullptr;
}

bool ValuesReader::Takes(std::size_t line, Detail detail) {
  // Unlike Find, this does not load the file: without one attached or loaded the answer is false.
  // A false answer changes nothing and counts as no miss.
  if (!m_started || m_givenUp || m_file == nullptr || line < m_next || line >= m_file->Lines()) return false;
  // Find would take the first line from m_next on that it can read for the record: line, unless
  // one before it is another line of the record's hash.
  if (m_file->FirstMatch(m_next, m_file->Line(line).data(), detail == Detail::Tornado, line) >= 0) return false;
  m_next = line + 1;
  m_misses = 0;
  return true;
}

// Neither checks nor moves m_next, so the line must come from Find or Takes. Both details fill the
// same m_values, which is why the next call overwrites the result.
const DatabaseValues& ValuesReader::Read(std::size_t line, Detail detail) {
  const std::string_view text = m_file->Line(line);
  if (detail == Detail::All) {
    std::uint64_t hash = 0;
    // The parse must stay outside the assert, which vanishes under NDEBUG; the attribute quiets
    // the unused variable there.
    [[maybe_unused]] const bool read = ParseValuesLine(text, hash, m_values);
    assert(read);  // a line that begins with a record hash always reads
  } else {
    [[maybe_unused]] const bool read = ParseTornado(text, m_values);
    assert(read);  // only such lines are found for Detail::Tornado
  }
  return m_values;
}

}  // namespace sm::reports
