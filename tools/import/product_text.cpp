// SPDX-License-Identifier: MIT
// Pieces of the fixed phrases of text products, matched in one pass over a line.
#include "import/product_text.hpp"

namespace sm::importer::product {

std::size_t SkipSpaces(std::string_view text, std::size_t at) noexcept {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

std::size_t SkipDigits(std::string_view text, std::size_t at) noexcept {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

bool DigitsAt(std::string_view text, std::size_t at, std::size_t count) noexcept {
  if (at > text.size() || count > text.size() - at) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsDigit(text[at + i])) return false;
  }
  return true;
}

bool UppersAt(std::string_view text, std::size_t at, std::size_t count) noexcept {
  if (at > text.size() || count > text.size() - at) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsUpper(text[at + i])) return false;
  }
  return true;
}

bool WordAt(std::string_view text, std::size_t at, std::string_view word) noexcept {
  return at <= text.size() && text.substr(at, word.size()) == word;
}

bool WordEndsAt(std::string_view text, std::size_t at) noexcept {
  return at >= text.size() || !IsWordCharacter(text[at]);
}

std::size_t NeedSpaces(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size() || !IsSpace(text[at])) return std::string_view::npos;
  return SkipSpaces(text, at);
}

std::size_t TimeRangeAt(std::string_view text, std::size_t at, std::string_view& from, std::string_view& to) noexcept {
  if (!DigitsAt(text, at, 6) || !WordAt(text, at + 6, "Z")) return std::string_view::npos;
  std::size_t next = SkipSpaces(text, at + 7);
  if (!WordAt(text, next, "-")) return std::string_view::npos;
  next = SkipSpaces(text, next + 1);
  if (!DigitsAt(text, next, 6) || !WordAt(text, next + 6, "Z")) return std::string_view::npos;
  from = text.substr(at, 6);
  to = text.substr(next, 6);
  return next + 7;
}

bool FindTimeRange(std::string_view text, std::string_view& from, std::string_view& to) noexcept {
  // A candidate is six digits and a Z; two candidates never overlap, and the spaces scanned
  // after one hold no other, so the whole search is one pass.
  for (std::size_t z = text.find('Z', 6); z != std::string_view::npos; z = text.find('Z', z + 1)) {
    if (TimeRangeAt(text, z - 6, from, to) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace sm::importer::product
