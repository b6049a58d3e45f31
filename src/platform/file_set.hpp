// SPDX-License-Identifier: MIT
// Files that belong together, replaced as one even when the writer is killed.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace sm::platform {

/// Replaces several files of one directory as a set: each is written complete beside its
/// target first; then a journal naming every temporary and its target is put in place (by
/// one rename), the temporaries are renamed over their targets, and the journal goes. A
/// kill before the journal is in place leaves the old set (the temporaries are removed
/// later as leftovers of a process that is gone); a kill after it leaves a journal that
/// CompleteFileSet carries out, so the next holder of the set's lock finds all of the new
/// set. Callers hold the set's lock (HoldLock) from before Begin until after Commit.
class FileSetReplacement {
 public:
  /// Starts a set whose journal is journal; completes an earlier set left by a kill first.
  explicit FileSetReplacement(std::filesystem::path journal);

  /// When an added file is made durable on disk: at once, or by Sync (or Commit) later.
  enum class Durable { Now, Later };

  /// Writes the file named name (as ReplacementFile::Open finds it with lookup) complete beside
  /// its target. Returns false and sets error on failure; the set then cannot be committed.
  bool Add(std::string_view name, std::string_view bytes, std::string& error, Durable durable = Durable::Now,
           NameLookup lookup = NameLookup::IgnoreCase);

  /// Adds the removal of the file named name (found as Add finds it) to the set: once the set
  /// is put in place, there is no such file. Returns false and sets error when the name is
  /// no file of the set's directory; the set then cannot be committed.
  bool AddRemoval(std::string_view name, std::string& error, NameLookup lookup = NameLookup::IgnoreCase);

  /// Keeps what every file of the set held before (or that it was not there) in the kept
  /// generation gen of the set's directory (see kept_files.hpp) as the set is put in place.
  /// Given before WriteJournal.
  void KeepPreviousIn(std::string gen) { m_generation = std::move(gen); }

  /// Starts the file named name (looked up as Add does) to be written piece by piece, for
  /// output that is made as the run goes (a print-out); it belongs to the set from now on, and
  /// Commit finishes it. Null with error set on failure; the set then cannot be committed.
  ReplacementFile* Open(std::string_view name, std::string& error, NameLookup lookup = NameLookup::IgnoreCase);

  /// Adds a file that is already written complete and durable, in a directory of its own
  /// directly inside the set's directory (where a library wrote it), to be put in place as the
  /// file name of that directory. Returns false and sets error when it is anywhere else; the
  /// set then cannot be committed. The file and its directory stay the caller's until Commit.
  bool AddWritten(const std::filesystem::path& written, std::string_view name, std::string& error);

  /// Writes the journal that names every added file beside its own place (Commit does it when
  /// it has not been done). Returns false and sets error on failure.
  bool WriteJournal(std::string& error);

  /// Makes every added file and the written journal durable on disk, in the order added, the
  /// journal last. It touches only the set's own temporaries, so that several
  /// sets can wait for the disk at once on threads of their own. Returns false on failure,
  /// with error and failed, the index of the file that failed first in that order (the
  /// number of files for the journal).
  bool Sync(std::string& error, std::size_t& failed);

  /// Puts every added file in place, after making them and the journal durable where that
  /// was left to it. Returns false and sets error when the journal cannot be written or
  /// made durable (nothing changed) or a rename failed (the journal stays for the next run).
  bool Commit(std::string& error);

  /// The target of the file added as the index-th (0-based).
  [[nodiscard]] const std::filesystem::path& Target(std::size_t index) const { return m_files[index]->Target(); }

 private:
  std::filesystem::path m_journal;
  std::vector<std::unique_ptr<ReplacementFile>> m_files;
  std::vector<std::filesystem::path> m_removals;
  std::string m_generation;  // kept into, or empty
  // The files added written: the journal's name of each ("DIR/NAME") and its target's name.
  std::vector<std::pair<std::string, std::string>> m_written;
  std::unique_ptr<ReplacementFile> m_journalFile;
  bool m_failed = false;
};

/// One line of a journal: the temporary (a path in the journal's directory, or in a
/// directory of its own directly inside it; empty for a removal), the name of the file it
/// replaces there, and the generation that keeps what that file held (empty for none).
struct JournalEntry {
  std::filesystem::path temporary;
  std::string target;
  std::string generation;
};

/// The lines of a journal that name files of its own directory (those that do not are
/// skipped), without carrying anything out: for a reader that may not write, which reads each
/// target through the temporary that replaces it while that is still there. Empty when there
/// is no journal.
[[nodiscard]] std::vector<JournalEntry> ReadJournal(const std::filesystem::path& journal);

/// Carries out the journal a killed replacement of a set left: every temporary that it
/// names and that is still there is renamed over its target (a temporary in a directory of
/// its own, which is then removed when empty), and every file whose removal it names is
/// removed (each kept first in the generation the journal names, if it names one); then the
/// journal goes.
/// Returns true when there was a journal. A caller holds the set's lock exclusively.
bool CompleteFileSet(const std::filesystem::path& journal);

/// The journal of the set of files of one name in a directory: ".NAME.set" beside them.
[[nodiscard]] std::filesystem::path JournalBeside(const std::filesystem::path& path);

class Diagnostics;

/// Takes the lock of the set that member (a path on disk) belongs to (LockFileBeside), for
/// reading or writing, waiting for another process's turn with a message naming subject;
/// then completes what a killed writer of the set left (taking the lock exclusively for
/// that moment). Held until ReleaseLock(LockFileBeside(member)) or the end of the process.
/// Without a lock file (a directory that cannot be written) the set is used unlocked.
void LockFileSet(const std::filesystem::path& member, bool writing, Diagnostics& diag, std::string_view subject);

/// The lock file of a data directory, which the imports into it hold while they read,
/// merge and replace its yearly files: ".import.lock" in it.
[[nodiscard]] std::filesystem::path DataDirectoryLock(const std::filesystem::path& dir);

/// Completes the set of journal that a killed import left, when there is one: waits for an
/// import in progress (lock), carries the journal out, and lets the lock go again. A journal
/// that puts a whole kept generation of the directory back (WholeDirectoryJournal) is carried
/// out first, so that a reader never sees such a replacement half done. Nothing happens when
/// there is no journal, or when the directory cannot be written.
void CompleteLeftFileSet(const std::filesystem::path& journal, const std::filesystem::path& lock, Diagnostics& diag,
                         std::string_view subject);

}  // namespace sm::platform
