// SPDX-License-Identifier: MIT
// The one printer of a run: raw stream, PDF print-out, or the system's spooler.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/places.hpp"

namespace sm::platform {

class Screen;
class Diagnostics;

/// What the programs send to the printer: bytes (lines end in CR LF, pages in a form feed,
/// character 12) and screen prints, in order.
class Printer {
 public:
  virtual ~Printer() = default;
  /// Sends bytes exactly as the old printer would have received them.
  virtual void Write(std::string_view bytes) = 0;
  /// Sends one line: the text followed by CR LF.
  void WriteLine(std::string_view text) {
    Write(text);
    Write("\r\n");
  }
  /// Prints the whole screen as displayed now (palette applied).
  virtual void PrintScreen(const Screen& screen) = 0;
  /// Ends the print-out: flushes and closes it, hands it on where needed, and says on
  /// standard error where it went if anything was printed. Called once at the end of a run.
  virtual void Finish() = 0;
  /// Ends the print-out of a run that did not come to its end (it ran out of memory): nothing
  /// of it is put in place or handed on, and nothing is said about it. Finish does nothing
  /// afterwards.
  virtual void Abandon() {}
  /// Readies now what the print-out will need (the PDF library and its font), for a run that
  /// will print, before its data take memory: the font library does not survive running out
  /// of memory while it loads its configuration. Nothing is opened and nothing counts as sent.
  virtual void Prepare() {}
};

/// Makes the printer for a destination: a path ending in ".pdf" (PDF print-out), "lp" or
/// "lp:QUEUE" (the PDF handed to the spooler), or any other path (the raw byte stream, each
/// screen print as a numbered PNG beside it). Nothing is opened before the first output;
/// a destination that cannot be written is reported through diag once (as an output that
/// failed), and the run goes on. A print-out into files is put in place whole when the run
/// finishes, the raw stream and its screen prints as one set; only a destination that is no
/// regular file (a device, a pipe) gets the raw bytes as they are sent.
/// lookup says how the destination's file name is matched on disk: exactly for a path the
/// user gave, without regard to letter case for the programs' own default.
[[nodiscard]] std::unique_ptr<Printer> MakePrinter(const std::string& destination, Diagnostics& diag,
                                                   NameLookup lookup = NameLookup::IgnoreCase);

}  // namespace sm::platform
