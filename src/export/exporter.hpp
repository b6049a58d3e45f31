// SPDX-License-Identifier: MIT
// The export of a run for GIS (--export FILE): every report the run plotted or counted, its
// watch boxes, outlook areas and count grid, with the verification of the watches and the
// outlook by the reports, in the format the name asks for.
//
// The writing is done by GDAL/OGR in a library of its own (stormap-export), loaded only by a
// run that exports: a run without --export never loads GDAL and the many libraries it needs.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/task_runner.hpp"
#include "scene/scene.hpp"

namespace sm::platform {
class Diagnostics;
}

namespace sm::exports {

/// What to export and what to say about the run in it.
struct ExportRequest {
  std::string path;         ///< the export name; its extension chooses the format (CheckExportTarget)
  std::string commandLine;  ///< the program's arguments as typed, for the metadata
  platform::TaskRunner runner;  ///< the run's threads, which write the files beside the run
  /// The hazard of the probabilistic outlook the run tells (--probabilities): the export then
  /// has the layer outlook_probabilities; empty for none.
  std::string probabilities;
};

/// The program and version written into every export ("stormap 1.0").
[[nodiscard]] std::string ProgramVersionText();

/// The program's arguments as a shell would take them back (words with blanks or quotes in
/// single quotes), for the export's metadata.
[[nodiscard]] std::string QuotedArguments(int argc, const char* const* argv);

/// The listener that writes the export of the run it hears (see ExportListener in
/// export/gis/gis_export.hpp), from the export library. Null with error set when the library
/// cannot be loaded.
[[nodiscard]] std::unique_ptr<scene::Listener> LoadExporter(const ExportRequest& request, platform::Diagnostics& diag,
                                                            std::ostream& summary, std::string& error);

/// The export library and the function it gives: it makes a listener with new.
inline constexpr const char* kExportLibrary = "stormap-export";
inline constexpr const char* kMakeExporterSymbol = "sm_export_make_listener";
using MakeExporterFunction = scene::Listener* (*)(const ExportRequest& request, platform::Diagnostics& diag,
                                                  std::ostream& summary);

}  // namespace sm::exports
