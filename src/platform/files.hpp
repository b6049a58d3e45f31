// SPDX-License-Identifier: MIT
// File names as the programs write them: letter case ignored, '\' accepted, safe replacement.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/places.hpp"

namespace sm::platform {

/// True when two names are equal but for the letter case of a-z, as file names compare.
[[nodiscard]] bool EqualIgnoringCase(std::string_view a, std::string_view b) noexcept;

/// Turns a name as the programs write it (backslashes allowed) into a path of this system
/// whose every component is matched against what exists without regard to letter case.
/// Components that match nothing are kept as given, so the result also names a new file:
/// a new file keeps its name as given unless a file of the same name in another case exists.
[[nodiscard]] std::filesystem::path ResolvePath(std::string_view name);

struct FileCloser {
  void operator()(std::FILE* f) const noexcept {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// Why a name given for a file inside a directory (an image, a grid, an image list entry)
/// would name a file elsewhere: an absolute path, a ".." that climbs out of the directory
/// ('/' and '\\' both separate), or a control character. Empty when the name stays inside.
[[nodiscard]] std::string NameLeavesDirectoryReason(std::string_view name);

/// Opens an existing regular file for binary reading (name resolved as by ReadingPath).
/// A FIFO, a device, a socket or a directory is refused without waiting and without reading
/// from it. On failure returns null and sets error to the reason ("No such file or
/// directory", "is a directory", "is a FIFO (named pipe), not a regular file").
[[nodiscard]] FilePtr OpenForReading(std::string_view name, std::string& error);

/// The reason OpenForReading gives for a file of this st_mode that is not a regular file.
[[nodiscard]] std::string NotRegularReason(unsigned mode);

/// Opens the file at path (already resolved) as OpenForReading does; returns the descriptor,
/// or -1 with error set.
[[nodiscard]] int OpenRegularFile(const std::filesystem::path& path, std::string& error);

/// True when the name resolves to an existing regular file that can be opened for reading.
[[nodiscard]] bool CanOpenForReading(std::string_view name);

/// Writes a file that replaces another only when it is complete: the bytes go to a
/// temporary file beside the target, which Commit renames over it. A file that is never
/// committed is removed, so a failed or interrupted write never leaves a half file in place.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  /// Starts writing the file named name (at WritingPath). Returns false and sets error on failure.
  bool Open(std::string_view name, std::string& error, NameLookup lookup = NameLookup::IgnoreCase);
  /// Appends bytes. Returns false (and keeps failing) once a write has failed.
  bool Write(const void* data, std::size_t size);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  /// Flushes, syncs and closes the temporary file without putting it in place yet, so that
  /// several files can be made complete first and then renamed one right after the other.
  /// Returns false and sets error on failure; Commit then fails too.
  bool Finish(std::string& error);
  /// Whether Finish has been called (successfully or not).
  [[nodiscard]] bool Finished() const noexcept { return m_finished; }
  /// Finishes (unless Finish was called) and renames over the target. Returns false and sets
  /// error on failure; the target is then unchanged.
  bool Commit(std::string& error);
  /// The path the file will have once committed.
  [[nodiscard]] const std::filesystem::path& Target() const noexcept { return m_target; }
  /// The temporary file beside the target, while it is not yet committed.
  [[nodiscard]] const std::filesystem::path& Temporary() const noexcept { return m_temporary; }
  /// Forgets a finished temporary file without removing it: a journal names it, and the
  /// step that completes the journal puts it in place.
  void LeaveTemporary() noexcept { m_temporary.clear(); }

 private:
  std::filesystem::path m_target;
  std::filesystem::path m_temporary;
  std::FILE* m_file = nullptr;
  bool m_failed = false;
  bool m_finished = false;
  int m_errno = 0;
};

/// Writes a whole file through ReplacementFile. Returns false and sets error on failure.
bool ReplaceFileContents(std::string_view name, std::string_view bytes, std::string& error,
                         NameLookup lookup = NameLookup::IgnoreCase);

}  // namespace sm::platform
