// SPDX-License-Identifier: MIT
// Numbers as the programs read and write them.
#include "common/numbers.hpp"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace sm::common {

namespace {

bool IsIgnored(char c) noexcept { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Exponents beyond this are far outside the float range either way; capping them keeps
// the accumulation from overflowing on a text of a million digits.
constexpr long kExponentCap = 100000;

/// The power of ten of a number whose digits end at i: an E or D (either case), an optional
/// sign and digits, blanks allowed between them; 0 when no exponent with a digit follows.
long ReadExponent(std::string_view text, std::size_t i) noexcept {
  if (i >= text.size() || !(text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) return 0;
  std::size_t j = i + 1;
  while (j < text.size() && IsIgnored(text[j])) ++j;
  bool negative = false;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
    negative = text[j] == '-';
    ++j;
  }
  bool anyDigit = false;
  long exponent = 0;
  for (;; ++j) {
    while (j < text.size() && IsIgnored(text[j])) ++j;
    if (j >= text.size() || !IsDigit(text[j])) break;
    anyDigit = true;
    if (exponent < kExponentCap) exponent = exponent * 10 + (text[j] - '0');
  }
  if (!anyDigit) return 0;
  return negative ? -exponent : exponent;
}

/// The decimal numbers of the files (36.5, -97.25, 1.5E2) whose value the division or
/// multiplication of two whole numbers exactly held in double precision gives: that single
/// operation is correctly rounded, so it gives the double that strtod gives for the text.
/// Follows the same grammar as ParseNumber; false (out untouched) for a text with more
/// significant digits or a larger power of ten, which strtod then reads.
bool DecimalExactly(std::string_view text, float& out) noexcept {
  constexpr int kExactDigits = 15;    // below 10^15 every whole number is exact in double precision
  constexpr long kExactPower = 22;    // 10^22 is the largest power of ten exact in double precision
  constexpr std::uint64_t kExactWhole = std::uint64_t{1} << 53;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && IsIgnored(text[i])) ++i;
  };
  skip();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t whole = 0;
  int significant = 0;
  long fractionDigits = 0;
  bool anyDigit = false;
  bool point = false;
  for (;; ++i) {
    skip();
    if (i >= text.size()) break;
    const char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
      if (whole != 0 && ++significant > kExactDigits) return false;
      if (point) ++fractionDigits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return false;
  const long exponent = ReadExponent(text, i);
  const long power = exponent - fractionDigits;
  double value = static_cast<double>(whole);
  if (power < 0) {
    if (-power > kExactPower) return false;
    value /= kPowers[-power];
  } else if (power > 0) {
    // The product must stay a whole number exact in double precision.
    if (power > kExactDigits || whole > kExactWhole / static_cast<std::uint64_t>(kPowers[power])) return false;
    value *= kPowers[power];
  }
  out = static_cast<float>(negative ? -value : value);
  return true;
}

}  // namespace

float ParseNumber(std::string_view text) noexcept {
  // Nearly every field of the data files is a few digits with blanks: such a field is the
  // whole number its digits spell, exact in single precision up to seven digits.
  {
    constexpr int kExactDigits = 7;
    long value = 0;
    int digits = 0;
    bool plain = true;
    for (const char c : text) {
      if (IsDigit(c)) {
        value = value * 10 + (c - '0');
        if (value != 0 && ++digits > kExactDigits) {
          plain = false;
          break;
        }
      } else if (!IsIgnored(c)) {
        plain = false;
        break;
      }
    }
    if (plain) return static_cast<float>(value);
  }
  float exact = 0;
  if (DecimalExactly(text, exact)) return exact;
  std::string mantissa;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && IsIgnored(text[i])) ++i;
  };
  skip();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool anyDigit = false;
  bool point = false;
  for (;; ++i) {
    skip();
    if (i >= text.size()) break;
    char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      mantissa += c;
    } else if (c == '.' && !point) {
      point = true;
      mantissa += '.';
    } else {
      break;
    }
  }
  if (!anyDigit) return 0.0f;
  const long exponent = ReadExponent(text, i);
  std::string full = mantissa + "e" + std::to_string(exponent);
  double value = std::strtod(full.c_str(), nullptr);
  if (!std::isfinite(value) || value > FLT_MAX) value = FLT_MAX;
  if (negative) value = -value;
  return static_cast<float>(value);
}

int RoundToWhole(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  // nearbyint rounds in the current mode, which is round-to-nearest-even unless changed.
  return static_cast<int>(std::nearbyint(value));
}

std::string NumberText(float value) {
  if (std::isnan(value)) return "0";
  if (std::isinf(value)) value = value > 0 ? FLT_MAX : -FLT_MAX;
  if (value == 0.0f) return "0";
  const bool negative = value < 0;
  const float magnitude = std::fabs(value);
  // The fewest significant digits (at most 7) that still name this float.
  char digits[64];
  int precision = 1;
  for (; precision < 7; ++precision) {
    std::snprintf(digits, sizeof digits, "%.*e", precision - 1, static_cast<double>(magnitude));
    if (static_cast<float>(std::strtod(digits, nullptr)) == magnitude) break;
  }
  std::snprintf(digits, sizeof digits, "%.*e", precision - 1, static_cast<double>(magnitude));
  // digits is "d.ddde+XX": split into the digit string and the decimal exponent.
  std::string mantissaDigits;
  const char* p = digits;
  for (; *p != 'e'; ++p) {
    if (*p != '.') mantissaDigits += *p;
  }
  int exponent = std::atoi(p + 1);
  while (mantissaDigits.size() > 1 && mantissaDigits.back() == '0') mantissaDigits.pop_back();
  const int count = static_cast<int>(mantissaDigits.size());
  std::string text;
  if (exponent >= 7 || exponent < -7) {
    text = mantissaDigits.substr(0, 1);
    if (count > 1) text += "." + mantissaDigits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    text += e;
  } else if (exponent < 0) {
    text = "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissaDigits;
  } else if (exponent + 1 >= count) {
    text = mantissaDigits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
  } else {
    text = mantissaDigits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
           mantissaDigits.substr(static_cast<std::size_t>(exponent + 1));
  }
  return negative ? "-" + text : text;
}

std::string PrintForm(float value) {
  std::string text = NumberText(value);
  if (!text.empty() && text[0] == '-') return text + " ";
  return " " + text + " ";
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string TitleCase(std::string_view text) {
  std::string out(text);
  bool wordStart = true;
  for (char& c : out) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    if (upper && !wordStart) c = static_cast<char>(c - 'A' + 'a');
    if (lower && wordStart) c = static_cast<char>(c - 'a' + 'A');
    // A byte of a character beyond ASCII (UTF-8) is part of the word: "Española" stays one.
    wordStart = !upper && !lower && c != '\'' && static_cast<unsigned char>(c) < 0x80;
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) noexcept {
  std::size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  std::size_t last = text.size();
  while (last > first && text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

std::string_view Columns(std::string_view text, std::size_t first, std::size_t width) noexcept {
  if (first == 0 || first - 1 >= text.size()) return {};
  return text.substr(first - 1, width);
}

}  // namespace sm::common
