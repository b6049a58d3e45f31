// SPDX-License-Identifier: MIT
// Build-time converter: reads an 8x8 PSF (version 1 or 2) console font and writes the
// glyphs of the 256 Latin-1 character codes as a C++ array initialiser.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

bool ReadGzip(const char* path, std::vector<unsigned char>& out) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char buffer[65536];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  gzclose(file);
  return n == 0;
}

std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Decodes one UTF-8 sequence of a PSF2 unicode table; returns false at a malformed byte.
bool NextUtf8(const std::vector<unsigned char>& b, std::size_t& at, std::uint32_t& cp) {
  unsigned char c = b[at++];
  int extra = 0;
  if (c < 0x80) { cp = c; return true; }
  if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
  else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
  else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
  else return false;
  for (int i = 0; i < extra; ++i) {
    if (at >= b.size()) return false;
    cp = (cp << 6) | (b[at++] & 0x3F);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf_to_glyphs FONT.psf.gz OUTPUT.inc\n");
    return 2;
  }
  std::vector<unsigned char> font;
  if (!ReadGzip(argv[1], font) || font.size() < 4) {
    std::fprintf(stderr, "psf_to_glyphs: cannot read %s\n", argv[1]);
    return 1;
  }
  std::size_t glyphCount = 0, headerSize = 0, bytesPerGlyph = 0, height = 0, width = 8;
  bool hasTable = false, psf2 = false;
  if (font[0] == 0x36 && font[1] == 0x04) {
    glyphCount = (font[2] & 1) ? 512 : 256;
    hasTable = (font[2] & 2) != 0;
    height = bytesPerGlyph = font[3];
    headerSize = 4;
  } else if (font.size() >= 32 && Le32(font, 0) == 0x864ab572u) {
    psf2 = true;
    headerSize = Le32(font, 8);
    hasTable = (Le32(font, 12) & 1) != 0;
    glyphCount = Le32(font, 16);
    bytesPerGlyph = Le32(font, 20);
    height = Le32(font, 24);
    width = Le32(font, 28);
  } else {
    std::fprintf(stderr, "psf_to_glyphs: %s is not a PSF font\n", argv[1]);
    return 1;
  }
  if (width != 8 || height != 8 || bytesPerGlyph != 8 ||
      font.size() < headerSize + glyphCount * bytesPerGlyph) {
    std::fprintf(stderr, "psf_to_glyphs: %s is not an 8x8 font\n", argv[1]);
    return 1;
  }
  // Code point -> glyph index, from the font's unicode table (or identity without one).
  std::map<std::uint32_t, std::size_t> glyphOf;
  if (hasTable) {
    std::size_t at = headerSize + glyphCount * bytesPerGlyph;
    for (std::size_t g = 0; g < glyphCount && at < font.size(); ++g) {
      if (psf2) {
        while (at < font.size() && font[at] != 0xFF) {
          if (font[at] == 0xFE) { while (at < font.size() && font[at] != 0xFF) ++at; break; }
          std::uint32_t cp = 0;
          if (!NextUtf8(font, at, cp)) break;
          glyphOf.emplace(cp, g);
        }
        ++at;
      } else {
        while (at + 1 < font.size()) {
          std::uint32_t cp = font[at] | (font[at + 1] << 8);
          at += 2;
          if (cp == 0xFFFF) break;
          if (cp == 0xFFFE) continue;
          glyphOf.emplace(cp, g);
        }
      }
    }
  } else {
    for (std::size_t g = 0; g < glyphCount; ++g) glyphOf.emplace(static_cast<std::uint32_t>(g), g);
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated from " << argv[1] << " at build time; do not edit.\n";
  for (std::uint32_t code = 0; code < 256; ++code) {
    auto it = glyphOf.find(code);
    if (code < 32 || (code >= 127 && code < 160)) it = glyphOf.end();  // control codes: blank
    out << "{";
    for (std::size_t row = 0; row < 8; ++row) {
      unsigned bits = it == glyphOf.end() ? 0u : font[headerSize + it->second * bytesPerGlyph + row];
      out << "0x" << std::hex << bits << std::dec << (row < 7 ? "," : "");
    }
    out << "},\n";
  }
  return out ? 0 : 1;
}
