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
  static std::ostringstream errors;
  static sm::platform::Machine machine("stormap", [] {
    sm::platform::PlatformOptions options;
    options.window = sm::platform::WindowMode::Never;
    return options;
  }(), &errors);
  errors.str(std::string());
  sm::fuzz::WriteInput("DATA/WW1990", sm::fuzz::InputText(data, size));
  sm::common::RunSettings settings;
  settings.dataDirectory = "DATA/";
  // The whole year, so that every record's date is in the period.
  settings.beginYearText = "90";
  settings.beginMonthText = "01";
  settings.beginDayText = "01";
  settings.beginTime = 0;
  settings.endYearText = "90";
  settings.endMonthText = "12";
  settings.endDayText = "31";
  settings.endTime = 2400;
  settings.endYear = 90;
  settings.endMonth = 12;
  settings.endDay = 31;
  settings.currentYearText = "90";
  settings.watchKinds = size % 2 == 0 ? 1 : 2;
  sm::watches::RunWatchPass(settings, sm::fuzz::OklahomaProjection(), machine);
  return 0;
}
