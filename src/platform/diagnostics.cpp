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
  *m_out << m_program << ": " << PrintableText(ShownPath(subject)) << ": " << PrintableText(reason) << '\n';
  m_out->flush();
}

void Diagnostics::Note(std::string_view text) {
  *m_out << m_program << ": " << PrintableText(text) << '\n';
  m_out->flush();
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace sm::platform
