// SPDX-License-Identifier: MIT
// PNG files through libpng, written beside the target and renamed when complete.
#include "platform/png.hpp"

#include <png.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.hpp"
#include "platform/screen.hpp"

namespace sm::platform {

namespace {

// The filter of each row is chosen here, as libpng chooses it among all five (the one whose
// filtered bytes, read as signed, have the least sum of magnitudes; the first of equals), and
// libpng is told to use it: the same file, but the choice made in loops the compiler runs many
// bytes at a time, where libpng tries each filter byte by byte.

constexpr int kBytesPerPixel = 3;

inline unsigned Magnitude(unsigned char v) { return v < 128 ? v : 256u - v; }

inline int Paeth(int a, int b, int c) {
  const int p = b - c;
  const int q = a - c;
  const int pa = p < 0 ? -p : p;
  const int pb = q < 0 ? -q : q;
  const int pc = p + q < 0 ? -(p + q) : p + q;
  return (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : c;
}

// The sums of magnitudes of the five filters' bytes of row i..bytes-1 (i >= kBytesPerPixel),
// added to sums, one byte at a time.
void AddSums(const unsigned char* row, const unsigned char* prev, std::size_t i, std::size_t bytes, unsigned* sums) {
  for (; i < bytes; ++i) {
    const int left = row[i - kBytesPerPixel];
    const int corner = prev[i - kBytesPerPixel];
    sums[0] += Magnitude(row[i]);
    sums[1] += Magnitude(static_cast<unsigned char>(row[i] - left));
    sums[2] += Magnitude(static_cast<unsigned char>(row[i] - prev[i]));
    sums[3] += Magnitude(static_cast<unsigned char>(row[i] - ((left + prev[i]) >> 1)));
    sums[4] += Magnitude(static_cast<unsigned char>(row[i] - Paeth(left, prev[i], corner)));
  }
}

#if defined(__SSE2__)
// The sum of magnitudes of 16 bytes read as signed: |v| is the distance of v + 128 from 128.
inline __m128i SumOfMagnitudes(__m128i v) {
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  return _mm_sad_epu8(_mm_xor_si128(v, bias), bias);
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// The Paeth predictions of 8 bytes widened to 16 bits.
inline __m128i Paeth8(__m128i a, __m128i b, __m128i c) {
  const __m128i p = _mm_sub_epi16(b, c);
  const __m128i q = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(p);
  const __m128i pb = Abs16(q);
  const __m128i pc = Abs16(_mm_add_epi16(p, q));
  // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
  return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}
#endif

// The filter libpng's own choice among all five gives row, with prev the row above.
int ChooseFilter(const unsigned char* row, const unsigned char* prev, std::size_t bytes) {
  // A row like the one above (most of a map's rows) filters to nothing by Up. None is as
  // little, and comes first, only when the row is all zero; Sub cannot be less than None then.
  if (std::memcmp(row, prev, bytes) == 0) {
    for (std::size_t i = 0; i < bytes; ++i) {
      if (row[i] != 0) return PNG_FILTER_UP;
    }
    return PNG_FILTER_NONE;
  }
  unsigned sums[5] = {0, 0, 0, 0, 0};
  // The first pixel has nothing to its left.
  const std::size_t first = bytes < kBytesPerPixel ? bytes : kBytesPerPixel;
  for (std::size_t i = 0; i < first; ++i) {
    sums[0] += Magnitude(row[i]);
    sums[1] += Magnitude(row[i]);
    sums[2] += Magnitude(static_cast<unsigned char>(row[i] - prev[i]));
    sums[3] += Magnitude(static_cast<unsigned char>(row[i] - (prev[i] >> 1)));
    sums[4] += Magnitude(static_cast<unsigned char>(row[i] - prev[i]));
  }
  std::size_t i = first;
#if defined(__SSE2__)
  __m128i none = _mm_setzero_si128(), sub = none, up = none, avg = none, paeth = none;
  const __m128i one = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= bytes; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - kBytesPerPixel));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - kBytesPerPixel));
    none = _mm_add_epi64(none, SumOfMagnitudes(x));
    sub = _mm_add_epi64(sub, SumOfMagnitudes(_mm_sub_epi8(x, a)));
    up = _mm_add_epi64(up, SumOfMagnitudes(_mm_sub_epi8(x, b)));
    // (a + b) / 2 rounded down: the rounded-up mean less the odd bit.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    avg = _mm_add_epi64(avg, SumOfMagnitudes(_mm_sub_epi8(x, mean)));
    const __m128i low = Paeth8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = Paeth8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    paeth = _mm_add_epi64(paeth, SumOfMagnitudes(_mm_sub_epi8(x, _mm_packus_epi16(low, high))));
  }
  const __m128i* lanes[5] = {&none, &sub, &up, &avg, &paeth};
  for (int f = 0; f < 5; ++f) {
    sums[f] += static_cast<unsigned>(_mm_cvtsi128_si32(*lanes[f]) + _mm_cvtsi128_si32(_mm_srli_si128(*lanes[f], 8)));
  }
#endif
  AddSums(row, prev, i, bytes, sums);
  // The first of the least, in libpng's order.
  static constexpr int kFilters[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};
  int best = 0;
  for (int f = 1; f < 5; ++f) {
    if (sums[f] < sums[best]) best = f;
  }
  return kFilters[best];
}

