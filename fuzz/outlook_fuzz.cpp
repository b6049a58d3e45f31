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
  static std::ostringstream errors;
  static sm::platform::Machine machine("stormap", [] {
    sm::platform::PlatformOptions options;
    options.window = sm::platform::WindowMode::Never;
    return options;
  }(), &errors);
  errors.str(std::string());
  machine.screen.Clear();
  sm::fuzz::WriteInput("DATA/ACS1990", sm::fuzz::InputText(data, size));
  sm::common::RunSettings settings;
  settings.dataDirectory = "DATA/";
  settings.beginYearText = "90";
  settings.beginMonthText = "05";
  settings.beginDayText = "20";
  settings.beginTime = 1200;
  settings.endYearText = "90";
  settings.endMonthText = "05";
  settings.endDayText = "21";
  settings.endTime = 1200;
  settings.endYear = 90;
  settings.endMonth = 5;
  settings.endDay = 21;
  settings.currentYearText = "90";
  settings.outlookTime = 700;
  sm::watches::RunOutlookPass(settings, sm::fuzz::OklahomaProjection(), machine);
  return 0;
}
