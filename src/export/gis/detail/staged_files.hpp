// SPDX-License-Identifier: MIT
// A set of files written into a hidden directory beside their place and moved there only
// when all of them are complete, so that a failed or interrupted export never leaves a half
// file in place of a good one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sm::exports::detail {

class StagedFiles {
 public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  /// Removes the directory and what is in it unless the set was committed.
  ~StagedFiles();

  /// Makes the hidden directory ".NAME.part-PID-N" beside target (removing those that
  /// processes which no longer run left behind). Returns false and sets error on failure.
  bool Open(const std::filesystem::path& target, std::string& error);
  /// Where the file of this name (no directory) is written until the set is committed.
  [[nodiscard]] std::filesystem::path Stage(std::string_view fileName) const { return m_dir / std::string(fileName); }
  /// Syncs every file of the directory and renames each into the target's directory (over a
  /// file of exactly that name), then removes the directory. Returns false
  /// and sets error when one could not be moved (those before it are in place). committed
  /// receives the paths moved.
  bool Commit(std::vector<std::filesystem::path>& committed, std::string& error);

 private:
  std::filesystem::path m_dir;
  std::filesystem::path m_targetDir;
};

}  // namespace sm::exports::detail
