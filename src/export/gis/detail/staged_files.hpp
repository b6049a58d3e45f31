// SPDX-License-Identifier: MIT
// A set of files written into a hidden directory beside their place and moved there only
// when all of them are complete, so that a failed or interrupted export never leaves a half
// file in place of a good one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sm::platform {
class Diagnostics;
}

namespace sm::exports::detail {

class StagedFiles {
 public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  /// Removes the directory and what is in it unless the set was committed.
  ~StagedFiles();

  /// Makes the hidden directory ".NAME.part-PID-N" beside target, after completing a set
  /// of target's name that a killed export left half in place and removing the directories
  /// that processes which no longer run left behind. Returns false and sets error on failure.
  bool Open(const std::filesystem::path& target, platform::Diagnostics& diag, std::string& error);
  /// Where the file of this name (no directory) is written until the set is committed.
  [[nodiscard]] std::filesystem::path Stage(std::string_view fileName) const { return m_dir / std::string(fileName); }
  /// Syncs every file of the directory and puts them all in the target's directory (over
  /// files of exactly their names) as one set: through the journal of the target's set, under
  /// its lock, so that neither a kill nor another export of the same name leaves some of the
  /// new files beside some of the old. Returns false and sets error when they could not be
  /// put in place (the old set stands, or a journal that the next export of the name carries
  /// out). committed receives the paths put in place.
  bool Commit(std::vector<std::filesystem::path>& committed, platform::Diagnostics& diag, std::string& error);

 private:
  std::filesystem::path m_dir;
  std::filesystem::path m_targetDir;
  std::filesystem::path m_target;
};

}  // namespace sm::exports::detail
