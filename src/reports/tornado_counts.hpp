// SPDX-License-Identifier: MIT
// Whole tornadoes beside the tornado segments that the statistics table counts: a tornado
// counts once in a run if any of its segments was plotted, rated by its whole track.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sm::reports {

struct DatabaseValues;
struct ReportRecord;
struct TrackValues;

/// The Enhanced Fujita scale rates the tornadoes from 1 February 2007 (a CST date as yyyymmdd).
inline constexpr int kEnhancedScaleFromDate = 20070201;

/// Whether a tornado of that CST date (yyyymmdd) is rated on the Enhanced Fujita scale.
[[nodiscard]] constexpr bool OnEnhancedScale(int yyyymmdd) noexcept { return yyyymmdd >= kEnhancedScaleFromDate; }

/// The scale of the tornadoes of a period from begin to end (CST dates, yyyymmdd): "F" for a
/// period before 1 February 2007, "EF" for one from that date, "F/EF" for one across it.
[[nodiscard]] constexpr std::string_view ScaleOfPeriod(int begin, int end) noexcept {
  if (!OnEnhancedScale(end)) return "F";
  return OnEnhancedScale(begin) ? "EF" : "F/EF";
}

/// A rating as a label on a scale ("F", "EF" or "F/EF"): "EF3".
[[nodiscard]] inline std::string RatingLabel(std::string_view scale, int rating) {
  return std::string(scale) + std::to_string(rating);
}
/// An unrated tornado on a scale: "EFU" on the Enhanced scale (the database's own word),
/// "Unrated" on the Fujita scale and "Unrated (EFU)" on both.
[[nodiscard]] inline std::string UnratedLabel(std::string_view scale) {
  if (scale == "EF") return "EFU";
  if (scale == "F") return "Unrated";
  return "Unrated (EFU)";
}

/// The counts of the whole tornadoes of a run: plain numbers, as the statistics table's are.
struct TornadoCounts {
  float tornadoes = 0;              ///< whole tornadoes with a plotted segment
  std::array<float, 6> byRating{};  ///< by their rating 0-5
  float unrated = 0;
  float fatalities = 0;  ///< of their whole tracks
  float injuries = 0;
  float fujitaScale = 0;    ///< of them, rated on the Fujita scale (before 1 February 2007)
  float enhancedScale = 0;  ///< on the Enhanced Fujita scale
  /// Of them, those whose rating and casualties are those of their plotted segments (the
  /// highest rating, the sums): the values of their whole track were not read (a yearly file
  /// without its values file, or a run with no output that asks for the values). A tornado of
  /// several states is then rated by the segments in the map, as the segments say.
  float fromSegments = 0;
  /// Of them, those known only by a record without a database number (a daily report): each
  /// record is a tornado of its own.
  float withoutNumber = 0;
};

/// One whole tornado of a run.
struct TornadoEntry {
  std::string id;     ///< "2011-307189" (a second tornado of one number "2011-300056-2"); empty without a database number
  int segments = 0;   ///< its segments plotted
  int rating = -1;    ///< 0-5, -1 unrated
  float fatalities = 0;
  float injuries = 0;
  bool fromTrack = false;      ///< the rating and casualties are its whole track's (from the values file)
  bool enhancedScale = false;  ///< rated on the Enhanced Fujita scale (by its date)
  std::uint64_t serial = 0;    ///< its place among the run's tornadoes, from 0, by its first plotted segment
};

