// SPDX-License-Identifier: MIT
// Current files: the watches and outlook areas of this run, one line each, CR LF ends.
#include "watches/current_file.hpp"

#include "platform/diagnostics.hpp"
#include "watches/watch_pass.hpp"

namespace sm::watches {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}

CurrentFile::CurrentFile(std::string_view name, platform::Diagnostics& diag) : m_name(name), m_diag(diag) {
  std::string error;
  m_open = m_file.Open(m_name, error);
  if (!m_open) m_diag.Skip(m_name, "cannot create: " + error);
}

CurrentFile::~CurrentFile() { Close(); }

void CurrentFile::Append(std::string_view line) {
  if (!m_open) return;
  // A failed write is remembered by the file and reported when it is closed.
  m_file.Write(line);
  m_file.Write(kLineEnd);
}

void CurrentFile::Close() {
  if (!m_open) return;
  m_open = false;
  std::string error;
  if (!m_file.Commit(error)) m_diag.Skip(m_name, "not written: " + error);
}

void CreateEmptyCurrentFile(std::string_view name, platform::Diagnostics& diag) {
  std::string error;
  if (!platform::ReplaceFileContents(name, {}, error)) diag.Skip(name, "cannot create: " + error);
}

}  // namespace sm::watches
