// SPDX-License-Identifier: MIT
// Screen images as four bit-plane files: saving, loading, and the file layout.
#include "common/plane_files.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <utility>

#include "platform/diagnostics.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_set.hpp"
#include "platform/files.hpp"
#include "platform/screen.hpp"

namespace sm::common {

namespace {

constexpr int kPlanes = 4;
constexpr unsigned char kMarker = 0xFD;
// The header names where the bytes came from in the old video memory: segment A000 hex,
// offset 0, then the length of the data; all little-endian.
constexpr std::array<unsigned char, kPlaneHeaderBytes> kHeader = {kMarker, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x96};
static_assert(kPlaneDataBytes == 0x9600);
constexpr int kBytesPerRow = platform::Screen::kWidth / 8;
static_assert(kBytesPerRow * platform::Screen::kHeight == kPlaneDataBytes);
constexpr int kStatusRow = 60;

std::string PlaneFileName(std::string_view name, int plane) {
  return std::string(name) + ".BP" + static_cast<char>('0' + plane);
}

using Pixels = std::array<std::uint8_t, platform::Screen::kWidth * platform::Screen::kHeight>;

/// Bit plane n of the colour numbers: pixel (x, y) is bit 7 - x mod 8 of byte 80 y + x div 8.
std::string PlaneBytes(const Pixels& pixels, int plane) {
  std::string bytes(kPlaneDataBytes, '\0');
  for (int i = 0; i < kPlaneDataBytes; ++i) {
    unsigned value = 0;
    const std::size_t first = static_cast<std::size_t>(i) * 8;
    for (int bit = 0; bit < 8; ++bit) {
      if ((pixels[first + static_cast<std::size_t>(bit)] >> plane) & 1U) value |= 0x80U >> bit;
    }
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(value);
  }
  return bytes;
}

/// Sets bit n of the first count * 8 colour numbers from the plane bytes.
void ApplyPlane(Pixels& pixels, int plane, const unsigned char* bytes, std::size_t count) {
  const auto mask = static_cast<std::uint8_t>(1U << plane);
  for (std::size_t i = 0; i < count; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::uint8_t& pixel = pixels[i * 8 + static_cast<std::size_t>(bit)];
      if (bytes[i] & (0x80U >> bit)) {
        pixel = static_cast<std::uint8_t>(pixel | mask);
      } else {
        pixel = static_cast<std::uint8_t>(pixel & ~mask);
      }
    }
  }
}

/// Reads one plane file into pixels; an empty result when loaded, else the reason.
std::string LoadPlane(Pixels& pixels, const std::string& file, int plane) {
  std::string error;
  platform::FilePtr in = platform::OpenForReading(file, error);
  if (in == nullptr) return error;
  std::array<unsigned char, kPlaneHeaderBytes> header{};
  const std::size_t got = std::fread(header.data(), 1, header.size(), in.get());
  if (got < 1 || header[0] != kMarker) return "not a plane file (first byte is not FD hex)";
  if (got < header.size()) return "plane file header is short";
  // The length field says how many bytes follow; more than one plane never fits the screen.
  std::size_t length = static_cast<std::size_t>(header[5]) | (static_cast<std::size_t>(header[6]) << 8);
  if (length > static_cast<std::size_t>(kPlaneDataBytes)) length = kPlaneDataBytes;
  std::array<unsigned char, kPlaneDataBytes> data{};
  if (std::fread(data.data(), 1, length, in.get()) != length) {
    return "plane file holds fewer than the " + std::to_string(length) + " bytes its header gives";
  }
  ApplyPlane(pixels, plane, data.data(), length);
  return {};
}

}  // namespace

bool SaveImage(const platform::Screen& screen, std::string_view name, platform::Diagnostics& diag,
               const std::vector<FileWithImage>& alongside) {
  const std::filesystem::path first = platform::WritingPath(PlaneFileName(name, 0));
  platform::LockFileSet(first, true, diag, (first.parent_path() / first.stem()).string());
  bool saved = true;
  {
    platform::FileSetReplacement set(platform::JournalBeside(first));
    auto add = [&](const std::string& file, std::string_view bytes, std::string_view what) {
      std::string error;
      if (saved && !set.Add(file, bytes, error)) {
        diag.Skip(file, std::string(what) + "not saved: " + error + "; the image is not saved");
        saved = false;
      }
    };
    for (int plane = 0; plane < kPlanes && saved; ++plane) {
      std::string contents(reinterpret_cast<const char*>(kHeader.data()), kHeader.size());
      contents += PlaneBytes(screen.Pixels(), plane);
      add(PlaneFileName(name, plane), contents, "image plane ");
    }
    for (const FileWithImage& file : alongside) add(file.name, file.bytes, "");
    std::string error;
    if (saved && !set.Commit(error)) {
      diag.Skip(PlaneFileName(name, 0), "image not saved: " + error);
      saved = false;
    }
  }
  platform::ReleaseLock(platform::LockFileBeside(first));
  return saved;
}

LoadResult LoadPlanes(platform::Screen& screen, std::string_view name, platform::Diagnostics* diag) {
  LoadResult result;
  // The four planes of one image, never of two: a run saving it waits till they are read.
  const std::filesystem::path first = platform::ReadingPath(PlaneFileName(name, 0));
  std::ostringstream unheard;
  platform::Diagnostics quiet("", &unheard);
  platform::LockFileSet(first, false, diag != nullptr ? *diag : quiet, (first.parent_path() / first.stem()).string());
  Pixels pixels = screen.Pixels();
  for (int plane = 0; plane < kPlanes; ++plane) {
    const std::string file = PlaneFileName(name, plane);
    std::string reason = LoadPlane(pixels, file, plane);
    if (reason.empty()) continue;
    if (result.complete) {
      result.complete = false;
      result.failedFile = file;
      result.reason = reason;
    }
    result.failures.emplace_back(file, std::move(reason));
  }
  platform::ReleaseLock(platform::LockFileBeside(first));
  screen.SetPixels(pixels);
  return result;
}

void LoadImage(platform::Screen& screen, std::string_view name, platform::Diagnostics& diag) {
  const LoadResult result = LoadPlanes(screen, name, &diag);
  for (const auto& [file, reason] : result.failures) diag.Skip(file, "image plane not loaded: " + reason);
  // The title line saved with the image goes; the run writes its own there.
  screen.Text(kStatusRow, 1, std::string(platform::Screen::kTextColumns, ' '), 15);
}

}  // namespace sm::common
