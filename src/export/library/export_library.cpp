// SPDX-License-Identifier: MIT
// The one function the export library shows to the program that loads it.
#include <type_traits>

#include "export/exporter.hpp"
#include "export/gis/gis_export.hpp"

extern "C" __attribute__((visibility("default"))) sm::scene::Listener* sm_export_make_listener(
    const sm::exports::ExportRequest& request, sm::platform::Diagnostics& diag, std::ostream& summary) {
  return new sm::exports::ExportListener(request, diag, summary);
}
static_assert(std::is_same_v<decltype(&sm_export_make_listener), sm::exports::MakeExporterFunction>);
