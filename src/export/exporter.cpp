// SPDX-License-Identifier: MIT
// Loading the export library, and the texts the export says about the run.
#include "export/exporter.hpp"

#include "platform/plugins.hpp"

namespace sm::exports {

namespace {

/// A word as a shell would take it back: words with blanks or quotes in single quotes.
std::string Quoted(std::string_view word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:,+@%") ==
                           std::string_view::npos) {
    return std::string(word);
  }
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::string ProgramVersionText() { return std::string("stormap ") + SM_PROGRAM_VERSION; }

std::string QuotedArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) text += ' ';
    text += Quoted(argv[i] != nullptr ? argv[i] : "");
  }
  return text;
}

std::unique_ptr<scene::Listener> LoadExporter(const ExportRequest& request, platform::Diagnostics& diag,
                                              std::ostream& summary, std::string& error) {
  void* function = platform::PlatformLibraryFunction(kExportLibrary, kMakeExporterSymbol, error);
  if (function == nullptr) return nullptr;
  const auto make = reinterpret_cast<MakeExporterFunction>(function);
  return std::unique_ptr<scene::Listener>(make(request, diag, summary));
}

}  // namespace sm::exports
