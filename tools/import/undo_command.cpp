// SPDX-License-Identifier: MIT
// The undo subcommand: the data directory put back as it was before the last import.
#include <filesystem>
#include <ostream>
#include <string>

#include "import/commands.hpp"
#include "import/import_common.hpp"
#include "platform/file_set.hpp"
#include "platform/kept_files.hpp"
#include "platform/places.hpp"

namespace sm::importer {

namespace {

// The bytes a generation kept of a file; they are any file's, of any size the disk holds.
constexpr std::size_t kLargestKeptFile = std::size_t{1} << 30;

// The names, the first few of them, for a message.
std::string SomeNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 4; ++i) text += (i == 0 ? "" : ", ") + names[i];
  return text + (names.size() > 4 ? ", ..." : "");
}

}  // namespace

int RunUndo(const UndoCommand& command, std::ostream& out, std::ostream& err) {
  try {
    const std::filesystem::path dir = platform::ResolvePath(command.dataDir.empty() ? "." : command.dataDir);
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) throw ImportError(command.dataDir + ": no such data directory");
    LockDataDirectory(command.dataDir, err);
    // A run that a kill stopped is completed first: its generation is then the current one.
    platform::CompleteLeftJournals(dir);
    const auto kept = platform::CurrentGeneration(dir);
    if (!kept || (kept->files.empty() && kept->absent.empty())) {
      throw ImportError(command.dataDir + ": there is no import to undo (none has changed this data directory since it "
                                          "keeps what an import replaces)");
    }
    if (!kept->unkept.empty()) {
      throw ImportError(command.dataDir + ": cannot undo \"" + kept->about + "\": what " + SomeNames(kept->unkept) +
                        " held before it could not be kept; nothing was changed");
    }
    // The files as they are now become the next generation, so that undoing again redoes.
    std::string error;
    const std::string next = platform::StartGeneration(dir, "undo of: " + kept->about, error);
    if (next.empty()) throw ImportError(command.dataDir + ": cannot keep what the undo replaces: " + error + "; nothing was changed");
    // Every file in one set: after a kill, all of them as they were or all put back.
    platform::FileSetReplacement set(platform::WholeDirectoryJournal(dir));
    set.KeepPreviousIn(next);
    const auto later = platform::FileSetReplacement::Durable::Later;
    for (const std::string& name : kept->files) {
      const std::string bytes = ReadWholeFile(platform::KeptFilePath(dir, kept->name, name).string(), kLargestKeptFile);
      if (!set.Add((dir / name).string(), bytes, error, later, platform::NameLookup::Exact)) {
        throw ImportError(JoinPath(command.dataDir, name) + ": cannot write: " + error + "; nothing was changed");
      }
    }
    for (const std::string& name : kept->absent) {
      if (!set.AddRemoval((dir / name).string(), error, platform::NameLookup::Exact)) {
        throw ImportError(JoinPath(command.dataDir, name) + ": cannot remove: " + error + "; nothing was changed");
      }
    }
    if (!set.Commit(error)) throw ImportError(command.dataDir + ": cannot put the files back: " + error);
    platform::RemoveOldGenerations(dir);
    out << command.dataDir << ": put back as before \"" << PrintableText(kept->about) << "\": "
        << Counted(static_cast<long>(kept->files.size()), "file as it was", "files as they were")
        << (kept->files.empty() ? "" : " (" + SomeNames(kept->files) + ")") << ", "
        << Counted(static_cast<long>(kept->absent.size()), "file that was not there removed", "files that were not there removed")
        << (kept->absent.empty() ? "" : " (" + SomeNames(kept->absent) + ")") << "; undo again to redo it\n";
    return 0;
  } catch (const std::exception& e) {
    err << "stormap-import: " << FailureText(e) << '\n';
    return 1;
  }
}

}  // namespace sm::importer
