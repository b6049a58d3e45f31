// SPDX-License-Identifier: MIT
// Pieces of the fixed phrases of text products, matched in one pass over a line: every
// function looks at each character a bounded number of times and recurses nowhere, so a
// line of any length costs time in proportion to it and no stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace sm::importer::product {

/// Blank, tab, line feed, carriage return, form feed or vertical tab.
[[nodiscard]] constexpr bool IsSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
[[nodiscard]] constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool IsUpper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
/// A letter, a digit or an underscore: what a word is made of.
[[nodiscard]] constexpr bool IsWordCharacter(char c) noexcept {
  return IsDigit(c) || IsUpper(c) || (c >= 'a' && c <= 'z') || c == '_';
}

/// The first position at or after at that is no space (text.size() at the end).
[[nodiscard]] std::size_t SkipSpaces(std::string_view text, std::size_t at) noexcept;
/// The first position at or after at that is no digit.
[[nodiscard]] std::size_t SkipDigits(std::string_view text, std::size_t at) noexcept;
/// True when count digits start at at.
[[nodiscard]] bool DigitsAt(std::string_view text, std::size_t at, std::size_t count) noexcept;
/// True when count upper-case letters start at at.
[[nodiscard]] bool UppersAt(std::string_view text, std::size_t at, std::size_t count) noexcept;
/// True when text holds word at position at.
[[nodiscard]] bool WordAt(std::string_view text, std::size_t at, std::string_view word) noexcept;
/// True when a word cannot go on at at: the end of the text, or no word character there.
[[nodiscard]] bool WordEndsAt(std::string_view text, std::size_t at) noexcept;

/// At least one space at at, then the position after all of them; npos when there is none.
[[nodiscard]] std::size_t NeedSpaces(std::string_view text, std::size_t at) noexcept;

/// "dddddd" "Z", spaces, "-", spaces, "dddddd" "Z" starting at at: its two groups of six
/// digits, and the position after the range. npos when no such range starts there.
std::size_t TimeRangeAt(std::string_view text, std::size_t at, std::string_view& from, std::string_view& to) noexcept;
/// The first such range anywhere in text. False when text holds none.
bool FindTimeRange(std::string_view text, std::string_view& from, std::string_view& to) noexcept;

}  // namespace sm::importer::product
