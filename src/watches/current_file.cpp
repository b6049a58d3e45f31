// SPDX-License-Identifier: MIT
// Current files: the watches and outlook areas of this run, one line each, CR LF ends.
#include "watches/current_file.hpp"

#include <filesystem>

#include "platform/diagnostics.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_set.hpp"
#include "platform/places.hpp"
#include "watches/watch_pass.hpp"

namespace sm::watches {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}

CurrentFileSet::CurrentFileSet(platform::Diagnostics& diag) : m_diag(diag) {
  const std::filesystem::path member = platform::WritingPath(kCurrentWatchFile);
  platform::CompleteLeftFileSet(platform::JournalBeside(member), platform::LockFileBeside(member), m_diag, "the current files");
}

void CurrentFileSet::Add(std::string_view name, std::string bytes) {
  for (auto& [added, contents] : m_files) {
    if (added == name) {
      contents = std::move(bytes);
      return;
    }
  }
  m_files.emplace_back(std::string(name), std::move(bytes));
}

void CurrentFileSet::Commit() {
  if (m_files.empty()) return;
  const std::filesystem::path member = platform::WritingPath(kCurrentWatchFile);
  platform::LockFileSet(member, true, m_diag, "the current files");
  // A file that cannot be written leaves the set, which is begun again without it.
  bool again = true;
  while (again && !m_files.empty()) {
    again = false;
    platform::FileSetReplacement set(platform::JournalBeside(member));
    for (auto file = m_files.begin(); file != m_files.end(); ++file) {
      std::string error;
      if (!set.Add(file->first, file->second, error, platform::FileSetReplacement::Durable::Later)) {
        m_diag.Skip(file->first, "cannot create: " + error);
        m_files.erase(file);
        again = true;
        break;
      }
    }
    if (again) continue;
    // The files and the journal are made durable, the journal put in place only after. A file that cannot be made durable is said as one that cannot be written at
    // all, before anything of the journal, and the set is begun again without it.
    std::string journalError;
    const bool journalWritten = set.WriteJournal(journalError);
    std::string error;
    std::size_t failed = 0;
    const bool synced = set.Sync(error, failed);
    if (!synced && failed < m_files.size()) {
      m_diag.Skip(m_files[failed].first, "cannot create: " + error);
      m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(failed));
      again = true;
    } else if (!journalWritten) {
      m_diag.Skip(m_files.front().first, "not written: " + journalError);
    } else if (!synced || !set.Commit(error)) {
      m_diag.Skip(m_files.front().first, "not written: " + error);
    }
  }
  platform::ReleaseLock(platform::LockFileBeside(member));
  m_files.clear();
}

CurrentFile::CurrentFile(std::string_view name, platform::Diagnostics& diag, CurrentFileSet* set)
    : m_name(name), m_diag(diag), m_set(set) {
  if (m_set != nullptr) {
    m_open = true;
    return;
  }
  std::string error;
  m_open = m_file.Open(m_name, error);
  if (!m_open) m_diag.Skip(m_name, "cannot create: " + error);
}

CurrentFile::~CurrentFile() { Close(); }

void CurrentFile::Append(std::string_view line) {
  if (!m_open) return;
  if (m_set != nullptr) {
    m_lines += line;
    m_lines += kLineEnd;
    return;
  }
  // A failed write is remembered by the file and reported when it is closed.
  m_file.Write(line);
  m_file.Write(kLineEnd);
}

void CurrentFile::Close() {
  if (!m_open) return;
  m_open = false;
  if (m_set != nullptr) {
    m_set->Add(m_name, std::move(m_lines));
    return;
  }
  std::string error;
  if (!m_file.Commit(error)) m_diag.Skip(m_name, "not written: " + error);
}

void CreateEmptyCurrentFile(std::string_view name, platform::Diagnostics& diag, CurrentFileSet* set) {
  if (set != nullptr) {
    set->Add(name, {});
    return;
  }
  std::string error;
  if (!platform::ReplaceFileContents(name, {}, error)) diag.Skip(name, "cannot create: " + error);
}

}  // namespace sm::watches
