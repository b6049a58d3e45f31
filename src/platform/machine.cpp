// SPDX-License-Identifier: MIT
// The machine a program runs on.
#include "platform/machine.hpp"

#include <cstdlib>
#include <exception>

#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/png.hpp"

namespace sm::platform {

namespace {

// The file a program writes when no option names one: its name in capitals and a suffix
// (STORMAP.PNG, STORMAP.PDF), in the working directory.
std::string DefaultFileName(const std::string& program, const char* suffix) {
  std::string name = program;
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name + suffix;
}

}  // namespace

/// The keyboard of a run: the key script first, then the window; once neither can give a
/// key any more (script used up and no window, or the window closed), every poll is Esc.
class MachineKeys final : public KeySource {
 public:
  MachineKeys(Machine& machine, std::vector<std::string> script) : m_machine(machine), m_script(std::move(script)) {}

  std::string ReadKey() override {
    if (m_next < m_script.size()) {
      m_machine.Refresh();
      return m_script[m_next++];
    }
    Window* window = m_machine.m_window.get();
    if (window != nullptr && !window->Closed()) {
      window->Present(m_machine.screen);
      return window->PollKey();
    }
    return kKeyEsc;
  }

  void WaitForKey(double seconds) override {
    if (m_next < m_script.size()) return;
    Window* window = m_machine.m_window.get();
    if (window != nullptr && !window->Closed()) window->WaitForEvent(seconds);
  }

 private:
  Machine& m_machine;
  std::vector<std::string> m_script;
  std::size_t m_next = 0;
};

Machine::Machine(const std::string& program, const PlatformOptions& options, std::ostream* errors)
    : diag(program, errors), m_program(program), m_options(options) {
  if (options.sections) {
    m_sections = *options.sections;
  } else if (const char* env = std::getenv("STORMAP_SECTIONS"); env != nullptr && *env != '\0') {
    m_sections = env;
  } else {
    m_sections = "GRAPHIC";
  }
  std::vector<std::string> script;
  if (options.keys) {
    std::string error;
    if (auto keys = ParseKeyScript(*options.keys, error)) script = std::move(*keys);
  }
  m_keys = std::make_unique<MachineKeys>(*this, std::move(script));
}

Machine::~Machine() {
  // Reached with an exception on its way out of the run (out of memory), or after Finish: a
  // failure here must not end the program before that exception is heard. A run that did not
  // come to its end leaves no picture of its unfinished screen and no unfinished print-out.
  try {
    if (std::uncaught_exceptions() > m_exceptionsAtStart) {
      Discard();
    } else {
      Finish();
    }
  } catch (const std::exception&) {
  }
}

void Machine::Discard() {
  // Also after a Finish that the exception left half done: a printer it had not finished yet
  // is abandoned (one it had finished stays as it went).
  m_finished = true;
  screen.SetDrawObserver(nullptr);
  m_window.reset();
  if (m_printer) m_printer->Abandon();
}

Printer& Machine::GetPrinter() {
  if (!m_printer) {
    // A destination the user named is taken exactly as given, from where the program was
    // started; the default is a file of the program's own in its output place.
    std::string destination;
    NameLookup lookup = NameLookup::Exact;
    if (m_options.printer) {
      destination = *m_options.printer;
    } else if (const char* env = std::getenv("STORMAP_PRINTER"); env != nullptr && *env != '\0') {
      destination = env;
      if (destination != "lp" && destination.rfind("lp:", 0) != 0) {
        destination = (m_options.places.startDirectory / destination).lexically_normal().string();
      }
    } else {
      destination = DefaultFileName(m_program, ".PDF");
      lookup = NameLookup::IgnoreCase;
    }
    m_printer = MakePrinter(destination, diag, lookup);
  }
  return *m_printer;
}

void Machine::EnterGraphics() {
  m_graphics = true;
  m_everGraphics = true;
  const bool wanted = m_options.window == WindowMode::Always ||
                      (m_options.window == WindowMode::Automatic && DisplayAvailable());
  if (wanted && !m_window) {
    std::string error;
    std::string title = m_program;
    m_window = OpenWindow(title, error);
    if (!m_window) {
      diag.Skip("window", error + "; running without a window");
    } else {
      m_windowShown = true;
      screen.SetDrawObserver([this] { Refresh(); });
      m_window->Present(screen, true);
    }
  }
}

void Machine::LeaveGraphics() {
  m_graphics = false;
  screen.SetDrawObserver(nullptr);
  m_window.reset();
}

void Machine::Refresh(bool force) {
  if (m_window && !m_window->Closed()) m_window->Present(screen, force);
}

void Machine::Finish() {
  if (m_finished) return;
  m_finished = true;
  screen.SetDrawObserver(nullptr);
  const bool shownInWindow = m_windowShown;
  m_window.reset();
  if (m_everGraphics) {
    std::string name;
    NameLookup lookup = NameLookup::IgnoreCase;
    if (m_options.png) {
      name = *m_options.png;
      lookup = NameLookup::Exact;
    } else if (!shownInWindow) {
      name = DefaultFileName(m_program, ".PNG");
    }
    if (!name.empty()) {
      std::string error;
      if (WriteScreenPng(screen, name, error, lookup)) {
        diag.Note("screen written to " + std::filesystem::absolute(WritingPath(name, lookup)).string());
      } else {
        diag.OutputFailed(name, "screen picture not written: " + error);
      }
    }
  }
  if (m_printer) m_printer->Finish();
}

void Machine::Abandon() {
  m_everGraphics = false;
  Finish();
}

}  // namespace sm::platform
