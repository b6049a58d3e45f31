// SPDX-License-Identifier: MIT
// The PDF print-out, and the spooler destination that hands it to lp.
#include "platform/pdf_printer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/pdf_canvas.hpp"
#include "platform/plugins.hpp"
#include "platform/screen.hpp"

extern char** environ;

// Fontconfig, which cairo uses to find the fixed-width font, keeps a little memory from
// loading its configuration that it never gives back; the leak checker of a sanitizer build
// is told so, and still sees every leak of our own.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace sm::platform {

namespace {

// US Letter, in points; the 80 columns are centred, with half-inch margins above and below.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kTopMargin = 36;
constexpr double kLineHeight = (kPageHeight - 2 * kTopMargin) / PdfPrintout::kLinesPerPage;  // 6 lines an inch
constexpr double kFontSize = 10;

/// One printer character as UTF-8: bytes above 127 are Latin-1; those without a printable
/// Latin-1 character print as '?'.
void AppendCharacter(std::string& out, unsigned char c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0xA0) {
    out += '?';
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

PdfPrintout::PdfPrintout(std::string title) : m_title(std::move(title)) {}

// The canvas writes what it still holds into m_bytes as it goes: before they go.
PdfPrintout::~PdfPrintout() { m_canvas.reset(); }

void PdfPrintout::Begin() {
  m_used = true;
  m_begun = true;
  Prepare();
}

void PdfPrintout::Prepare() {
  if (m_canvas || !m_canvasError.empty()) return;
  // The PDF library is loaded only now, for a run that prints.
  void* function = PlatformLibraryFunction(kPdfLibrary, kPdfCanvasSymbol, m_canvasError);
  if (function == nullptr) return;
  const PdfCanvasLayout layout{kPageWidth, kPageHeight, kFontSize, kColumns, kTopMargin};
  m_canvas.reset(reinterpret_cast<MakePdfCanvasFunction>(function)(m_title.c_str(), &m_bytes, &layout));
  if (!m_canvas) {
    m_canvasError = "the PDF library made no document";
    return;
  }
  m_advance = m_canvas->Advance();
  m_ascent = m_canvas->Ascent();
  m_left = (kPageWidth - m_advance * kColumns) / 2;
}

void PdfPrintout::FlushLine() {
  if (m_line.find_first_not_of(' ') != std::string::npos) {
    Begin();
    MakeRoom(1);
    // Each character at its own column, so the columns line up whatever the font.
    const double baseline = kTopMargin + m_row * kLineHeight + m_ascent;
    std::string glyph;
    for (std::size_t i = 0; i < m_line.size() && m_canvas; ++i) {
      if (m_line[i] == ' ') continue;
      glyph.clear();
      AppendCharacter(glyph, static_cast<unsigned char>(m_line[i]));
      m_canvas->Character(m_left + static_cast<double>(i) * m_advance, baseline, glyph.c_str());
    }
    m_pageStarted = true;
  }
  m_line.clear();
}

void PdfPrintout::NextLine() {
  m_pageStarted = true;
  m_column = 0;
  if (++m_row >= kLinesPerPage) EndPage();
}

void PdfPrintout::EndPage() {
  Begin();
  if (m_canvas) m_canvas->ShowPage();
  ++m_pages;
  m_row = 0;
  m_pageStarted = false;
}

void PdfPrintout::MakeRoom(int rows) {
  if (m_row > 0 && m_row + rows > kLinesPerPage) EndPage();
}

void PdfPrintout::Write(std::string_view bytes) {
  if (m_finished) return;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    m_used = true;
    if (c == '\r') {
      m_column = 0;  // what follows overprints the line
    } else if (c == '\n') {
      FlushLine();
      NextLine();
    } else if (c == '\f') {
      FlushLine();
      EndPage();
    } else if (c < 32 || c == 127) {
      continue;
    } else {
      if (m_column >= static_cast<std::size_t>(kColumns)) {
        FlushLine();
        NextLine();
      }
      if (m_line.size() <= m_column) m_line.resize(m_column + 1, ' ');
      m_line[m_column++] = static_cast<char>(c);
    }
  }
}

void PdfPrintout::PrintScreen(const Screen& screen) {
  if (m_finished) return;
  // An unfinished line (the totals end without a line end) is finished first.
  if (!m_line.empty()) {
    FlushLine();
    NextLine();
  }
  m_column = 0;
  Begin();
  const double width = m_advance * kColumns;
  const double height = width * Screen::kHeight / Screen::kWidth;
  // Half a line of paper above and below keeps the picture clear of the text lines.
  const int rows = static_cast<int>(std::ceil(height / kLineHeight + 1));
  MakeRoom(rows);
  if (m_canvas) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight * 3);
    screen.DisplayedRgb(rgb.data());
    m_canvas->Picture(rgb.data(), Screen::kWidth, Screen::kHeight, m_left, kTopMargin + (m_row + 0.5) * kLineHeight,
                      width / Screen::kWidth);
  }

  m_pageStarted = true;
  m_row += rows;
  if (m_row >= kLinesPerPage) EndPage();
}

bool PdfPrintout::Finish(std::string& error) {
  if (m_finished) return true;
  if (!m_line.empty()) FlushLine();
  m_finished = true;
  if (!m_used) {
    m_canvas.reset();  // prepared, but nothing was sent
    return true;
  }
  if (!m_begun) {
    Begin();  // only line ends were sent: one empty page
    m_pageStarted = true;
  }
  if (!m_canvas) {
    error = m_canvasError;
    return false;
  }
  if (m_pageStarted) {
    m_canvas->ShowPage();
    ++m_pages;
  }
  const bool made = m_canvas->Finish(error);
  m_canvas.reset();
  return made;
}

