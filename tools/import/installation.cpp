// SPDX-License-Identifier: MIT
// The fixed files of an installation: the projection parameters and the configuration.
#include "import/installation.hpp"

#include "common/numbers.hpp"

namespace sm::importer {

std::string ProjectionParameterText() {
  return common::NumberText(kReferenceLatitude) + "," + common::NumberText(kReferenceLongitude) + "\r\n" +
         common::NumberText(kMapUnitKm) + "\r\n-26,38\r\n26,75\r\n";
}

std::string ConfigurationText(const std::string& dataDir, const std::string& gridDir, const std::string& imageDir) {
  auto item = [](const std::string& dir) {
    // A value with a comma would be cut at it unless quoted.
    return dir.find(',') != std::string::npos ? "\"" + dir + "\"" : dir;
  };
  return item(dataDir) + "\r\n" + item(gridDir) + "\r\n" + item(imageDir) + "\r\n";
}

}  // namespace sm::importer
