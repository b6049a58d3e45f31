// SPDX-License-Identifier: MIT
// A yearly outlook file, read by the outlook pass: area headers, point lines, filled areas.
#include <cstddef>
#include <cstdint>

#include "common/run_settings.hpp"
#include "fuzz_support.hpp"
#include "platform/machine.hpp"
#include "watches/watch_pass.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  sm::platform::Machine& machine = sm::fuzz::QuietMachine();
  machine.screen.Clear();
  sm::fuzz::WriteInput("DATA/ACS1990", sm::fuzz::InputText(data, size));
  sm::common::RunSettings settings = sm::fuzz::PeriodSettings("052090 1200", "052190 1200");
  settings.outlookTime = 700;
  sm::watches::RunOutlookPass(settings, sm::fuzz::OklahomaProjection(), machine);
  return 0;
}
