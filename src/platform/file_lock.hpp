// SPDX-License-Identifier: MIT
// Advisory locks that make the writers of a shared file take turns.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sm::platform {

class Diagnostics;

enum class LockKind {
  Shared,     ///< readers: many at once, none while a writer holds the lock
  Exclusive,  ///< a writer: alone
};

/// Takes an advisory lock (flock) on lockFile, which is made when missing and left in place
/// (removing it would let a later run lock a new file while an earlier one holds the old).
/// When another process holds a lock in the way, diag says once what is waited for
/// (subject names it) and the call waits until that process ends its turn or exits. The
/// lock is held until ReleaseLock or the end of the process; asking again for a lock file
/// that this process holds changes the kind of the same lock, so nested holders never
/// wait for themselves. Returns false with error set when the lock file can neither be
/// opened nor made (a read-only directory): the caller then goes on without a lock.
bool HoldLock(const std::filesystem::path& lockFile, LockKind kind, Diagnostics& diag, std::string_view subject,
              std::string& error);

/// Ends this process's lock on lockFile, when it holds one.
void ReleaseLock(const std::filesystem::path& lockFile);

/// The lock file of the files of one name in a directory (an image's planes and its
/// attributes, a grid and its attributes): ".NAME.lock" beside them, NAME being the file
/// name of path without its extension.
[[nodiscard]] std::filesystem::path LockFileBeside(const std::filesystem::path& path);

}  // namespace sm::platform
