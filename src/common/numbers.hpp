// SPDX-License-Identifier: MIT
// Numbers as the programs read and write them: ParseNumber, the print form, whole numbers.
#pragma once

#include <string>
#include <string_view>

namespace sm::common {

/// The numeric value of a text. Blanks, tabs and line feeds anywhere are ignored; then an
/// optional sign, digits with an optional decimal point, and an optional exponent (E or D and
/// an optionally signed integer). Conversion stops at the first character that cannot continue
/// the number; a text without digits gives 0. The result is rounded to single precision and
/// held within the finite float range (a huge exponent gives the largest float, not infinity).
[[nodiscard]] float ParseNumber(std::string_view text) noexcept;

/// The nearest whole number, halves to the even one. Values beyond the int range (and NaN)
/// are held at the nearest int limit (NaN gives 0), so no input can overflow.
[[nodiscard]] int RoundToWhole(double value) noexcept;

/// The shortest decimal form of a single-precision value with at most 7 significant digits,
/// without blanks and without a 0 before the decimal point of a value below 1 (".5", "-.25",
/// "12", "1.5E+10"). This is the "number written as a decimal number without blanks".
[[nodiscard]] std::string NumberText(float value);

/// The print form: a blank for a value of zero or more, else a minus sign; the shortest
/// decimal form (NumberText without its sign); then one blank. 2 gives " 2 ", -0.5 gives "-.5 ".
[[nodiscard]] std::string PrintForm(float value);

/// Upper-cases the letters a-z only.
[[nodiscard]] std::string UpperCase(std::string_view text);

/// A name written in capitals as a person writes it: the first letter of each word upper
/// case, the rest lower ("OKLAHOMA CITY" gives "Oklahoma City", "ST. LOUIS" "St. Louis",
/// "O'BRIEN" "O'brien"); a word starts after anything but a letter or an apostrophe.
[[nodiscard]] std::string TitleCase(std::string_view text);

/// Removes blanks (spaces only) from both ends.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text) noexcept;

/// The characters of a 1-based column range: columns first to first + width - 1. Columns
/// beyond the end of the text are empty, so a partly covered field keeps what is there.
[[nodiscard]] std::string_view Columns(std::string_view text, std::size_t first, std::size_t width) noexcept;

}  // namespace sm::common
