// SPDX-License-Identifier: MIT
// A file set's journal of any bytes, as a killed run may leave one (or anyone may write one):
// carrying it out renames, removes and keeps only files of its own directory, and the kept
// generation it names is one of that directory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.hpp"
#include "platform/file_set.hpp"
#include "platform/kept_files.hpp"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::string error;
  const sm::platform::FilePtr in = sm::platform::OpenForReading(path.string(), error);
  std::string bytes;
  if (!in) return "(none)";
  char block[256];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in.get())) > 0) bytes.append(block, got);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sm::fuzz::EnterWorkDirectory();
  std::error_code ec;
  fs::remove_all("set", ec);
  sm::fuzz::WriteInput("keep", "outside the set");
  // The set's directory: two files, a temporary, and a generation with its parts.
  for (const char* name : {"set/A", "set/B", "set/.A.part-1-0"}) sm::fuzz::WriteInput(name, name);
  for (const char* part : {"files", "absent", "unkept"}) fs::create_directories(fs::path("set/.undo.1") / part, ec);
  sm::fuzz::WriteInput("set/.A.set", sm::fuzz::InputText(data, size));
  (void)sm::platform::CompleteFileSet("set/.A.set");
  (void)sm::platform::CurrentGeneration("set");
  // Nothing outside the set's directory was touched or made.
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != "set" && name != "keep") __builtin_trap();
    ++entries;
  }
  if (entries != 2 || Read("keep") != "outside the set") __builtin_trap();
  return 0;
}
