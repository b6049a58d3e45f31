// SPDX-License-Identifier: MIT
// Refusing lines that could reach outside a run's own directory.
#include "web/line_check.hpp"

#include "common/numbers.hpp"

namespace sm::web {

namespace {

// Keywords whose value names a file in the run's image or grid directory, and how many
// characters stormap takes of such a name.
constexpr std::string_view kNameKeywords[] = {"MAPSAVE=", "MAPLOAD=", "GRID="};
constexpr std::size_t kNameLength = 8;

std::optional<std::string> CheckName(std::string_view keyword, std::string_view name) {
  const std::string quoted = std::string(keyword) + std::string(name);
  if (name.find_first_of("/\\") != std::string_view::npos) return quoted + ": a name may not hold a path separator";
  if (name.find(':') != std::string_view::npos) return quoted + ": a name may not hold a drive colon";
  if (name.find("..") != std::string_view::npos) return quoted + ": a name may not hold \"..\"";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckLine(std::string_view line) {
  if (line.size() > kLongestLine) {
    return "the line is " + std::to_string(line.size()) + " characters long; at most " + std::to_string(kLongestLine) +
           " are accepted";
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 32 || c > 126) {
      return "the line holds a character that is not printable ASCII (code " + std::to_string(c) + ") at column " +
             std::to_string(i + 1);
    }
  }
  // Every occurrence is checked, not only the first one that stormap reads.
  const std::string upper = common::UpperCase(line);
  for (std::string_view keyword : kNameKeywords) {
    for (std::size_t pos = upper.find(keyword); pos != std::string::npos; pos = upper.find(keyword, pos + 1)) {
      std::string_view name = std::string_view(upper).substr(pos + keyword.size(), kNameLength);
      name = name.substr(0, name.find(' '));
      if (auto refused = CheckName(keyword, name)) return refused;
    }
  }
  return std::nullopt;
}

bool HasPrintKeyword(std::string_view line) { return common::UpperCase(line).find("PRINT") != std::string::npos; }

}  // namespace sm::web
