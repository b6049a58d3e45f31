// SPDX-License-Identifier: MIT
// The states of the database.
#include "common/us_states.hpp"

#include <array>

namespace sm::common {

namespace {

// FIPS 5-2 state numbers (the Census Bureau's), with the territories of the database.
constexpr std::array<UsState, 56> kStates = {{
    {"AL", 1, "Alabama"},        {"AK", 2, "Alaska"},         {"AZ", 4, "Arizona"},
    {"AR", 5, "Arkansas"},       {"CA", 6, "California"},     {"CO", 8, "Colorado"},
    {"CT", 9, "Connecticut"},    {"DE", 10, "Delaware"},      {"DC", 11, "District of Columbia"},
    {"FL", 12, "Florida"},       {"GA", 13, "Georgia"},       {"HI", 15, "Hawaii"},
    {"ID", 16, "Idaho"},         {"IL", 17, "Illinois"},      {"IN", 18, "Indiana"},
    {"IA", 19, "Iowa"},          {"KS", 20, "Kansas"},        {"KY", 21, "Kentucky"},
    {"LA", 22, "Louisiana"},     {"ME", 23, "Maine"},         {"MD", 24, "Maryland"},
    {"MA", 25, "Massachusetts"}, {"MI", 26, "Michigan"},      {"MN", 27, "Minnesota"},
    {"MS", 28, "Mississippi"},   {"MO", 29, "Missouri"},      {"MT", 30, "Montana"},
    {"NE", 31, "Nebraska"},      {"NV", 32, "Nevada"},        {"NH", 33, "New Hampshire"},
    {"NJ", 34, "New Jersey"},    {"NM", 35, "New Mexico"},    {"NY", 36, "New York"},
    {"NC", 37, "North Carolina"}, {"ND", 38, "North Dakota"}, {"OH", 39, "Ohio"},
    {"OK", 40, "Oklahoma"},      {"OR", 41, "Oregon"},        {"PA", 42, "Pennsylvania"},
    {"RI", 44, "Rhode Island"},  {"SC", 45, "South Carolina"}, {"SD", 46, "South Dakota"},
    {"TN", 47, "Tennessee"},     {"TX", 48, "Texas"},         {"UT", 49, "Utah"},
    {"VT", 50, "Vermont"},       {"VA", 51, "Virginia"},      {"WA", 53, "Washington"},
    {"WV", 54, "West Virginia"}, {"WI", 55, "Wisconsin"},     {"WY", 56, "Wyoming"},
    {"AS", 60, "American Samoa"}, {"GU", 66, "Guam"},         {"MP", 69, "Northern Mariana Islands"},
    {"PR", 72, "Puerto Rico"},   {"VI", 78, "U.S. Virgin Islands"},
}};

// Changes only ASCII a to z and ignores the locale, so typed text can be compared with the
// capitals of the table; other bytes come back as they are.
char Upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run and nobody has to
// free it.
std::span<const UsState> UsStates() noexcept { return kStates; }

// The numbers have gaps (3, 7 and 14 have no row), so a number cannot serve as an index and the
// table is searched row by row.
std::optional<UsState> UsStateOfFips(int fips) noexcept {
  for (const UsState& state : kStates) {
    if (state.fips == fips) return state;
  }
  return std::nullopt;
}

std::optional<UsState> FindUsState(std::string_view text) noexcept {
  // Two characters that do not start with a digit are taken as a postal code. Text such as "4x"
  // falls through to the number reading, which refuses it at the x.
  if (text.size() == 2 && !(text[0] >= '0' && text[0] <= '9')) {
    for (const UsState& state : kStates) {
      if (Upper(text[0]) == state.postal[0] && Upper(text[1]) == state.postal[1]) return state;
    }
    return std::nullopt;
  }
  // One or two characters remain after this, so the number below is at most 99 and cannot
  // overflow.
  if (text.empty() || text.size() > 2) return std::nullopt;
  int fips = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // "40" gives 4, then 4 * 10 + 0 = 40, Oklahoma; "09" gives 0, then 9, Connecticut. "00" gives
    // 0, which no row has.
    fips = fips * 10 + (c - '0');
  }
  return UsStateOfFips(fips);
}

}  // namespace sm::common
