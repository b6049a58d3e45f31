// SPDX-License-Identifier: MIT
// The report count grid file: reset, one increment per report, drawing of the counts.
#include "map/grid.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "map/carto2/projection.hpp"
#include "map/plotted_values.hpp"
#include "platform/diagnostics.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/screen.hpp"
#include "scene/scene.hpp"

namespace sm::map {

namespace {

constexpr int kFirstX = -26;
constexpr int kLastX = 26;
constexpr int kFirstY = 38;
constexpr int kLastY = 75;
constexpr int kColumns = kLastX - kFirstX + 1;  // 53
constexpr int kRows = kLastY - kFirstY + 1;     // 38
constexpr int kCells = kColumns * kRows;        // 2014
constexpr std::size_t kRecordBytes = 4;
// Records past the last cell of an existing file are kept as they were; a file longer than
// this (the grid is 8056 bytes) is no grid file, and is neither read nor replaced.
constexpr std::size_t kLargestGridFile = std::size_t{1} << 20;
constexpr int kCountColour = 14;

/// Record number (1-based) of cell (x, y); the grid is stored row by row, row 38 first.
constexpr int RecordNumber(int x, int y) { return (y - kFirstY) * kColumns + (x - kFirstX + 1); }
static_assert(RecordNumber(kFirstX, kFirstY) == 1);
static_assert(RecordNumber(kLastX, kLastY) == kCells);

std::string GridFileName(std::string_view base) { return std::string(base) + ".GRD"; }

void PutRecord(unsigned char* bytes, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (std::size_t i = 0; i < kRecordBytes; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

float GetRecord(const unsigned char* bytes) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < kRecordBytes; ++i) bits |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The grid whose counting failed last: reported once, not once per report.
std::string& LastCountFailure() {
  static std::string base;
  return base;
}

// The grid whose reset failed: its file still holds an earlier run's counts, which must
// not be added to.
std::string& FailedReset() {
  static std::string base;
  return base;
}

// The grid file being counted into and where it resolved to: resolving a name without
// regard to letter case looks at every directory of the path, so it is done once per grid.
struct ResolvedGrid {
  std::string name;
  std::filesystem::path path;
};
ResolvedGrid& CountingGrid() {
  static ResolvedGrid grid;
  return grid;
}

std::filesystem::path GridLockFile(const std::filesystem::path& grid) {
  return grid.parent_path() / ("." + grid.filename().string() + ".lock");
}

}  // namespace

void EndGrid(std::string_view base) {
  platform::ReleaseLock(GridLockFile(platform::WritingPath(GridFileName(base))));
}

void CreateGrid(std::string_view base, platform::Diagnostics& diag) {
  const std::string name = GridFileName(base);
  LastCountFailure().clear();
  CountingGrid() = {};
  // The grid is this run's from its reset to the end of the run: a second run counting into
  // it waits, and then starts again from zero, as it would after this one.
  std::string lockError;
  const std::filesystem::path target = platform::WritingPath(name);
  platform::MakeOutputParents(target);
  // Named after the grid file itself: an image of the same name in the same directory has a
  // lock of its own, taken and ended on its own.
  (void)platform::HoldLock(GridLockFile(target), platform::LockKind::Exclusive, diag,
                           target.string(), lockError);
  // Records past the last cell of an existing longer file are kept as they were.
  std::string contents;
  {
    std::string error;
    platform::FilePtr old = platform::OpenForReading(name, error);
    if (old != nullptr) {
      char buffer[8192];
      std::size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, old.get())) > 0) {
        if (got > kLargestGridFile - contents.size()) {
          diag.Skip(name, "grid not created: the file is longer than " + std::to_string(kLargestGridFile) +
                              " bytes, so it is no grid file (one holds " + std::to_string(kCells * kRecordBytes) +
                              "); it is left as it is");
          FailedReset() = name;
          return;
        }
        contents.append(buffer, got);
      }
    }
  }
  if (contents.size() < kCells * kRecordBytes) contents.resize(kCells * kRecordBytes);
  auto* bytes = reinterpret_cast<unsigned char*>(contents.data());
  for (int r = 1; r <= kCells; ++r) PutRecord(bytes + (r - 1) * kRecordBytes, 0.0f);

  std::string error;
  if (platform::ReplaceFileContents(name, contents, error)) {
    FailedReset().clear();
  } else {
    diag.Skip(name, "grid not created: " + error);
    FailedReset() = name;
  }
}

