// SPDX-License-Identifier: MIT
// The configuration file "stormap.cfg".
#include "common/configuration.hpp"

#include "common/numbers.hpp"
#include "common/text_reader.hpp"
#include "platform/diagnostics.hpp"

namespace sm::common {

namespace {

// Each line names a directory: no path of this system is longer (PATH_MAX).
constexpr std::size_t kLongestLine = 4096;

// The first item of a line: leading blanks skipped, up to a comma or the end of the line;
// a double-quoted item runs to the next double quote, commas included.
std::string FirstItem(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) close = line.size();
    return std::string(line.substr(i + 1, close - i - 1));
  }
  std::size_t comma = line.find(',', i);
  if (comma == std::string_view::npos) comma = line.size();
  return std::string(line.substr(i, comma - i));
}

}  // namespace

Configuration ReadConfiguration(platform::Diagnostics* diag, std::string_view fileName) {
  Configuration config;
  TextReader reader;
  if (!reader.Open(fileName, config.error, kLongestLine)) {
    if (diag != nullptr) diag->Skip(fileName, config.error + "; using the working directory for all files");
    return config;
  }
  config.fileFound = true;
  std::string* fields[] = {&config.dataDirectory, &config.gridDirectory, &config.imageDirectory};
  std::string line;
  for (std::string* field : fields) {
    if (!reader.ReadLine(line)) break;
    *field = std::string(TrimBlanks(UpperCase(FirstItem(line))));
    ++config.linesRead;
  }
  if (reader.Failed()) {
    config.error = "read error";
    if (diag != nullptr) diag->Skip(fileName, "read error after line " + std::to_string(config.linesRead));
  } else if (reader.Overlong()) {
    config.error = reader.StopReason();
    if (diag != nullptr) diag->Skip(fileName, reader.StopReason());
  }
  return config;
}

}  // namespace sm::common
