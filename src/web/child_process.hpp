// SPDX-License-Identifier: MIT
// One program run as a child process: an argument vector (never a shell), its own process
// group, standard input from /dev/null, bounded captured output, a wall-clock time limit and
// an address space limit, and an end at once when its caller cancels.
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
  /// The child's address space (RLIMIT_AS) in bytes, set before it starts; 0 for no limit.
  /// An allocation past it fails in the child as when the memory runs out.
  std::size_t memoryLimitBytes = 0;
  /// A descriptor that becomes readable when the run must end at once (the server stops):
  /// the child and what it started are killed then. -1 for none.
  int cancelFd = -1;
};

/// How a child run ended.
struct ChildResult {
  bool started = false;
  std::string startError;  ///< why it could not be started (started false)
  int exitCode = -1;       ///< exit status when it exited by itself, else -1
  int signal = 0;          ///< the signal that ended it, 0 when it exited
  bool timedOut = false;   ///< killed because the time limit passed
  bool cancelled = false;  ///< killed because cancelFd became readable
  std::string out;         ///< standard output, at most outputLimitBytes
  std::string err;         ///< standard error, at most outputLimitBytes
  bool outTruncated = false;
  bool errTruncated = false;
  std::chrono::milliseconds elapsed{0};
};

/// Runs program (a path, not searched for) with the argument vector argv (argv[0] is the
/// name the program sees) in workingDirectory and exactly the "NAME=value" entries of
/// environment. No file descriptor of this process but the three standard ones reaches the
/// child, and it starts with the default signal dispositions and no signal blocked. Blocks
/// until the child has ended and been reaped.
[[nodiscard]] ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                   const std::vector<std::string>& environment,
                                   const std::filesystem::path& workingDirectory, const ChildLimits& limits);

/// Kills every child that RunChild runs now, with what it started (its process group): for a
/// program that ends at once, before the threads that run them can.
void KillRunningChildren() noexcept;

/// RunChild with argv[0] as the program's path.
[[nodiscard]] ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                                   const std::filesystem::path& workingDirectory, const ChildLimits& limits);

}  // namespace sm::web
