// SPDX-License-Identifier: MIT
// One line on standard error per skipped failure.
#include "platform/diagnostics.hpp"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/places.hpp"

namespace sm::platform {

Diagnostics::Diagnostics(std::string program, std::ostream* out)
    : m_program(std::move(program)), m_out(out != nullptr ? out : &std::cerr) {}

std::string PrintableText(std::string_view text) {
  constexpr std::size_t kLongest = 400;
  if (text.size() > kLongest) {
    return PrintableText(text.substr(0, kLongest / 2)) + "...(" + std::to_string(text.size() - kLongest) +
           " more characters)..." + PrintableText(text.substr(text.size() - kLongest / 2));
  }
  std::string shown;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      static const char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void Diagnostics::Skip(std::string_view subject, std::string_view reason) {
  ++m_skips;
  // A file is named as it was looked for on disk, in the letter case it has there.
  Write(PrintableText(ShownPath(subject)) + ": " + PrintableText(reason));
}

void Diagnostics::OutputFailed(std::string_view subject, std::string_view reason) {
  m_outputsFailed = true;
  Skip(subject, reason);
}

void Diagnostics::Note(std::string_view text) { Write(PrintableText(text)); }

void Diagnostics::Write(std::string_view text) {
  // The line is handed to the stream whole: one write of an unbuffered stream, never a piece
  // of a line between another process's.
  std::string line;
  line.reserve(m_program.size() + 2 + text.size() + 1);
  line += m_program;
  line += ": ";
  line += text;
  line += '\n';
  m_out->write(line.data(), static_cast<std::streamsize>(line.size()));
  m_out->flush();
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace sm::platform
