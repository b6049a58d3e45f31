// SPDX-License-Identifier: MIT
// Counting whole tornadoes.
#include "reports/tornado_counts.hpp"

#include <algorithm>

#include "common/calendar.hpp"
#include "common/numbers.hpp"
#include "common/years.hpp"
#include "reports/database_values.hpp"
#include "reports/report_record.hpp"

namespace sm::reports {

namespace {

constexpr int kHighestRating = 5;
// A key of a tornado: its year, the number of the tornado among those of one database number
// (0 for the first) and the database number, packed; ids the key has no room for go by text.
constexpr std::uint64_t kLargestNumber = (std::uint64_t{1} << 24) - 1;
constexpr std::uint64_t kLargestRepeat = 255;
constexpr std::uint64_t kTextKeys = std::uint64_t{1} << 63;

std::uint64_t KeyOf(std::uint64_t year, std::uint64_t repeat, std::uint64_t number) {
  return year << 32 | repeat << 24 | number;
}

bool Digits(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

/// The key of an id "YYYY-om" or "YYYY-om-n"; false for any other text.
bool KeyOfId(std::string_view id, std::uint64_t& key) {
  const std::size_t dash = id.find('-');
  if (dash == std::string_view::npos) return false;
  const std::size_t second = id.find('-', dash + 1);
  std::uint64_t year = 0, number = 0, repeat = 1;
  if (!Digits(id.substr(0, dash), year) || year > 9999) return false;
  if (!Digits(id.substr(dash + 1, second == std::string_view::npos ? std::string_view::npos : second - dash - 1), number)) {
    return false;
  }
  if (second != std::string_view::npos && (!Digits(id.substr(second + 1), repeat) || repeat < 2)) return false;
  if (number > kLargestNumber || repeat - 1 > kLargestRepeat) return false;
  key = KeyOf(year, repeat - 1, number);
  return true;
}

/// The rating of a segment record: 0-5, -1 unrated.
int SegmentRating(const ReportRecord& record) {
  return record.IsUnrated() ? -1 : common::RoundToWhole(record.fScale);
}

}  // namespace

namespace {

// How long after its first segment a tornado is open for more: its segments lie within a day.
constexpr long kOpenDays = 2;

void CountIn(TornadoCounts& c, const TornadoEntry& e) {
  c.tornadoes += 1;
  if (e.rating >= 0 && e.rating <= kHighestRating) {
    c.byRating[static_cast<std::size_t>(e.rating)] += 1;
  } else {
    c.unrated += 1;
  }
  c.fatalities += e.fatalities;
  c.injuries += e.injuries;
  (e.enhancedScale ? c.enhancedScale : c.fujitaScale) += 1;
  if (!e.fromTrack) c.fromSegments += 1;
  if (e.id.empty()) c.withoutNumber += 1;
}

}  // namespace

void TornadoTally::CloseBefore(long day) {
  while (!m_open.empty() && m_open.front().firstDay < day - kOpenDays) {
    Open& oldest = m_open.front();
    CountIn(m_closed, oldest.entry);
    if (m_keepEvery) m_list.push_back(std::move(oldest.entry));
    m_index.Erase(oldest.key);
    m_open.pop_front();
    ++m_openBase;
  }
}

TornadoSegment TornadoTally::Prepare(const ReportRecord& record, std::string_view tornado, const TrackValues* track) {
  TornadoSegment s;
  const int year = common::FullYear(record.yearNumber);
  const int month = common::RoundToWhole(record.monthNumber), day = common::RoundToWhole(record.dayNumber);
  s.day = common::DaysFromCivil(year, month, day);
  s.enhancedScale = OnEnhancedScale(year * 10000 + month * 100 + day);
  s.rating = static_cast<std::int8_t>(SegmentRating(record));
  s.fatalities = record.fatalities;
  s.injuries = record.injuryCount;
  // Which tornado: the one the values name, else the record's year and number.
  std::uint64_t om = 0;
  if (!tornado.empty()) {
    s.id.assign(tornado.data(), tornado.size());
    s.of = KeyOfId(tornado, s.key) ? TornadoSegment::Of::Key : TornadoSegment::Of::Text;
  } else if (Digits(common::TrimBlanks(common::Columns(record.Text(), 42, 6)), om) && om <= kLargestNumber) {
    s.of = TornadoSegment::Of::Key;
    s.key = KeyOf(static_cast<std::uint64_t>(std::max(year, 0)), 0, om);
  }
  s.fromTrack = track != nullptr && (track->lengthMiles || track->startLatitude || track->rating);
  if (s.fromTrack) {
    s.trackRating = static_cast<std::int8_t>(track->rating.value_or(-1));
    s.trackFatalities = static_cast<float>(track->fatalities.value_or(0));
    s.trackInjuries = static_cast<float>(track->injuries.value_or(0));
  }
  return s;
}

const TornadoEntry* TornadoTally::Add(const ReportRecord& record, const DatabaseValues* values) {
  if (record.kind != 1) return nullptr;
  return Add(Prepare(record, values != nullptr ? std::string_view(values->tornado) : std::string_view(),
                     values != nullptr ? &values->track : nullptr));
}

const TornadoEntry* TornadoTally::Add(const TornadoSegment& s) {
  CloseBefore(s.day);
  if (s.of == TornadoSegment::Of::Own) {
    // A tornado of its own: counted at once.
    TornadoEntry& e = m_scratch;
    e = TornadoEntry{};
    e.segments = 1;
    e.serial = m_serial++;
    e.enhancedScale = s.enhancedScale;
    e.rating = s.rating;
    e.fatalities = s.fatalities;
    e.injuries = s.injuries;
    CountIn(m_closed, e);
    if (m_keepEvery) m_list.push_back(e);
    return &e;
  }
  std::uint64_t key = s.key;
  if (s.of == TornadoSegment::Of::Text) {
    // An id of another form: found by its text among the few such.
    const auto it = std::find(m_textIds.begin(), m_textIds.end(), s.id);
    key = kTextKeys | static_cast<std::uint64_t>(it - m_textIds.begin());
    if (it == m_textIds.end()) m_textIds.emplace_back(s.id);
  }
  const auto [place, added] = m_index.Find(key, m_openBase + m_open.size());
  if (added) {
    Open& open = m_open.emplace_back();
    open.key = key;
    open.firstDay = s.day;
    if (!s.id.empty()) {
      open.entry.id = s.id;
    } else {
      // The record's year and number, as the key packs them.
      open.entry.id = std::to_string(key >> 32) + "-" + std::to_string(key & kLargestNumber);
    }
    open.entry.enhancedScale = s.enhancedScale;
    open.entry.serial = m_serial++;
  }
  TornadoEntry& e = m_open[place - m_openBase].entry;
  ++e.segments;
  if (s.fromTrack) {
    e.fromTrack = true;
    e.rating = s.trackRating;
    e.fatalities = s.trackFatalities;
    e.injuries = s.trackInjuries;
  } else if (!e.fromTrack) {
    e.rating = std::max(e.rating, static_cast<int>(s.rating));
    e.fatalities += s.fatalities;
    e.injuries += s.injuries;
  }
  return &e;
}

std::size_t TornadoTally::Places::Home(std::uint64_t key) const noexcept {
  std::uint64_t h = key * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 32;
  return static_cast<std::size_t>(h) & (m_slots.size() - 1);
}

void TornadoTally::Places::Grow() {
  constexpr std::size_t kFirstSlots = 64;
  std::vector<Slot> old(std::max(kFirstSlots, 2 * m_slots.size()), Slot{0, kFree});
  old.swap(m_slots);
  m_used = 0;
  for (const Slot& slot : old) {
    if (slot.place != kFree) Find(slot.key, slot.place);
  }
}

std::pair<std::size_t, bool> TornadoTally::Places::Find(std::uint64_t key, std::size_t place) {
  if (2 * (m_used + 1) > m_slots.size()) Grow();
  const std::size_t mask = m_slots.size() - 1;
  std::size_t i = Home(key);
  for (; m_slots[i].place != kFree; i = (i + 1) & mask) {
    if (m_slots[i].key == key) return {m_slots[i].place, false};
  }
  m_slots[i] = Slot{key, place};
  ++m_used;
  return {place, true};
}

void TornadoTally::Places::Erase(std::uint64_t key) {
  if (m_slots.empty()) return;
  const std::size_t mask = m_slots.size() - 1;
  std::size_t hole = Home(key);
  while (m_slots[hole].place != kFree && m_slots[hole].key != key) hole = (hole + 1) & mask;
  if (m_slots[hole].place == kFree) return;
  // The keys after it in its run move back into the hole where their home allows, so that no
  // lookup stops short of them.
  for (std::size_t j = (hole + 1) & mask; m_slots[j].place != kFree; j = (j + 1) & mask) {
    if (((j - Home(m_slots[j].key)) & mask) >= ((j - hole) & mask)) {
      m_slots[hole] = m_slots[j];
      hole = j;
    }
  }
  m_slots[hole].place = kFree;
  --m_used;
}

TornadoCounts TornadoTally::Counts() const {
  TornadoCounts c = m_closed;
  for (const Open& open : m_open) CountIn(c, open.entry);
  return c;
}

std::vector<TornadoEntry> TornadoTally::Tornadoes() const {
  std::vector<TornadoEntry> all = m_list;
  for (const Open& open : m_open) all.push_back(open.entry);
  std::sort(all.begin(), all.end(), [](const TornadoEntry& a, const TornadoEntry& b) { return a.serial < b.serial; });
  return all;
}

}  // namespace sm::reports
