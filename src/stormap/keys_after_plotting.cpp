// SPDX-License-Identifier: MIT
// The key loop after plotting and the actions it runs on the finished map.
#include "stormap/keys_after_plotting.hpp"

#include <string>

#include "common/numbers.hpp"
#include "common/plane_files.hpp"
#include "common/print_palette.hpp"
#include "common/run_settings.hpp"
#include "map/map_attributes.hpp"
#include "platform/machine.hpp"

namespace sm::stormap {

namespace {

// Codes of the last character of a key text: the scan codes of F1, F2 and F4, which are
// also the codes of ';', '<' and '>'.
constexpr int kCodePrint = 59;
constexpr int kCodeStatistics = 60;
constexpr int kCodeSave = 62;
// How long an empty poll waits for a key before polling again.
constexpr double kPollSeconds = 0.05;

bool IsAction(const std::string& key, std::string_view letter, int code) {
  return common::UpperCase(key) == letter || static_cast<unsigned char>(key.back()) == code;
}

}  // namespace

void PrintScreen(platform::Machine& machine) { machine.GetPrinter().PrintScreen(machine.screen); }

void PrintMapCopy(const common::RunSettings& settings, const reports::StatisticsTable& statistics,
                  platform::Machine& machine) {
  reports::PrintTotals(statistics, settings.commandLine, machine.GetPrinter());
  common::SetPrintPalette(machine.screen, 1);
  PrintScreen(machine);
  machine.screen.RestoreDefaultPalette();
}

void WaitForKeys(const common::RunSettings& settings, reports::StatisticsTable& statistics,
                 std::string_view periodText, platform::Machine& machine) {
  for (;;) {
    const std::string key = machine.Keys().ReadKey();
    if (key.empty()) {
      machine.Keys().WaitForKey(kPollSeconds);
      continue;
    }
    if (IsAction(key, "P", kCodePrint)) {
      PrintMapCopy(settings, statistics, machine);
    } else if (IsAction(key, "S", kCodeStatistics)) {
      reports::PrintStatistics(periodText, statistics, settings.commandLine, machine.GetPrinter());
    } else if (IsAction(key, "M", kCodeSave)) {
      const std::string base = settings.imageDirectory + "TEMP";
      // The attributes describe the image beside them: an image that was not saved keeps its own.
      if (!common::SaveImage(machine.screen, base, machine.diag,
                             {{map::MapAttributesName(base), map::MapAttributesText(settings.commandLine)}})) {
        machine.diag.Skip(base + ".ATT", "map attributes not written: the image was not saved");
      }
    } else {
      return;
    }
  }
}

}  // namespace sm::stormap