void CountReport(std::string_view base, float x, float y, platform::Diagnostics& diag) {
  // Nearest cell, halves going up. A position outside the grid counts nowhere.
  const float cellX = std::floor(x + 0.5f);
  const float cellY = std::floor(y + 0.5f);
  if (!(cellX >= kFirstX && cellX <= kLastX && cellY >= kFirstY && cellY <= kLastY)) return;
  const int r = RecordNumber(static_cast<int>(cellX), static_cast<int>(cellY));
  const auto offset = static_cast<off_t>((r - 1) * static_cast<int>(kRecordBytes));

  const std::string name = GridFileName(base);
  auto fail = [&](const std::string& reason) {
    if (LastCountFailure() != name) diag.Skip(name, "reports not counted: " + reason);
    LastCountFailure() = name;
  };
  if (name == FailedReset()) return fail("the grid could not be reset, so the earlier counts in it are kept");
  // The file is opened, updated and closed for every report, so what is on disk is the
  // count so far at every moment. A missing file is not created here: CreateGrid failed.
  ResolvedGrid& grid = CountingGrid();
  if (grid.name != name) grid = {name, platform::WritingPath(name)};
  const int fd = ::open(grid.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const std::string reason = std::strerror(errno);
    grid = {};  // resolve the name again next time
    return fail(reason);
  }
  unsigned char record[kRecordBytes] = {0, 0, 0, 0};
  const ssize_t got = ::pread(fd, record, kRecordBytes, offset);
  if (got != static_cast<ssize_t>(kRecordBytes)) {
    const std::string reason = got < 0 ? std::strerror(errno) : "grid file is too short";
    ::close(fd);
    return fail(reason);
  }
  PutRecord(record, GetRecord(record) + 1.0f);
  if (::pwrite(fd, record, kRecordBytes, offset) != static_cast<ssize_t>(kRecordBytes)) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return fail(reason);
  }
  if (::close(fd) != 0) return fail(std::strerror(errno));
}

bool DrawGridValues(std::string_view base, const Projection& projection, platform::Screen& screen,
                    platform::Diagnostics& diag, scene::Listener* listener) {
  const std::string name = GridFileName(base);
  if (name == FailedReset()) {
    diag.Skip(name, "grid counts not drawn: the grid could not be reset, so it holds an earlier run's counts");
    return false;
  }
  std::string error;
  platform::FilePtr file = platform::OpenForReading(name, error);
  if (file == nullptr) {
    diag.Skip(name, "grid counts not drawn: " + error);
    return false;
  }
  std::vector<unsigned char> bytes(kCells * kRecordBytes);
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    diag.Skip(name, "grid counts not drawn: the file holds fewer than " + std::to_string(kCells) + " cells");
    return false;
  }
  for (int x = kFirstX; x <= kLastX; ++x) {
    for (int y = kFirstY; y <= kLastY; ++y) {
      const float value = GetRecord(bytes.data() + (RecordNumber(x, y) - 1) * kRecordBytes);
      float sx = 0, sy = 0;
      projection.MapToScreen(static_cast<float>(x), static_cast<float>(y), sx, sy);
      DrawValue(screen, sx, sy, common::NumberText(value), kCountColour);
    }
  }
  if (listener != nullptr) {
    std::vector<float> counts(kCells);
    for (int k = 0; k < kCells; ++k) counts[static_cast<std::size_t>(k)] = GetRecord(bytes.data() + k * kRecordBytes);
    listener->GridCounts({counts, kColumns, kRows, kFirstX, kFirstY, kCountColour});
  }
  return true;
}

}  // namespace sm::map
