// SPDX-License-Identifier: MIT
// The importer's CSV reader: a database file of one kind or a daily report file, fed in pieces
// of sizes taken from the input, as an archive member arrives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "import/import_common.hpp"
#include "import/report_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: the file's name (its kind, or a daily file's date); second: the piece size.
  static const char* const kNames[] = {"1990_torn.csv", "1990_hail.csv", "1990_wind.csv", "900520_rpts.csv"};
  const std::string name = kNames[data[0] % 4];
  const std::size_t piece = 1 + data[1] * 61u;
  const std::string_view text = sm::fuzz::InputText(data + 2, size - 2);
  sm::importer::Reporter reporter;
  sm::importer::ReportCsvOptions options;
  std::vector<std::string> records;
  try {
    sm::importer::ReportCsvSink sink(name, options, reporter);
    for (std::size_t at = 0; at < text.size(); at += piece) sink.Add(text.substr(at, piece));
    (void)sink.Finish(records);
  } catch (const sm::importer::ImportError&) {
    return 0;
  }
  for (const std::string& r : records) {
    if (r.size() != 80) __builtin_trap();  // every record is one whole line of the yearly file
  }
  return 0;
}
