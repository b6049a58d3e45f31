// SPDX-License-Identifier: MIT
// A whole stormap run counting into a grid, with the input as the projection parameter file:
// a reference latitude at a pole, a scale of 1E38 or no number at all puts the grid cells
// anywhere on and off the screen, and the run still counts, draws and ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "common/station_list.hpp"

namespace {


void WriteInstallation() {
  using sm::fuzz::WriteInput;
  WriteInput("stormap.cfg", "data/\ngrids/\nimages/\n");
  WriteInput("STANDARD.STN", sm::common::StationFileWithOne("OKC", 72353, 3539, 9760));
  WriteInput("PCMAP.DAT", "OK\n4\n37,103\n37,94.6\n33.6,94.6\n33.6,103\nEND\n");
  std::string records;
  // Tornadoes of 20 May 1990 near the centre and at the corners of the grid.
  const std::pair<const char*, const char*> positions[] = {
      {"3530", "09730"}, {"3540", "09750"}, {"3600", "09700"}, {"4800", "12400"}, {"2500", "08100"}};
  for (const auto& [lat, lon] : positions) {
    std::string r(79, ' ');
    auto put = [&r](std::size_t column, std::string_view text) { r.replace(column - 1, text.size(), text); };
    put(1, "90");
    put(6, "40");
    put(8, "0520");
    put(12, "1530");
    put(18, "1");
    put(23, lat);
    put(27, lon);
    put(59, "3");
    records += r + "\n";
  }
  WriteInput("data/SVR1990", records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static const bool installed = (WriteInstallation(), true);
  (void)installed;
  sm::fuzz::WriteInput("PCCARTO.DAT", sm::fuzz::InputText(data, size));
  sm::fuzz::RemoveFile("grids/G.GRD");
  const std::vector<std::string> args = {"stormap", "--no-window", "--png", "out.png", "--keys", "x", "--",
                                         "052090 1200 052190 1200 OKC 1 GRID=G"};
  sm::fuzz::RunStormapQuietly(args);
  return 0;
}
