// SPDX-License-Identifier: MIT
// What every subcommand takes: the installation, the period, the hazard and the outputs, read
// and checked before anything is computed.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "verify/installation.hpp"
#include "verify/outputs.hpp"
#include "verify/report_source.hpp"

namespace sm::verify {

/// A usage error: an option that cannot be used as given. Exit status 2.
class UsageError : public VerifyError {
 public:
  using VerifyError::VerifyError;
};

/// The options every subcommand has, as given.
struct CommonOptions {
  std::optional<std::string> dir;    ///< --dir
  std::string from, to, date;        ///< --from, --to, --date (ISO 8601 dates)
  std::string kind = "tornado";      ///< --kind
  bool significant = false;          ///< --significant
  std::vector<std::string> outputs;  ///< --output, repeatable
};

/// The options read.
struct CommonRun {
  Installation installation;
  long firstDay = 0;  ///< day numbers, both included
  long lastDay = 0;
  Hazard hazard = Hazard::Tornado;
  bool significant = false;
  std::vector<OutputRequest> outputs;
};

/// Reads the common options: the period from --date or from --from and --to (both), the
/// hazard, and each output's format, which must be one of formats. Throws UsageError naming
/// the option for anything that cannot be used, and VerifyError when the installation cannot
/// be read.
[[nodiscard]] CommonRun ReadCommonOptions(const CommonOptions& options, const std::vector<Format>& formats);

/// "the tornado reports", "the significant hail reports", "the severe reports".
[[nodiscard]] std::string ReportsName(Hazard hazard, bool significant);
/// "2011-04-27" for one day, "1982-01-01 to 2011-12-31" for more.
[[nodiscard]] std::string PeriodText(long firstDay, long lastDay);
/// The program and its version, for the files' metadata.
[[nodiscard]] std::string SoftwareText();

/// Runs a subcommand's body: a UsageError gives exit status 2 and a VerifyError (or any other
/// failure) 1, each as one line on err; 0 when the body returns.
int RunGuarded(std::ostream& err, const std::function<void()>& body);

/// Parses a distance such as "25mi", "40km" or "25" (miles), in km. Throws UsageError naming option.
[[nodiscard]] double ParseDistanceKm(const std::string& text, const std::string& option);

}  // namespace sm::verify
