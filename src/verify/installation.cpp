// SPDX-License-Identifier: MIT
// Finding and reading an installation without entering it.
#include "verify/installation.hpp"

#include <cstdlib>

#include "common/configuration.hpp"
#include "common/years.hpp"
#include "platform/files.hpp"
#include "platform/places.hpp"
#include "reports/year_files.hpp"

namespace sm::verify {

namespace fs = std::filesystem;

namespace {
// Settles on one directory, reads its configuration and turns file names into paths. Find hands
// out an Installation only once the directory exists and the configuration was read. File then
// works from m_dir alone, while YearFile also needs the data directory taken from the
// configuration.
constexpr const char* kConfigurationFile = "stormap.cfg";
constexpr const char* kInstallationVariable = "STORMAP_DIR";
}  // namespace

Installation Installation::Find(const std::optional<std::string>& dir) {
  std::error_code ec;
  fs::path found;
  std::string named;
  if (dir) {
    // The first source that is given decides: a wrong --dir ends in an error and does not fall
    // back to the next one. The words in named tell the user which source was at fault.
    found = *dir;
    named = "--dir " + *dir;
  } else if (const char* env = std::getenv(kInstallationVariable); env != nullptr && *env != '\0') {
    found = env;
    named = std::string(kInstallationVariable) + "=" + env;
  } else if (platform::CanOpenForReading(kConfigurationFile)) {
    found = fs::current_path(ec);
  } else if (const fs::path installed = platform::InstalledDefault(); !installed.empty() && fs::is_directory(installed, ec)) {
    found = installed;
    named = "the installation " + installed.string();
  } else {
    found = fs::current_path(ec);
  }
  Installation installation;
  // Made absolute so that a later change of working directory does no harm: from /srv/work,
  // ../maps becomes /srv/maps.
  installation.m_dir = fs::absolute(found, ec).lexically_normal();
  if (!fs::is_directory(installation.m_dir, ec)) {
    throw VerifyError((named.empty() ? installation.m_dir.string() : named) + ": no such installation directory");
  }
  // File can be used already, as it needs only m_dir; YearFile has to wait for m_dataDirectory.
  const fs::path configuration = installation.File(kConfigurationFile);
  const common::Configuration cfg = common::ReadConfiguration(nullptr, configuration.string());
  if (!cfg.fileFound) {
    throw VerifyError(configuration.string() + ": cannot be read (" + cfg.error +
                      "); name the installation with --dir or STORMAP_DIR");
  }
  installation.m_dataDirectory = cfg.dataDirectory;
  return installation;
}

fs::path Installation::File(std::string_view name) const {
  return platform::ResolvePath((m_dir / fs::path(std::string(name))).string());
}

fs::path Installation::YearFile(std::string_view prefix, int year) const {
  // The parts are joined without a separator, so m_dataDirectory must bring its own at the end.
  return File(m_dataDirectory + reports::YearFileName(prefix, year));
}

}  // namespace sm::verify
