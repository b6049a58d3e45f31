// SPDX-License-Identifier: MIT
// The printer destinations: the raw byte stream with screen prints as PNG files beside it.
#include "platform/printer.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/diagnostics.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/pdf_printer.hpp"
#include "platform/png.hpp"
#include "platform/screen.hpp"

namespace sm::platform {

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the suffix. "OUT.PDF" against ".pdf" compares its last four characters and
  // matches.
  return text.size() >= suffix.size() && EqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

/// The bytes exactly as the old printer received them, in a file; screen prints as
/// numbered PNG files beside it (DEST-1.png, DEST-2.png, ...). The file and its screen prints
/// are written beside their places and put there as one set when the run finishes, so that a
/// run that ends early (out of memory, killed) leaves the earlier print-out as it was. A
/// destination that is no regular file (a printer device, a pipe) is written as the bytes come.
class RawPrinter final : public Printer {
 public:
  RawPrinter(std::string destination, Diagnostics& diag, NameLookup lookup)
      : m_destination(std::move(destination)), m_diag(diag), m_lookup(lookup) {}
  // Covers a run that ends without Finish; after an earlier Finish the file is null and this does
  // nothing.
  ~RawPrinter() override { Finish(); }

  void Write(std::string_view bytes) override {
    if (!Ready() || bytes.empty()) return;
    const bool written = m_stream != nullptr ? std::fwrite(bytes.data(), 1, bytes.size(), m_stream) == bytes.size()
                                             : m_file->Write(bytes);
    if (!written) Fail(std::strerror(errno));
    m_printed = true;
  }

  void PrintScreen(const Screen& screen) override {
    if (!Ready()) return;
    const std::string name = m_destination + "-" + std::to_string(++m_screens) + ".png";
    std::string bytes, error;
    if (m_stream != nullptr) {
      std::fflush(m_stream);
      if (!WriteScreenPng(screen, name, error, m_lookup)) {
        m_diag.OutputFailed(name, "screen print not written: " + error);
        return;
      }
    } else if (!EncodeScreenPng(screen, bytes, error) ||
               !m_set->Add(name, bytes, error, FileSetReplacement::Durable::Later, m_lookup)) {
      Fail("screen print " + name + ": " + error);
      return;
    }
    m_printed = true;
  }

  void Finish() override {
    if (m_done) return;
    m_done = true;
    if (m_stream != nullptr) {
      if (std::fclose(m_stream) != 0 && !m_broken) Fail(std::strerror(errno));
      m_stream = nullptr;
    } else if (m_set && !m_broken) {
      std::string error;
      const std::filesystem::path target = WritingPath(m_destination, m_lookup);
      // Another run printing to the same file puts its set in place before or after this one.
      LockFileSet(target, true, m_diag, target.string());
      if (!m_set->Commit(error)) Fail(error);
      ReleaseLock(LockFileBeside(target));
    }
    m_set.reset();
    if (m_printed && !m_broken) {
      std::string where = "print-out written to " + std::filesystem::absolute(WritingPath(m_destination, m_lookup)).string();
      if (m_screens == 1) where += " (screen print in " + ScreenPrintName(1) + ")";
      if (m_screens > 1) where += " (screen prints in " + ScreenPrintName(1) + " to " + ScreenPrintName(m_screens) + ")";
      m_diag.Note(where);
    }
  }

  void Abandon() override {
    if (m_done) return;
    m_done = true;
    if (m_stream != nullptr) std::fclose(m_stream);
    m_stream = nullptr;
    m_file = nullptr;
    m_set.reset();  // its temporaries go with it
  }

 private:
  std::string ScreenPrintName(int number) const {
    const std::string name = m_destination + "-" + std::to_string(number) + ".png";
    return std::filesystem::absolute(WritingPath(name, m_lookup)).string();
  }
  bool Ready() {
    if (m_broken || m_done) return false;
    if (m_stream != nullptr || m_file != nullptr) return true;
    const std::filesystem::path path = WritingPath(m_destination, m_lookup);
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
      m_stream = std::fopen(path.c_str(), "wb");
      if (m_stream == nullptr) {
        Fail(std::strerror(errno));
        return false;
      }
      return true;
    }
    std::string error;
    m_set = std::make_unique<FileSetReplacement>(JournalBeside(path));
    m_file = m_set->Open(m_destination, error, m_lookup);
    if (m_file == nullptr) {
      Fail(error);
      return false;
    }
    return true;
  }
  void Fail(const std::string& reason) {
    if (!m_broken) m_diag.OutputFailed(m_destination, "printer cannot be written, nothing is printed: " + reason);
    m_broken = true;
    m_file = nullptr;
    m_set.reset();
  }

  std::string m_destination;
  Diagnostics& m_diag;
  NameLookup m_lookup;
  std::unique_ptr<FileSetReplacement> m_set;  // the print-out and its screen prints, until put in place
  ReplacementFile* m_file = nullptr;          // the print-out's own file in the set
  std::FILE* m_stream = nullptr;              // a destination that is no regular file
  bool m_broken = false;
  bool m_printed = false;
  bool m_done = false;
  int m_screens = 0;
};

}  // namespace

std::unique_ptr<Printer> MakePrinter(const std::string& destination, Diagnostics& diag, NameLookup lookup) {
  const bool pdf = EndsWithIgnoringCase(destination, ".pdf");
  // The ".pdf" test wins over this one: "lp:a.pdf" makes a PDF file.
  const bool spooler = destination == "lp" || destination.rfind("lp:", 0) == 0;
  (void)pdf;
  (void)spooler;
  if (pdf) return MakePdfPrinter(destination, diag, lookup);
  // "lp:laser" passes "laser"; both "lp" and "lp:" pass an empty queue name.
  if (spooler) return MakeSpoolerPrinter(destination.size() > 3 ? destination.substr(3) : std::string(), diag);
  return std::make_unique<RawPrinter>(destination, diag, lookup);
}

}  // namespace sm::platform
