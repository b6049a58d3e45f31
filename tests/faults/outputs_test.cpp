// SPDX-License-Identifier: MIT
// The outputs our options ask for (an export, a figure, the picture, the print-out) are whole
// or absent: killed at any rename, out of memory at any point, or written by two runs at once,
// a run leaves the earlier files or all of its own, and one that could not write an output
// ends with the status that says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "faults/fault_fixtures.hpp"
#include "faults/fault_run.hpp"
#include "platform/file_set.hpp"
#include "support/test_support.hpp"

namespace sm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr const char* kOldLine = "052090 1200 052190 1200 OKC 1 WT WS X";
constexpr const char* kNewLine = "052090 1200 052190 1200 OKC 1 AL=999 WL=999 WT X";

// The visible files of a directory by name (the hidden journal, locks and leftovers aside).
std::map<std::string, std::string> FilesOf(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.front() != '.' && entry.is_regular_file()) files[name] = ReadFile(entry.path());
  }
  return files;
}

std::string Names(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& [name, bytes] : files) names += name + " (" + std::to_string(bytes.size()) + ") ";
  return names;
}

// Which set each file is of, for a message: "x.dbf new, x.shp old, ...".
std::string SetsOf(const std::map<std::string, std::string>& files, const std::map<std::string, std::string>& oldSet,
                   const std::map<std::string, std::string>& newSet) {
  std::string text;
  for (const auto& [name, bytes] : files) {
    const auto of = [&](const std::map<std::string, std::string>& set) { return set.count(name) > 0 && set.at(name) == bytes; };
    text += name + (of(oldSet) ? " old" : of(newSet) ? " new" : " neither") + ", ";
  }
  return text;
}

// Empties dir and puts files in it.
void PutFiles(const fs::path& dir, const std::map<std::string, std::string>& files) {
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : files) WriteFile(dir / name, bytes);
}

// The environment that makes the program's renames go through the tests' own (LD_PRELOAD):
// those whose new name holds match count.
std::vector<std::string> RenameFault(const std::string& match, const std::vector<std::string>& settings) {
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + SM_RENAME_FAULT_LIBRARY, "SM_RENAME_MATCH=" + match};
  // The sanitizer's run-time need not come first: the preloaded rename has none of its own.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

class OutputFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFaultInstallation(m_dir.Path());
    std::string records;
    for (int i = 0; i < 200; ++i) {
      records += ReportRecord("0520", std::to_string(1300 + i % 60), i % 3 == 0 ? '1' : '6',
                              std::to_string(3400 + i % 200), "0" + std::to_string(9600 + i % 300));
    }
    WriteFile(m_dir / "data" / "SVR1990", records);
    WriteFile(m_dir / "data" / "WW1990", WatchLine(1) + "\r\n" + WatchLine(2) + "\r\n");
  }

  RunResult Stormap(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), {"--no-window", "--png", (m_out / "map.png").string()});
    return RunProgram(SM_STORMAP_EXE, args, m_dir.Path(), env);
  }

  TempDir m_dir;  // the installation
  TempDir m_out;  // the picture
};

TEST_F(OutputFaults, AnExportKilledAtAnyRenameLeavesTheOldSetOrAJournalOfTheNewOne) {
  // A shapefile set, and GeoJSON layers beside the reports' file.
  for (const char* name : {"x.shp", "x.geojson"}) {
    SCOPED_TRACE(name);
    TempDir exports;
    const std::string target = (exports / name).string();
    ASSERT_EQ(Stormap({"--export", target, "--", kNewLine}).exitCode, 0);
    const auto newSet = FilesOf(exports.Path());
    ASSERT_EQ(Stormap({"--export", target, "--", kOldLine}).exitCode, 0);
    const auto oldSet = FilesOf(exports.Path());
    ASSERT_NE(oldSet, newSet);
    ASSERT_GE(newSet.size(), 2U) << Names(newSet);

    const fs::path journal = platform::JournalBeside(exports / name);
    int kills = 0;
    for (int rename = 1;; ++rename) {
      SCOPED_TRACE("killed at its rename " + std::to_string(rename) + " in the export's directory");
      ASSERT_LT(rename, 100) << "the run is never done";
      PutFiles(exports.Path(), oldSet);
      const RunResult killed = Stormap({"--export", target, "--", kNewLine},
                                       RenameFault(exports.Path().string(), {"SM_KILL_AT_RENAME=" + std::to_string(rename)}));
      if (killed.exitCode == 0) break;  // it made fewer renames than that
      ++kills;
      ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << killed.err;
      if (!fs::exists(journal)) {
        // Killed before the set's journal was in place: the old set, as it was.
        EXPECT_TRUE(FilesOf(exports.Path()) == oldSet) << SetsOf(FilesOf(exports.Path()), oldSet, newSet);
      } else {
        // After: the journal, carried out as the next export of the name does, gives the new set whole.
        EXPECT_TRUE(platform::CompleteFileSet(journal));
        EXPECT_TRUE(FilesOf(exports.Path()) == newSet) << SetsOf(FilesOf(exports.Path()), oldSet, newSet);
      }
    }
    // Every file of the set was a moment to be killed at: its own rename.
    EXPECT_GE(kills, static_cast<int>(newSet.size()));

    // The next export of the name, over what a kill between the renames left, ends in its own
    // set and clears away what the killed one left beside it.
    PutFiles(exports.Path(), oldSet);
    const RunResult killed = Stormap({"--export", target, "--", kNewLine},
                                     RenameFault(exports.Path().string(), {"SM_KILL_AT_RENAME=3"}));
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(journal));
    const RunResult next = Stormap({"--export", target, "--", kOldLine});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(FilesOf(exports.Path()) == oldSet) << SetsOf(FilesOf(exports.Path()), oldSet, newSet);
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(exports.Path())) {
      const std::string file = entry.path().filename().string();
      if (file.front() == '.') hidden.push_back(file);
    }
    EXPECT_THAT(hidden, ::testing::ElementsAre(".x.lock"));
  }
}

