// SPDX-License-Identifier: MIT
// Files that belong together, replaced as one even when the writer is killed.
#include "platform/file_set.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/file_lock.hpp"
#include "platform/kept_files.hpp"
#include "platform/places.hpp"

namespace sm::platform {

namespace fs = std::filesystem;

namespace {

// A journal names a few files of one directory; a larger one is none of ours.
constexpr std::size_t kLongestJournal = 64 * 1024;

// The journal holds one name a line, tabs between: a name holding either, or a separator, is
// not written.
bool NameFitsJournal(const std::string& name) {
  return !name.empty() && name.find_first_of("\t\n/") == std::string::npos && name != ".." && name != ".";
}

bool InDirectory(const fs::path& path, const fs::path& dir) {
  return path.parent_path().lexically_normal() == dir.lexically_normal();
}

// Where the temporary a journal line names lies in dir: a name of dir, or a file in a
// staging directory of its own directly inside dir (".NAME.part-...", not a link to one
// elsewhere). Empty for any other path, which is none of ours.
fs::path TemporaryIn(const fs::path& dir, const std::string& temporary) {
  const std::size_t slash = temporary.find('/');
  if (slash == std::string::npos) return NameFitsJournal(temporary) ? dir / temporary : fs::path();
  const std::string directory = temporary.substr(0, slash);
  const std::string name = temporary.substr(slash + 1);
  if (!NameFitsJournal(directory) || !NameFitsJournal(name) || directory.front() != '.' ||
      directory.find(".part-") == std::string::npos) {
    return {};
  }
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir / directory, ec))) return {};
  // Only a file: a directory of the staging directory is nothing a set puts in place.
  const fs::file_status status = fs::symlink_status(dir / directory / name, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) return {};
  return dir / directory / name;
}

}  // namespace

FileSetReplacement::FileSetReplacement(fs::path journal) : m_journal(std::move(journal)) {
  (void)CompleteFileSet(m_journal);
}

bool FileSetReplacement::Add(std::string_view name, std::string_view bytes, std::string& error, Durable durable,
                             NameLookup lookup) {
  ReplacementFile& file = *m_files.emplace_back(std::make_unique<ReplacementFile>());
  if (!file.Open(name, error, lookup) || !file.Write(bytes) || (durable == Durable::Now && !file.Finish(error))) {
    if (error.empty()) error = "cannot write";
    m_failed = true;
    return false;
  }
  if (!NameFitsJournal(file.Target().filename().string()) || !InDirectory(file.Target(), m_journal.parent_path())) {
    error = "not a file of the set's directory";
    m_failed = true;
    return false;
  }
  return true;
}

ReplacementFile* FileSetReplacement::Open(std::string_view name, std::string& error, NameLookup lookup) {
  ReplacementFile& file = *m_files.emplace_back(std::make_unique<ReplacementFile>());
  if (!file.Open(name, error, lookup)) {
    if (error.empty()) error = "cannot write";
    m_failed = true;
    return nullptr;
  }
  if (!NameFitsJournal(file.Target().filename().string()) || !InDirectory(file.Target(), m_journal.parent_path())) {
    error = "not a file of the set's directory";
    m_failed = true;
    return nullptr;
  }
  return &file;
}

bool FileSetReplacement::AddWritten(const fs::path& written, std::string_view name, std::string& error) {
  const std::string directory = written.parent_path().filename().string();
  const std::string file = written.filename().string();
  if (!NameFitsJournal(directory) || !NameFitsJournal(file) || !NameFitsJournal(std::string(name)) ||
      !InDirectory(written.parent_path(), m_journal.parent_path())) {
    error = "not a file of the set's directory";
    m_failed = true;
    return false;
  }
  m_written.emplace_back(directory + "/" + file, std::string(name));
  return true;
}

bool FileSetReplacement::AddRemoval(std::string_view name, std::string& error, NameLookup lookup) {
  const fs::path target = WritingPath(name, lookup);
  const std::string leaf = target.filename().string();
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find_first_of("\t\n") != std::string::npos ||
      target.parent_path().lexically_normal() != m_journal.parent_path().lexically_normal()) {
    error = "not a file of the set's directory";
    m_failed = true;
    return false;
  }
  m_removals.push_back(target);
  return true;
}

bool FileSetReplacement::WriteJournal(std::string& error) {
  if (m_failed) {
    error = "the set is incomplete";
    return false;
  }
  // A line a file: its temporary (none for a removal), its target and the generation kept into.
  const std::string kept = m_generation.empty() ? std::string() : '\t' + m_generation;
  std::string journal;
  for (const auto& file : m_files) {
    journal += file->Temporary().filename().string() + '\t' + file->Target().filename().string() + kept + '\n';
  }
  for (const auto& [temporary, target] : m_written) journal += temporary + '\t' + target + kept + '\n';
  for (const fs::path& removal : m_removals) journal += '\t' + removal.filename().string() + kept + '\n';
  m_journalFile = std::make_unique<ReplacementFile>();
  if (!m_journalFile->Open(m_journal.string(), error, NameLookup::Exact)) {
    m_journalFile.reset();
    m_failed = true;
    return false;
  }
  m_journalFile->Write(journal);
  return true;
}

bool FileSetReplacement::Sync(std::string& error, std::size_t& failed) {
  for (std::size_t i = 0; i < m_files.size(); ++i) {
    ReplacementFile& file = *m_files[i];
    if (!file.Finished() && !file.Finish(error)) {
      failed = i;
      m_failed = true;
      return false;
    }
  }
  if (m_journalFile != nullptr && !m_journalFile->Finished() && !m_journalFile->Finish(error)) {
    failed = m_files.size();
    m_failed = true;
    return false;
  }
  return true;
}