namespace {

std::string PageCount(int pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

/// What both PDF destinations share: the print-out is collected during the run and handed
/// on once, when the run ends.
class PrintoutPrinter : public Printer {
 public:
  explicit PrintoutPrinter(Diagnostics& diag) : m_diag(diag), m_printout(diag.Program() + " print-out") {}

  void Write(std::string_view bytes) final { m_printout.Write(bytes); }
  void PrintScreen(const Screen& screen) final { m_printout.PrintScreen(screen); }

  void Finish() final {
    if (m_done) return;
    m_done = true;
    if (!m_printout.Used() || !ReadyToDeliver()) return;
    std::string error;
    if (!m_printout.Finish(error)) {
      m_diag.OutputFailed(Subject(), "print-out not made: " + error);
      return;
    }
    Deliver();
  }

  void Abandon() final { m_done = true; }
  void Prepare() final { m_printout.Prepare(); }

 protected:
  /// False (after saying why) when the print-out cannot go where it was sent.
  virtual bool ReadyToDeliver() { return true; }
  /// What a message about this destination names.
  [[nodiscard]] virtual std::string Subject() const = 0;
  /// Hands the finished print-out on.
  virtual void Deliver() = 0;

  Diagnostics& m_diag;
  PdfPrintout m_printout;

 private:
  bool m_done = false;
};

/// A ".pdf" destination: the print-out is written there when the run ends.
class PdfPrinter final : public PrintoutPrinter {
 public:
  PdfPrinter(std::string path, Diagnostics& diag, NameLookup lookup)
      : PrintoutPrinter(diag), m_path(std::move(path)), m_lookup(lookup) {}
  ~PdfPrinter() override { Finish(); }

 private:
  [[nodiscard]] std::string Subject() const override { return m_path; }
  void Deliver() override {
    std::string error;
    if (!ReplaceFileContents(m_path, m_printout.Bytes(), error, m_lookup)) {
      m_diag.OutputFailed(m_path, "printer cannot be written, nothing is printed: " + error);
      return;
    }
    m_diag.Note("print-out written to " + std::filesystem::absolute(WritingPath(m_path, m_lookup)).string() + " (" +
                PageCount(m_printout.Pages()) + ")");
  }

  std::string m_path;
  NameLookup m_lookup;
};

/// Runs lp with an argument vector, its standard output sent to standard error. Returns
/// an empty text on success, else the reason.
std::string RunSpooler(const std::string& queue, const std::string& file) {
  std::vector<std::string> args = {"lp"};
  if (!queue.empty()) {
    args.emplace_back("-d");
    args.push_back(queue);
  }
  args.push_back(file);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::string("cannot run lp: ") + std::strerror(spawned);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("lp did not finish: ") + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return "lp failed with exit status " + std::to_string(WEXITSTATUS(status));
  return "lp ended by signal " + std::to_string(WTERMSIG(status));
}

/// "lp" and "lp:QUEUE": the PDF print-out handed to the system's spooler.
class SpoolerPrinter final : public PrintoutPrinter {
 public:
  SpoolerPrinter(std::string queue, Diagnostics& diag) : PrintoutPrinter(diag), m_queue(std::move(queue)) {}
  ~SpoolerPrinter() override { Finish(); }

 private:
  [[nodiscard]] std::string Subject() const override { return "lp"; }

  bool ReadyToDeliver() override {
    if (!m_queue.empty() && !ValidQueueName(m_queue)) {
      m_diag.OutputFailed("lp:" + m_queue, "not a printer queue name, nothing is printed");
      return false;
    }
    return true;
  }

  void Deliver() override {
    const std::string where = m_queue.empty() ? "the default printer" : "printer queue " + m_queue;
    // The spooler reads the file before lp returns; it is removed once lp has taken it.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + m_diag.Program() +
                       "-print-XXXXXX.pdf";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
      m_diag.OutputFailed(name, "print-out not written, nothing is printed: " + ErrnoText());
      return;
    }
    const std::string& bytes = m_printout.Bytes();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    const bool written = done == bytes.size();
    const std::string writeError = written ? std::string() : ErrnoText();
    if (::close(fd) != 0 || !written) {
      m_diag.OutputFailed(name, "print-out not written, nothing is printed: " + writeError);
      std::filesystem::remove(name);
      return;
    }
    const std::string failure = RunSpooler(m_queue, name);
    if (!failure.empty()) {
      m_diag.OutputFailed("lp", failure + "; the print-out is kept in " + name);
      return;
    }
    std::filesystem::remove(name);
    m_diag.Note("print-out (" + PageCount(m_printout.Pages()) + ") sent to " + where + " with lp");
  }

 private:
  std::string m_queue;
};

}  // namespace

bool ValidQueueName(std::string_view queue) noexcept {
  if (queue.empty() || queue.front() == '-') return false;
  for (const char ch : queue) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 32 || c == 127 || c == '/' || c == '#') return false;
  }
  return true;
}

std::unique_ptr<Printer> MakePdfPrinter(const std::string& path, Diagnostics& diag, NameLookup lookup) {
  return std::make_unique<PdfPrinter>(path, diag, lookup);
}

std::unique_ptr<Printer> MakeSpoolerPrinter(const std::string& queue, Diagnostics& diag) {
  return std::make_unique<SpoolerPrinter>(queue, diag);
}

}  // namespace sm::platform
