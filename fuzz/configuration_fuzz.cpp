// SPDX-License-Identifier: MIT
// The configuration file stormap.cfg.
#include <cstddef>
#include <cstdint>

#include "common/configuration.hpp"
#include "fuzz_support.hpp"

// Each input replaces stormap.cfg in the private work directory before ReadConfiguration runs, and
// the diagnostics of the input before are dropped first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  static sm::fuzz::QuietDiagnostics quiet;
  quiet.Reset();
  sm::fuzz::WriteInput("stormap.cfg", sm::fuzz::InputText(data, size));
  (void)sm::common::ReadConfiguration(&quiet.diag);
  return 0;
}