bool FileSetReplacement::Commit(std::string& error) {
  if (m_failed) {
    error = "the set is incomplete";
    return false;
  }
  // Every file is durable before the journal that names them is put in place.
  std::size_t failed = 0;
  if (!Sync(error, failed)) return false;
  if (m_journalFile == nullptr && !WriteJournal(error)) return false;
  if (!m_journalFile->Commit(error)) return false;
  // From here the journal completes the set whatever happens to this process.
  for (const auto& file : m_files) file->LeaveTemporary();
  if (!CompleteFileSet(m_journal) || fs::exists(m_journal)) {
    error = "the files could not all be put in place; the next run completes them";
    return false;
  }
  return true;
}

std::vector<JournalEntry> ReadJournal(const fs::path& journal) {
  // A journal is only ever written under its own name (in these letters, beside its files),
  // so it is looked for under that name alone: a set without one costs a single look.
  std::vector<JournalEntry> entries;
  std::string error;
  const int fd = OpenRegularFile(journal, error);
  if (fd < 0) return entries;
  FilePtr in(::fdopen(fd, "rb"));
  if (in == nullptr) {
    ::close(fd);
    return entries;
  }
  // Read as far as it goes, up to the longest journal: a journal is a few lines.
  std::string text;
  char block[4096];
  while (text.size() < kLongestJournal) {
    const std::size_t n = std::fread(block, 1, std::min(sizeof block, kLongestJournal - text.size()), in.get());
    if (n == 0) break;
    text.append(block, n);
  }
  in.reset();
  const fs::path dir = journal.parent_path();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a journal is put in place whole: a torn line is none
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // A line a file: its temporary (none for a removal), its target and the generation kept into.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::size_t second = line.find('\t', tab + 1);
    const std::string temporary = line.substr(0, tab);
    JournalEntry entry;
    entry.target = line.substr(tab + 1, second == std::string::npos ? std::string::npos : second - tab - 1);
    entry.generation = second == std::string::npos ? std::string() : line.substr(second + 1);
    // Only names of this directory, never a path that leads out of it.
    if (!NameFitsJournal(entry.target)) continue;
    if (!temporary.empty()) {
      entry.temporary = TemporaryIn(dir, temporary);
      if (entry.temporary.empty()) continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool CompleteFileSet(const fs::path& journal) {
  std::error_code ec;
  if (!fs::is_regular_file(journal, ec)) return false;
  const fs::path dir = journal.parent_path();
  bool complete = true;
  bool generationChecked = false;
  bool keeping = false;
  std::string generation;  // the one a set keeps into: every line of its journal names it
  std::vector<fs::path> emptied;
  for (const JournalEntry& entry : ReadJournal(journal)) {
    if (!entry.generation.empty() && !generationChecked) {
      // The generation becomes the directory's own before anything it keeps is replaced.
      generationChecked = true;
      generation = entry.generation;
      keeping = MakeGenerationCurrent(dir, entry.generation);
    }
    // A line that names another generation is none of the set's.
    if (!entry.generation.empty() && entry.generation != generation) continue;
    std::string unkept;  // KeepPrevious notes a file it could not keep in the generation itself
    const fs::path target = dir / entry.target;
    if (entry.temporary.empty()) {
      // A removal: the file is kept (when it is there), then goes.
      if (keeping) (void)KeepPrevious(dir, entry.generation, entry.target, unkept);
      if (fs::exists(fs::symlink_status(target, ec)) && ::unlink(target.c_str()) != 0) complete = false;
      continue;
    }
    const fs::path own = entry.temporary.parent_path();
    if (own != dir && std::find(emptied.begin(), emptied.end(), own) == emptied.end()) emptied.push_back(own);
    if (!fs::exists(entry.temporary, ec)) continue;  // already in place
    if (keeping) (void)KeepPrevious(dir, entry.generation, entry.target, unkept);
    if (std::rename(entry.temporary.c_str(), target.c_str()) != 0) complete = false;
  }
  if (complete) {
    fs::remove(journal, ec);
    // Only an empty directory goes: one that still holds anything is left for its owner.
    for (const fs::path& own : emptied) (void)::rmdir(own.c_str());
  }
  return true;
}

fs::path JournalBeside(const fs::path& path) { return path.parent_path() / ("." + path.stem().string() + ".set"); }

void LockFileSet(const fs::path& member, bool writing, Diagnostics& diag, std::string_view subject) {
  const fs::path lock = LockFileBeside(member);
  const fs::path journal = JournalBeside(member);
  std::string error;
  if (writing) MakeOutputParents(member);
  if (!HoldLock(lock, writing ? LockKind::Exclusive : LockKind::Shared, diag, subject, error)) return;
  std::error_code ec;
  if (!fs::exists(journal, ec)) return;
  if (!writing && !HoldLock(lock, LockKind::Exclusive, diag, subject, error)) return;
  (void)CompleteFileSet(journal);
  if (!writing) (void)HoldLock(lock, LockKind::Shared, diag, subject, error);
}

fs::path DataDirectoryLock(const fs::path& dir) { return dir / ".import.lock"; }

void CompleteLeftFileSet(const fs::path& journal, const fs::path& lock, Diagnostics& diag, std::string_view subject) {
  std::error_code ec;
  const fs::path whole = WholeDirectoryJournal(journal.parent_path());
  const bool wholeLeft = fs::exists(whole, ec);
  if (!wholeLeft && !fs::exists(journal, ec)) return;
  std::string error;
  if (!HoldLock(lock, LockKind::Exclusive, diag, subject, error)) return;
  if (wholeLeft) (void)CompleteFileSet(whole);
  (void)CompleteFileSet(journal);
  ReleaseLock(lock);
}

}  // namespace sm::platform
