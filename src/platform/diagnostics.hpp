// SPDX-License-Identifier: MIT
// One sink for every failure a run skips: one line on standard error each.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace sm::platform {

/// Reports skipped failures and notes as "program: subject: reason" lines.
class Diagnostics {
 public:
  /// program is the name in front of every line; out is where lines go (standard error).
  explicit Diagnostics(std::string program, std::ostream* out = nullptr);

  /// A failure the run skipped: subject is usually a file name, reason says what went wrong.
  /// A file name that the file layer looked up lately is shown as the path it was looked
  /// for at on disk (data/SVR2023 for DATA/SVR2023 in a directory data).
  void Skip(std::string_view subject, std::string_view reason);
  /// An output the run was asked for (an export, a figure, the picture, a print-out) that
  /// could not be made: said as Skip says it, and remembered, so that the run ends with a
  /// status that says an output is missing.
  void OutputFailed(std::string_view subject, std::string_view reason);
  /// Information that is not a failure (where a picture or a print-out went).
  void Note(std::string_view text);

  [[nodiscard]] int SkipCount() const noexcept { return m_skips; }
  /// True once OutputFailed was called.
  [[nodiscard]] bool OutputsFailed() const noexcept { return m_outputsFailed; }
  [[nodiscard]] const std::string& Program() const noexcept { return m_program; }

 private:
  void Write(std::string_view text);

  std::string m_program;
  std::ostream* m_out;
  int m_skips = 0;
  bool m_outputsFailed = false;
};

/// Text from a file or a command line as it can be shown on a terminal: control characters
/// (a NUL would cut a message short, an escape would command the terminal) are written as
/// \xNN, and a text longer than a few lines is shortened in its middle.
[[nodiscard]] std::string PrintableText(std::string_view text);

/// The reason text of the current errno value ("No such file or directory").
[[nodiscard]] std::string ErrnoText();

}  // namespace sm::platform
