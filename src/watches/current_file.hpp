// SPDX-License-Identifier: MIT
// A current file (the watches or outlook areas of this run), written whole or not at all.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace sm::platform {
class Diagnostics;
}

namespace sm::watches {

/// Names of the two current files, in the working directory. Letter case does not matter:
/// either name replaces an earlier file of the same name in another case.
inline constexpr std::string_view kCurrentWatchFile = "CURWATCH.TXT";
inline constexpr std::string_view kCurrentWatchFileWhenNoPass = "curwatch.txt";
inline constexpr std::string_view kCurrentOutlookFile = "CUROTLK.TXT";

/// The current files of one run, put in place together when the run's passes are done: a
/// run killed at any moment leaves the files of one run, never one of each of two, and runs
/// in one working directory take turns (a lock) to put theirs in place. A killed run's set
/// is completed at the start of the next run's passes.
class CurrentFileSet {
 public:
  /// Completes first what a run killed while putting its set in place left.
  explicit CurrentFileSet(platform::Diagnostics& diag);

  /// The whole contents of a current file, to be put in place by Commit.
  void Add(std::string_view name, std::string bytes);
  /// Puts every added file in place together. A file that cannot be written is reported,
  /// and the others are still put in place.
  void Commit();

 private:
  platform::Diagnostics& m_diag;
  std::vector<std::pair<std::string, std::string>> m_files;
};

/// One current file of a pass: lines end in CR LF. The earlier file stays in place until
/// Close, which puts the new one over it at once, so a run that stops halfway never leaves a
/// half-written file. A file that cannot be created or written is reported once through the
/// diagnostics; its appends then do nothing and the pass goes on.
class CurrentFile {
 public:
  /// With a set, the lines are kept and handed to it by Close instead.
  CurrentFile(std::string_view name, platform::Diagnostics& diag, CurrentFileSet* set = nullptr);
  CurrentFile(const CurrentFile&) = delete;
  CurrentFile& operator=(const CurrentFile&) = delete;
  /// Closes the file if Close was not called.
  ~CurrentFile();

  /// Appends one line, as it stands, and a CR LF.
  void Append(std::string_view line);
  /// Puts the file in place. Called once, at the end of the pass.
  void Close();

 private:
  std::string m_name;
  platform::Diagnostics& m_diag;
  CurrentFileSet* m_set;
  std::string m_lines;  // with a set
  platform::ReplacementFile m_file;
  bool m_open = false;
};

}  // namespace sm::watches
