// SPDX-License-Identifier: MIT
// The printer destinations: the raw byte stream with screen prints as PNG files beside it.
#include "platform/printer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/diagnostics.hpp"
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
/// numbered PNG files beside it (DEST-1.png, DEST-2.png, ...).
class RawPrinter final : public Printer {
 public:
  RawPrinter(std::string destination, Diagnostics& diag, NameLookup lookup)
      : m_destination(std::move(destination)), m_diag(diag), m_lookup(lookup) {}
  // Covers a run that ends without Finish; after an earlier Finish the file is null and this does
  // nothing.
  ~RawPrinter() override { Finish(); }

  void Write(std::string_view bytes) override {
    // Ready runs before the empty test, so even an empty write creates the file, but it does not
    // count as printed.
    if (!Ready() || bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) Fail(std::strerror(errno));
    m_printed = true;
  }

  void PrintScreen(const Screen& screen) override {
    if (!Ready()) return;
    std::fflush(m_file);
    // The number is taken before the attempt, so a failed picture uses it up: if DEST-1.png fails,
    // the next is DEST-2.png. Such a failure leaves the byte stream usable.
    const std::string name = m_destination + "-" + std::to_string(++m_screens) + ".png";
    std::string error;
    if (!WriteScreenPng(screen, name, error, m_lookup)) {
      m_diag.Skip(name, "screen print not written: " + error);
      return;
    }
    m_printed = true;
  }

  void Finish() override {
    if (m_file != nullptr) {
      // Closing writes out what is still buffered, so a full disk may show only here; the note
      // below must therefore come after it.
      if (std::fclose(m_file) != 0 && !m_broken) Fail(std::strerror(errno));
      m_file = nullptr;
      if (m_printed && !m_broken) {
        std::string where = "print-out written to " + std::filesystem::absolute(WritingPath(m_destination, m_lookup)).string();
        if (m_screens == 1) where += " (screen print in " + ScreenPrintName(1) + ")";
        if (m_screens > 1) where += " (screen prints in " + ScreenPrintName(1) + " to " + ScreenPrintName(m_screens) + ")";
        m_diag.Note(where);
      }
    }
  }

 private:
  std::string ScreenPrintName(int number) const {
    const std::string name = m_destination + "-" + std::to_string(number) + ".png";
    return std::filesystem::absolute(WritingPath(name, m_lookup)).string();
  }
  // Opens the file on first use. Once broken, it stays broken and no reopening is tried.
  bool Ready() {
    if (m_broken) return false;
    if (m_file == nullptr) {
      const std::filesystem::path path = WritingPath(m_destination, m_lookup);
      MakeOutputParents(path);
      // Mode "wb" empties an existing file, so the handle is kept open between writes.
      m_file = std::fopen(path.c_str(), "wb");
      if (m_file == nullptr) {
        Fail(std::strerror(errno));
        return false;
      }
    }
    return true;
  }
  // Only the first failure is reported; later ones find the flag already set.
  void Fail(const std::string& reason) {
    if (!m_broken) m_diag.Skip(m_destination, "printer cannot be written, nothing more is printed: " + reason);
    m_broken = true;
  }

  std::string m_destination;
  Diagnostics& m_diag;
  NameLookup m_lookup;
  std::FILE* m_file = nullptr;
  bool m_broken = false;
  bool m_printed = false;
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