struct Writing {
  std::string bytes;  // room for the largest file the picture can give, made before libpng runs
  char error[160] = {};
  std::jmp_buf failed;
};

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* writing = static_cast<Writing*>(png_get_io_ptr(png));
  // Nothing is allocated while libpng is on the stack: no exception is to pass through it.
  if (writing->bytes.capacity() - writing->bytes.size() < size) png_error(png, "insufficient memory");
  writing->bytes.append(reinterpret_cast<const char*>(data), size);
}

void Flush(png_structp) {}

[[noreturn]] void Fail(png_structp png, png_const_charp message) {
  auto* writing = static_cast<Writing*>(png_get_error_ptr(png));
  std::snprintf(writing->error, sizeof writing->error, "%s", message);
  std::longjmp(writing->failed, 1);
}

void Warn(png_structp, png_const_charp) {}

// What libpng's simplified writer says when it cannot start.
constexpr const char* kNoMemory = "png_image_write_: out of memory";

/// A started libpng writer: the struct and its information, or nulls with writing.error set.
struct Started {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

Started StartWriting(Writing& writing) {
  Started started;
  started.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, Fail, Warn);
  if (started.png != nullptr) started.info = png_create_info_struct(started.png);
  if (started.info == nullptr) {
    png_destroy_write_struct(&started.png, nullptr);
    started.png = nullptr;
    std::snprintf(writing.error, sizeof writing.error, "%s", kNoMemory);
  }
  return started;
}

// The PNG of the RGB picture into writing.bytes; false with writing.error on failure. Only plain
// data lives across the jump back from a failure (here and in EncodeScreen).
bool EncodeRgb(const unsigned char* rgb, int width, int height, Writing& writing) {
  Started started = StartWriting(writing);
  png_structp png = started.png;
  png_infop info = started.info;
  if (png == nullptr) return false;
  if (setjmp(writing.failed) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &writing, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  // All five filters from the start, so that libpng keeps the row above for any of them; the
  // compression as it is for filtered rows whatever the first row's filter.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_strategy(png, Z_FILTERED);
  png_write_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
  const unsigned char* prev = nullptr;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = rgb + static_cast<std::size_t>(y) * rowBytes;
    // libpng sets up the rows for its filters on the first row: that one it filters itself.
    if (y > 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, ChooseFilter(row, prev, rowBytes));
    png_write_row(png, row);
    prev = row;
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The screen as an indexed PNG: its colour numbers are the pixels, two to a byte, and its
// palette (on the 0-63 scale, made 8-bit as the displayed screen is) the file's. A screen holds
// long runs of one colour and rows that repeat: unfiltered, run-length deflated, that is a
// third smaller than the RGB file and more than ten times faster to make (0.5 ms for the
// tornado record's screen, 1 ms for a screen full of symbols), where filtering or a deeper
// search gains a few per cent at five times the time or more.
bool EncodeScreen(const Screen& screen, Writing& writing) {
  constexpr int kBitDepth = 4;
  constexpr std::size_t kRowBytes = Screen::kWidth / 2;
  static_assert(Screen::kWidth % 2 == 0);
  std::array<png_color, 16> colours{};
  const Palette& palette = screen.GetPalette();
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = png_color{Screen::EightBit(palette[i].red), Screen::EightBit(palette[i].green),
                           Screen::EightBit(palette[i].blue)};
  }
  std::array<unsigned char, kRowBytes> row{};
  Started started = StartWriting(writing);
  png_structp png = started.png;
  png_infop info = started.info;
  if (png == nullptr) return false;
  if (setjmp(writing.failed) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &writing, Append, Flush);
  png_set_IHDR(png, info, Screen::kWidth, Screen::kHeight, kBitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  const std::uint8_t* pixels = screen.Pixels().data();
  for (int y = 0; y < Screen::kHeight; ++y) {
    const std::uint8_t* line = pixels + static_cast<std::size_t>(y) * Screen::kWidth;
    for (std::size_t i = 0; i < kRowBytes; ++i) {
      row[i] = static_cast<unsigned char>((line[2 * i] & 15) << 4 | (line[2 * i + 1] & 15));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteRgbPng(const unsigned char* rgb, int width, int height, std::string_view name, std::string& error,
                 NameLookup lookup) {
  png_image image{};
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  Writing writing;
  writing.bytes.reserve(PNG_IMAGE_PNG_SIZE_MAX(image));
  if (!EncodeRgb(rgb, width, height, writing)) {
    error = writing.error;
    return false;
  }
  return ReplaceFileContents(name, writing.bytes, error, lookup);
}

bool EncodeScreenPng(const Screen& screen, std::string& bytes, std::string& error) {
  // Room for the largest file of one byte a pixel and a colour map: more than the file of half
  // a byte a pixel can take.
  png_image image{};
  image.width = Screen::kWidth;
  image.height = Screen::kHeight;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  Writing writing;
  writing.bytes.reserve(PNG_IMAGE_PNG_SIZE_MAX(image));
  if (!EncodeScreen(screen, writing)) {
    error = writing.error;
    return false;
  }
  bytes = std::move(writing.bytes);
  return true;
}

bool WriteScreenPng(const Screen& screen, std::string_view name, std::string& error, NameLookup lookup) {
  std::string bytes;
  return EncodeScreenPng(screen, bytes, error) && ReplaceFileContents(name, bytes, error, lookup);
}

}  // namespace sm::platform
