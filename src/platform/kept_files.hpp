// SPDX-License-Identifier: MIT
// What the files of a directory held before the last run that replaced them: one generation
// kept beside them, so that it can be put back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sm::platform {

/// A kept generation is a directory of its own among the files, ".undo.<token>", holding for
/// each file that a replacement changed either the file as it was before (files/NAME: a hard
/// link to it, or a copy where the file system has no links) or a note that there was no such
/// file (absent/NAME). Only the first state of a name in a generation is kept, so that a
/// generation holds what the files were before the run that made it. The directory's current
/// generation is the one its pointer file ".undo" names. A file set's journal names the
/// generation that its replacement keeps into; carrying the journal out first makes that
/// generation current, then keeps each file before it is replaced or removed, so that after a
/// kill at any moment the files and the generation agree.

/// Whether text is a generation's name: ".undo." and digits and '-' only (as StartGeneration
/// makes them), which names nothing outside the directory.
[[nodiscard]] bool IsGenerationName(std::string_view text) noexcept;

/// Starts the generation that a run replacing files of dir keeps into: carries out every
/// journal a killed run left in dir (CompleteLeftJournals), removes every generation but the
/// current one, and makes a new empty generation, described by about (one line: what the run
/// is). The new generation becomes current only when the first journal that names it is
/// carried out, so that a run that replaces nothing leaves the current one as it was.
/// Returns its name, or empty with error set. The caller holds the directory's lock.
[[nodiscard]] std::string StartGeneration(const std::filesystem::path& dir, std::string_view about, std::string& error);

/// Makes gen the current generation of dir, unless it is already. Returns false (and changes
/// nothing) when gen is no generation in dir; when the pointer cannot be written, no
/// generation is current afterwards (the one before does not hold what is replaced now).
bool MakeGenerationCurrent(const std::filesystem::path& dir, std::string_view gen);

/// Keeps in gen what the file name of dir holds now (or that it is not there), unless gen
/// already holds name. Returns false with error when it cannot; the generation then records
/// name as not kept (KeptGeneration::unkept).
bool KeepPrevious(const std::filesystem::path& dir, std::string_view gen, std::string_view name, std::string& error);

/// The current generation of a directory, as found on disk.
struct KeptGeneration {
  std::string name;                 ///< ".undo.<token>"
  std::string about;                ///< what the run that made it was
  std::vector<std::string> files;   ///< names whose earlier bytes it holds, sorted
  std::vector<std::string> absent;  ///< names that were not there before, sorted
  std::vector<std::string> unkept;  ///< names whose earlier state could not be kept, sorted
};

/// The current generation of dir; nullopt when there is none (no run has replaced a file of
/// dir, or its pointer names no generation).
[[nodiscard]] std::optional<KeptGeneration> CurrentGeneration(const std::filesystem::path& dir);

/// Where a generation keeps the earlier bytes of a file named name.
[[nodiscard]] std::filesystem::path KeptFilePath(const std::filesystem::path& dir, std::string_view gen, std::string_view name);

/// Removes every generation directory of dir but the current one (those of earlier runs, and
/// those of runs that never replaced anything). The caller holds the directory's lock.
void RemoveOldGenerations(const std::filesystem::path& dir);

/// The journal of a replacement that puts a whole generation back at once (it spans the sets
/// of the directory): ".undo.set" in dir.
[[nodiscard]] std::filesystem::path WholeDirectoryJournal(const std::filesystem::path& dir);

/// Carries out every journal of a file set (".NAME.set") left in dir by a killed run. The
/// caller holds the directory's lock.
void CompleteLeftJournals(const std::filesystem::path& dir);

}  // namespace sm::platform