/// A plotted tornado segment as TornadoTally::Add counts it, prepared from its record and values
/// (TornadoTally::Prepare) on any thread.
struct TornadoSegment {
  /// Which tornado it belongs to: one of its own (a record without a database number), the
  /// tornado of a key, or that of an id of another form than the database's (by its text).
  enum class Of : std::uint8_t { Own, Key, Text };
  std::uint64_t key = 0;  ///< with Of::Key
  /// The id its values give (empty without values, or when they name none). A segment of a key
  /// without it is of the record's year and number, whose id is "year-number". Kept in the
  /// segment: segments are added one after the other from where they were prepared, while the
  /// values' texts they come from lie far apart.
  std::string id;
  long day = 0;          ///< its CST date, as days (common::DaysFromCivil)
  float fatalities = 0;  ///< the segment's own
  float injuries = 0;
  // With fromTrack, the rating and casualties of its whole track, from its values.
  float trackFatalities = 0;
  float trackInjuries = 0;
  std::int8_t rating = -1;       ///< the segment's own: 0-5, -1 unrated
  std::int8_t trackRating = -1;  ///< 0-5, -1 unrated
  Of of = Of::Own;
  bool enhancedScale = false;  ///< its date is on the Enhanced Fujita scale
  bool fromTrack = false;      ///< the values of its whole track were read
};

/// Counts the whole tornadoes of the plotted tornado segments (kind 1). A segment belongs to
/// the tornado its values name; without values, to the tornado of its record's year and database
/// number (columns 42-47), and a record without a number is a tornado of its own. The segments
/// of one tornado lie within a day of each other (the state segments of a track, in the date
/// order of the yearly files), so a tornado is open for more segments for two days after its
/// first and then counted: what the tally holds stays the same however long the period.
class TornadoTally {
 public:
  /// keepEvery: keep an entry of each tornado (Tornadoes), for an output that lists them;
  /// otherwise they are only counted.
  explicit TornadoTally(bool keepEvery = false) : m_keepEvery(keepEvery) {}

  /// Adds a plotted report; values are its database values (null when there are none). Returns
  /// the tornado of a tornado segment, valid until the next call; null for any other report.
  const TornadoEntry* Add(const ReportRecord& record, const DatabaseValues* values);
  /// A tornado segment (kind 1) as Add counts it, of its database values' tornado (empty: none)
  /// and whole track (null: not read): what Add needs, found without the tally's state.
  [[nodiscard]] static TornadoSegment Prepare(const ReportRecord& record, std::string_view tornado,
                                              const TrackValues* track);
  /// Adds a plotted tornado segment prepared so; returns its tornado, valid until the next call.
  const TornadoEntry* Add(const TornadoSegment& segment);

  /// The counts so far.
  [[nodiscard]] TornadoCounts Counts() const;
  /// With keepEvery: every tornado so far, in the order their first segment was plotted.
  [[nodiscard]] std::vector<TornadoEntry> Tornadoes() const;

 private:
  struct Open {
    std::uint64_t key;
    long firstDay;
    TornadoEntry entry;
  };
  /// The places of the open tornadoes by their keys, in one open-addressed table (a run adds
  /// and removes a key for nearly every tornado it counts).
  class Places {
   public:
    /// The place of key; when it has none, place becomes its place. Returns the place and
    /// whether it was added.
    std::pair<std::size_t, bool> Find(std::uint64_t key, std::size_t place);
    void Erase(std::uint64_t key);

   private:
    struct Slot {
      std::uint64_t key;
      std::size_t place;  // kFree: no key
    };
    static constexpr std::size_t kFree = SIZE_MAX;
    [[nodiscard]] std::size_t Home(std::uint64_t key) const noexcept;
    void Grow();
    std::vector<Slot> m_slots;  // a power of two of them, at most half in use
    std::size_t m_used = 0;
  };

  void CloseBefore(long day);
  bool m_keepEvery;
  std::deque<Open> m_open;  // by their first day
  Places m_index;           // key -> place in m_open, counted from m_openBase
  std::size_t m_openBase = 0;
  TornadoEntry m_scratch;               // the last tornado without a number, counted at once
  std::uint64_t m_serial = 0;           // the next tornado's serial
  std::vector<std::string> m_textIds;   // ids of another form than the database's, by their place
  TornadoCounts m_closed;               // the tornadoes no longer open
  std::vector<TornadoEntry> m_list;     // with keepEvery: the tornadoes no longer open
};

}  // namespace sm::reports