TEST_F(OutputFaults, TwoExportsOfOneNameAtOnceLeaveOneWholeSet) {
  for (const char* name : {"x.shp", "x.geojson"}) {
    SCOPED_TRACE(name);
    TempDir exports;
    const std::string target = (exports / name).string();
    ASSERT_EQ(Stormap({"--export", target, "--", kOldLine}).exitCode, 0);
    const auto oldSet = FilesOf(exports.Path());
    ASSERT_EQ(Stormap({"--export", target, "--", kNewLine}).exitCode, 0);
    const auto newSet = FilesOf(exports.Path());
    ASSERT_NE(oldSet, newSet);
    // Every rename into the directory of one run waits a moment; the other, which reaches its
    // renames at about the same time, waits a while before its first and then makes all of
    // them in the middle of the first run's.
    const std::vector<std::string> slow = RenameFault(exports.Path().string(), {"SM_RENAME_PAUSE_MS=100"});
    const std::vector<std::string> fast = RenameFault(exports.Path().string(), {"SM_FIRST_RENAME_PAUSE_MS=350"});
    for (int pair = 0; pair < 3; ++pair) {
      SCOPED_TRACE("pair " + std::to_string(pair));
      std::vector<StartedProgram> runs;
      for (const char* line : {kOldLine, kNewLine}) {
        // The arguments exactly as above: the export's metadata names them.
        std::vector<std::string> args = (pair + runs.size()) % 2 == 0 ? slow : fast;
        args.insert(args.end(), {SM_STORMAP_EXE, "--no-window", "--png", (m_out / "map.png").string(), "--export", target,
                                 "--", line});
        runs.push_back(StartProgram("/usr/bin/env", args, m_dir.Path(), m_out.Path(), "run" + std::to_string(runs.size())));
      }
      for (const StartedProgram& run : runs) {
        const RunResult result = WaitProgram(run);
        EXPECT_EQ(result.exitCode, 0) << result.err;
      }
      const auto files = FilesOf(exports.Path());
      EXPECT_TRUE(files == oldSet || files == newSet) << "neither set whole: " << SetsOf(files, oldSet, newSet);
    }
  }
}

TEST_F(OutputFaults, AnOutputThatCannotBeWrittenEndsTheRunWithStatusOne) {
  TempDir places;
  fs::create_directories(places / "locked");
  WriteProtection guard(places / "locked");
  if (!guard.Active()) GTEST_SKIP() << "cannot write-protect a directory here (root without chattr)";
  const std::string locked = (places / "locked").string();
  const std::string open = places.Path().string();
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    const char* says;
  };
  const Case kCases[] = {
      {{"--export", open + "/x.gpkg", "--figure", open + "/f.svg", "--printer", open + "/p.txt"}, 0, "export written to"},
      {{"--export", locked + "/x.gpkg"}, 1, "x.gpkg: not exported: "},
      {{"--export", locked + "/x.shp"}, 1, "x.shp: not exported: "},
      {{"--figure", locked + "/f.svg"}, 1, "f.svg: figure not written: "},
      {{"--figure", locked + "/f.png"}, 1, "f.png: figure not written: "},
      {{"--printer", locked + "/p.txt"}, 1, "p.txt: printer cannot be written, nothing is printed: "},
      {{"--printer", locked + "/p.pdf"}, 1, "p.pdf: printer cannot be written, nothing is printed: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.options[1]);
    fs::remove(m_out / "map.png");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--keys", "P", "--", kOldLine});
    const RunResult result = Stormap(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.says));
    // The rest of the run went on to its end: the picture is there.
    EXPECT_THAT(result.err, HasSubstr("screen written to"));
    EXPECT_TRUE(fs::exists(m_out / "map.png"));
  }
  // The picture itself, and a failure that comes after the others' success.
  const RunResult picture = RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--png", locked + "/s.png", "--printer", open + "/q.pdf", "--keys", "P", "--", kOldLine},
      m_dir.Path());
  EXPECT_EQ(picture.exitCode, 1) << picture.err;
  EXPECT_THAT(picture.err, HasSubstr("s.png: screen picture not written: "));
  EXPECT_THAT(picture.err, HasSubstr("print-out written to"));
}

