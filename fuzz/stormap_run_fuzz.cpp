// SPDX-License-Identifier: MIT
// A whole stormap run in a small installation: the first line of the input holds keywords
// after a fixed period, station and scale; the second the key script; the rest is the yearly
// report file. Every reader, the products and the printer meet in one run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "common/station_list.hpp"

namespace {


void WriteInstallation() {
  using sm::fuzz::WriteInput;
  WriteInput("stormap.cfg", "data/\ngrids/\nimages/\n");
  WriteInput("STANDARD.STN", sm::common::StationFileWithOne("OKC", 72353, 3539, 9760));
  WriteInput("PCCARTO.DAT", "35,97.5\n100\n0,0\n0,0\n");
  WriteInput("PCMAP.DAT", "OK\n4\n37,103\n37,94.6\n33.6,94.6\n33.6,103\nEND\n");
  WriteInput("STANDARD.MAP", "0,0\n3700,10300\n3700,9460\n0,0\n3360,9460\n3360,10300\n");
  WriteInput("CNTYMAP.DAT", std::string(57, ' ') + "353009730036000970003530097300\n");
  WriteInput("GRAPHIC/SECT01/S01_PB.GRF", "SEG      9     2     353000 0973000     354000 0972000     ");
  WriteInput("data/WW1990", " 1 123  90 05 20 1500 1500 2100 12  3530 09730 3630 09630 0 60 0000\r\n");
  WriteInput("data/ACS1990", " 6  AB 90 05 20      0700\n3500 09700 3600 09700 3600 09600 9999\n 0\n");
  WriteInput("images/OLD.ATT", "052090 1200 052190 1200 OKC 2\r\nOKC\r\n 2 \r\n");
  std::string plane = {'\xFD', '\x00', '\xA0', '\x00', '\x00', '\x00', '\x96'};
  plane.append(38400, '\x55');
  for (int p = 0; p < 4; ++p) WriteInput("images/OLD.BP" + std::to_string(p), plane);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static const bool installed = (WriteInstallation(), true);
  (void)installed;
  const std::string_view input = sm::fuzz::InputText(data, size);
  const std::size_t firstEnd = input.find('\n');
  if (firstEnd == std::string_view::npos || firstEnd > 200) return 0;
  const std::size_t secondEnd = input.find('\n', firstEnd + 1);
  if (secondEnd == std::string_view::npos || secondEnd - firstEnd > 40) return 0;
  const std::string keywords(input.substr(0, firstEnd));
  const std::string keys(input.substr(firstEnd + 1, secondEnd - firstEnd - 1));
  sm::fuzz::WriteInput("data/SVR1990", input.substr(secondEnd + 1));

  const std::string commandLine = "052090 1200 052190 1200 OKC 1 " + keywords;
  const std::vector<std::string> args = {"stormap", "--no-window", "--png", "out.png", "--printer", "print.txt",
                                         "--sections", "GRAPHIC", "--keys", keys, "--", commandLine};
  sm::fuzz::RunStormapQuietly(args);
  return 0;
}
