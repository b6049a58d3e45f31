// SPDX-License-Identifier: MIT
// One program run as a child process: an argument vector (never a shell), its own process
// group, standard input from /dev/null, bounded captured output and a wall-clock time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace sm::web {

/// What a child may use.
struct ChildLimits {
  /// The child (and anything it started in its process group) is killed after this long.
  std::chrono::milliseconds timeLimit{20000};
  /// Standard output and standard error are each kept up to this many bytes; the rest is read
  /// and dropped, so that the child never blocks on a full pipe.
  std::size_t outputLimitBytes = 1u << 20;
};

/// How a child run ended.
struct ChildResult {
  bool started = false;
  std::string startError;  ///< why it could not be started (started false)
  int exitCode = -1;       ///< exit status when it exited by itself, else -1
  int signal = 0;          ///< the signal that ended it, 0 when it exited
  bool timedOut = false;   ///< killed because the time limit passed
  std::string out;         ///< standard output, at most outputLimitBytes
  std::string err;         ///< standard error, at most outputLimitBytes
  bool outTruncated = false;
  bool errTruncated = false;
  std::chrono::milliseconds elapsed{0};
};

/// Runs argv[0] (a path, not searched for) with argv in workingDirectory and exactly the
/// "NAME=value" entries of environment. No file descriptor of this process but the three
/// standard ones reaches the child. Blocks until the child has ended and been reaped.
[[nodiscard]] ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                   const std::filesystem::path& workingDirectory, const ChildLimits& limits);

}  // namespace sm::web