TEST_F(OutputFaults, MemoryRunningOutLeavesNoUnfinishedOutputUnderItsName) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address space limit holds under the address sanitizer";
  // A year long enough that its records are still being printed when memory runs out.
  std::string year;
  for (int i = 0; i < 60000; ++i) year += ReportRecord("0520", "1530", '1', "3530", "09730");
  WriteFile(m_dir / "data" / "SVR1990", year);
  // Threads take address space of their own (stacks, arenas): a few, as the run's own limits.
  ::setenv("STORMAP_THREADS", "4", 1);
  const std::vector<std::string> kOutputs = {"map.png", "p.txt", "p.txt-1.png", "p.pdf"};
  auto run = [&](const std::string& printer, long megabytes) {
    test::Fault fault;
    fault.memoryLimitBytes = megabytes < 0 ? -1 : megabytes << 20;
    fault.timeoutSeconds = 120;
    return RunUnderFault(SM_STORMAP_EXE,
                         {"--no-window", "--png", (m_out / "map.png").string(), "--printer", (m_out / printer).string(),
                          "--", "052090 1200 052190 1200 OKC 1 SAM PRINT"},
                         m_dir.Path(), m_out.Path(), fault);
  };
  // What a run that is not short of memory writes.
  std::map<std::string, std::string> whole;
  for (const char* printer : {"p.txt", "p.pdf"}) ASSERT_EQ(run(printer, -1).exitCode, 0);
  for (const std::string& name : kOutputs) whole[name] = ReadFile(m_out / name);
  // A PDF holds the moment it was made: one is whole when it ends as a PDF does.
  auto isWhole = [&](const std::string& name, const std::string& bytes) {
    return name == "p.pdf" ? bytes.starts_with("%PDF-") && bytes.ends_with("%%EOF\n") : bytes == whole[name];
  };
  const std::string kOutOfMemory =
      "stormap: out of memory: the run ends; every file it had not finished writing is as it was\n";
  int outOfMemory = 0, throughToTheEnd = 0;
  for (const char* printer : {"p.txt", "p.pdf"}) {
    for (const long megabytes : {12L, 16L, 20L, 24L, 30L, 40L, 48L, 64L, 256L}) {
      SCOPED_TRACE(std::string(printer) + " under " + std::to_string(megabytes) + " MB");
      // The outputs of an earlier run, which an unfinished one must leave as they are.
      for (const std::string& name : kOutputs) WriteFile(m_out / name, "earlier");
      const auto result = run(printer, megabytes);
      if (result.exitCode == 127 && result.err.find("shared libraries") != std::string::npos) continue;
      EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "status " << result.exitCode << ": " << result.err;
      if (result.err.ends_with(kOutOfMemory)) {
        // The run did not come to its end: nothing of it under a final name, nothing said written.
        ++outOfMemory;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err, Not(HasSubstr("written to")));
        for (const std::string& name : kOutputs) EXPECT_TRUE(ReadFile(m_out / name) == "earlier") << name;
      } else {
        // It came to its end: an output that memory was short for is said to be missing (the
        // status says so) and left as it was; every other is whole.
        ++throughToTheEnd;
        for (const std::string& name : kOutputs) {
          const std::string bytes = ReadFile(m_out / name);
          EXPECT_TRUE(bytes == "earlier" || isWhole(name, bytes)) << name << " is neither the earlier file nor whole";
        }
        if (result.exitCode == 0) {
          EXPECT_THAT(result.err, HasSubstr("print-out written to"));
        } else {
          EXPECT_THAT(result.err, ::testing::ContainsRegex("not (made|written)"));
        }
      }
      EXPECT_THAT(PartFiles(m_out.Path()), ::testing::IsEmpty());
    }
  }
  ::unsetenv("STORMAP_THREADS");
  EXPECT_GT(outOfMemory, 0);
  EXPECT_GT(throughToTheEnd, 0);
}

}  // namespace
}  // namespace sm::test
