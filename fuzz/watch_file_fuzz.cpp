// SPDX-License-Identifier: MIT
// A yearly watch file, read by the watch pass: selection, boxes, the current watch file.
#include <cstddef>
#include <cstdint>

#include "common/run_settings.hpp"
#include "fuzz_support.hpp"
#include "platform/machine.hpp"
#include "watches/watch_pass.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  sm::platform::Machine& machine = sm::fuzz::QuietMachine();
  sm::fuzz::WriteInput("DATA/WW1990", sm::fuzz::InputText(data, size));
  // The whole year, so that every record's date is in the period.
  sm::common::RunSettings settings = sm::fuzz::PeriodSettings("010190 0000", "123190 2400");
  settings.watchKinds =
      size % 2 == 0 ? sm::common::WatchKinds::Tornado : sm::common::WatchKinds::SevereThunderstorm;
  sm::watches::RunWatchPass(settings, sm::fuzz::OklahomaProjection(), machine);
  return 0;
}
