// SPDX-License-Identifier: MIT
// Real processes at once and killed at random moments: two imports into one data directory,
// two runs counting into one grid or saving one image. Two at once leave what one after the
// other leaves, and after a kill every reader finds all of the old files or all of the new.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "faults/fault_fixtures.hpp"
#include "faults/fault_run.hpp"
#include "platform/diagnostics.hpp"
#include "platform/file_lock.hpp"
#include "platform/file_set.hpp"
#include "support/test_support.hpp"

namespace sm::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr const char* kPeriod = "052090 1200 052190 1200 OKC";
// How many times each race is run: enough that writers without locks lose it every time
// (two imports or two grid runs at once lose nearly every pair; two image saves about one in
// ten, whose window is the moment between the planes and the attributes).
constexpr int kPairs = 12;
constexpr int kImagePairs = 60;
constexpr int kKills = 60;

const std::string kHeader = "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid\n";

// A database file of rows of 1990 in Oklahoma: tornadoes (with a track) or hail.
std::string DatabaseCsv(int rows, bool hail, int firstNumber) {
  std::string csv = kHeader;
  for (int i = 0; i < rows; ++i) {
    const int number = firstNumber + i;
    const int day = 1 + i % 28;
    const std::string lat = std::to_string(34 + (i % 200) / 100.0);
    const std::string lon = std::to_string(-99 + (i % 300) / 100.0);
    csv += std::to_string(number) + ",1990,5," + std::to_string(day) + ",1990-05-" + (day < 10 ? "0" : "") +
           std::to_string(day) + ",15:" + std::to_string(10 + i % 50) + ":00,3,OK,40,1," + (hail ? "1.75" : "2") +
           ",0,0,0,0," + lat + "," + lon + "," + (hail ? "0,0,0,0" : lat + "," + lon + ",1,10") + "\n";
  }
  return csv;
}

// The files of one set in a directory, by name.
std::map<std::string, std::string> SetOf(const fs::path& dir, const std::vector<std::string>& names) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names) files[name] = fs::exists(dir / name) ? ReadFile(dir / name) : std::string("(none)");
  return files;
}

// Names which of the expected sets the files are, for a message; "a mixture" when none.
std::string WhichSet(const std::map<std::string, std::string>& files,
                     const std::vector<std::pair<std::string, std::map<std::string, std::string>>>& sets) {
  for (const auto& [name, set] : sets) {
    if (files == set) return name;
  }
  std::string mixture = "a mixture:";
  for (const auto& [file, bytes] : files) {
    for (const auto& [name, set] : sets) {
      if (set.at(file) == bytes) mixture += " " + file + " of " + name;
    }
  }
  return mixture;
}

class Concurrency : public ::testing::Test {
 protected:
  // An installation with its data directory, grid and image directories, and a year of
  // reports near the map centre.
  void MakeInstallation(const fs::path& dir) {
    WriteFaultInstallation(dir);
    std::string records;
    for (int i = 0; i < 400; ++i) {
      records += ReportRecord("0520", "1" + std::to_string(200 + i % 300).substr(0, 3), i % 2 == 0 ? '1' : '6',
                              std::to_string(3400 + i % 200), "0" + std::to_string(9600 + i % 300));
    }
    WriteFile(dir / "data" / "SVR1990", records);
  }

  // Many watches of 05/20/90 and an outlook area of that day and the next, for the current files.
  static void AddWatchesAndOutlook(const fs::path& dir) {
    std::string watches;
    for (int i = 0; i < 100000; ++i) watches += WatchLine(i) + "\r\n";
    WriteFile(dir / "data" / "WW1990", watches);
    WriteFile(dir / "data" / "ACS1990", " 6  AC 90 05 20      0700  remarks\r\n3500  097003600  097003600  09600\r\n"
                                        " 7  AC 90 05 21      0700  remarks\r\n3400  097003500  097003500  09600\r\n"
                                        " 6  AC 90 05 22      0700  remarks\r\n");
  }

  std::vector<std::string> StormapArgs(const std::string& commandLine, const std::string& tag) const {
    return {"--no-window", "--png", (m_out / (tag + ".png")).string(), "--", commandLine};
  }

  RunResult Stormap(const fs::path& dir, const std::string& commandLine) {
    return WaitProgram(StartProgram(SM_STORMAP_EXE, StormapArgs(commandLine, "solo"), dir, m_out.Path(), "solo"));
  }

  RunResult Import(const fs::path& dir, const std::string& csv) {
    return WaitProgram(StartProgram(SM_IMPORT_EXE, {"reports", "--data", "data", csv}, dir, m_out.Path(), "solo"));
  }

  TempDir m_out;  // standard output and error, pictures
};

TEST_F(Concurrency, TwoAtOnceLeaveWhatOneAfterTheOtherLeaves) {
  struct Case {
    const char* what;
    std::string exe;
    std::vector<std::string> first;   // arguments of the one run, below the installation
    std::vector<std::string> second;  // and of the other
    std::string directory;            // where the shared files are
    std::vector<std::string> files;   // the files both write
    bool eitherOrder;                 // the result is that of either run last, not one result
    int pairs;
  };
  const std::string grid = std::string(kPeriod) + " 1 GRID=G";
  const Case kCases[] = {
      {"two imports into one data directory", SM_IMPORT_EXE, {"reports", "--data", "data", "torn.csv"},
       {"reports", "--data", "data", "hail.csv"}, "data", {"SVR1990", "TORN1990"}, false, kPairs},
      {"two runs counting into one grid", SM_STORMAP_EXE, StormapArgs(grid, "a"), StormapArgs(grid, "b"), "grids",
       {"G.GRD", "G.ATT"}, false, kPairs},
      {"two runs saving one image", SM_STORMAP_EXE, StormapArgs(std::string(kPeriod) + " 1 MAPSAVE=OLD", "a"),
       StormapArgs(std::string(kPeriod) + " 2 MAPSAVE=OLD", "b"), "images",
       {"OLD.BP0", "OLD.BP1", "OLD.BP2", "OLD.BP3", "OLD.ATT"}, true, kImagePairs},
      // The one run's outlook area of 05/21 and no watch, its watch pass done while the other
      // draws its many watches of 05/20 (after its outlook area of that day).
      {"two runs writing the current files", SM_STORMAP_EXE, StormapArgs("052190 1200 052290 1200 OKC 1 WT WS X OTLK=0700", "a"),
       StormapArgs(std::string(kPeriod) + " 1 WT WS X OTLK=0700", "b"), ".", {"CURWATCH.TXT", "CUROTLK.TXT"}, true,
       kPairs},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    auto fresh = [&](TempDir& dir) {
      MakeInstallation(dir.Path());
      WriteFile(dir / "torn.csv", DatabaseCsv(3000, false, 1));
      WriteFile(dir / "hail.csv", DatabaseCsv(3000, true, 1));
      // The imports start from an empty data directory.
      if (c.exe == SM_IMPORT_EXE) fs::remove(dir / "data" / "SVR1990");
      if (c.directory == ".") AddWatchesAndOutlook(dir.Path());
    };
    // One after the other, in both orders.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> serial;
    for (const bool firstFirst : {true, false}) {
      TempDir dir;
      fresh(dir);
      for (const auto* args : firstFirst ? std::vector{&c.first, &c.second} : std::vector{&c.second, &c.first}) {
        const RunResult r = WaitProgram(StartProgram(c.exe, *args, dir.Path(), m_out.Path(), "serial"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
      }
      serial.emplace_back(firstFirst ? "first, then second" : "second, then first", SetOf(dir / c.directory, c.files));
    }
    if (!c.eitherOrder) {
      ASSERT_EQ(serial[0].second, serial[1].second) << "the order of the two runs matters";
    }

    // Runs whose result is that of either run go on in one installation, each pair over what
    // the last left (as saves over an existing image do); the others start afresh each time.
    TempDir kept;
    fresh(kept);
    for (int pair = 0; pair < c.pairs; ++pair) {
      TempDir own;
      if (!c.eitherOrder) fresh(own);
      const TempDir& dir = c.eitherOrder ? kept : own;
      const StartedProgram one = StartProgram(c.exe, c.first, dir.Path(), m_out.Path(), "one");
      const StartedProgram two = StartProgram(c.exe, c.second, dir.Path(), m_out.Path(), "two");
      // Where the result is that of the last run, a third run (as the first) widens the race.
      const StartedProgram three =
          c.eitherOrder ? StartProgram(c.exe, c.first, dir.Path(), m_out.Path(), "three") : StartedProgram{};
      const RunResult r1 = WaitProgram(one);
      const RunResult r2 = WaitProgram(two);
      EXPECT_EQ(r1.exitCode, 0) << r1.err;
      EXPECT_EQ(r2.exitCode, 0) << r2.err;
      if (c.eitherOrder) {
        const RunResult r3 = WaitProgram(three);
        EXPECT_EQ(r3.exitCode, 0) << r3.err;
      }
      const std::string which = WhichSet(SetOf(dir / c.directory, c.files), serial);
      EXPECT_THAT(which, ::testing::Not(HasSubstr("mixture"))) << "pair " << pair << " left " << which;
    }
  }
}

// A writer that finds another at work waits for it, says so, and goes on when it is done.
TEST_F(Concurrency, ASecondWriterWaitsWithAMessage) {
  struct Case {
    const char* what;
    std::string exe;
    std::vector<std::string> args;
    const char* lockFile;  // below the installation
    const char* message;
  };
  const Case kCases[] = {
      {"an import", SM_IMPORT_EXE, {"reports", "--data", "data", "torn.csv"}, "data/.import.lock",
       "data: in use by another run; waiting for it to finish"},
      {"a run counting into a grid", SM_STORMAP_EXE, StormapArgs(std::string(kPeriod) + " 1 GRID=G", "a"), "grids/.G.GRD.lock",
       "G.GRD: in use by another run; waiting for it to finish"},
      {"a run saving an image", SM_STORMAP_EXE, StormapArgs(std::string(kPeriod) + " 1 MAPSAVE=OLD", "a"),
       "images/.OLD.lock", "OLD: in use by another run; waiting for it to finish"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeInstallation(dir.Path());
    WriteFile(dir / "torn.csv", DatabaseCsv(10, false, 1));
    // The other writer is this test process, holding the lock.
    const fs::path lock = dir / c.lockFile;
    std::ostringstream unheard;
    platform::Diagnostics quiet("test", &unheard);
    std::string error;
    ASSERT_TRUE(platform::HoldLock(lock, platform::LockKind::Exclusive, quiet, "test", error)) << error;
    const StartedProgram started = StartProgram(c.exe, c.args, dir.Path(), m_out.Path(), "waiting");
    // It says so however long it takes to start, and it cannot end while the lock is held.
    EXPECT_TRUE(WaitForErrorText(started, c.message)) << ReadFile(started.errPath);
    EXPECT_TRUE(StillRunning(started)) << ReadFile(started.errPath);
    platform::ReleaseLock(lock);
    const RunResult result = WaitProgram(started);
    EXPECT_EQ(result.exitCode, 0) << result.err;
  }
}

TEST_F(Concurrency, AKillAtAnyMomentLeavesTheOldSetOrTheNew) {
  struct Case {
    const char* what;
    std::string exe;
    std::vector<std::string> before;  // makes the old set
    std::vector<std::string> killed;  // replaces it, and is killed
    std::vector<std::string> reader;  // a reader of the set after the kill
    std::string directory;
    std::vector<std::string> files;
  };
  const Case kCases[] = {
      {"an import over earlier yearly files", SM_IMPORT_EXE, {"reports", "--data", "data", "torn.csv"},
       {"reports", "--data", "data", "more_torn.csv"}, {"--no-window", "--png", (m_out / "r.png").string(), "--",
                                                   std::string(kPeriod) + " 1"},
       "data", {"SVR1990", "TORN1990"}},
      {"a run saving over an earlier image", SM_STORMAP_EXE, StormapArgs(std::string(kPeriod) + " 2 MAPSAVE=OLD", "a"),
       StormapArgs(std::string(kPeriod) + " 1 MAPSAVE=OLD", "b"),
       {"--no-window", "--png", (m_out / "r.png").string(), "--keys", "x", "--", "SGL=OLD"}, "images",
       {"OLD.BP0", "OLD.BP1", "OLD.BP2", "OLD.BP3", "OLD.ATT"}},
  };
  std::mt19937 random(20260520);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string readerExe = c.exe == SM_IMPORT_EXE ? SM_STORMAP_EXE : SM_MAPSHOW_EXE;
    TempDir dir;
    MakeInstallation(dir.Path());
    fs::remove(dir / "data" / "SVR1990");
    WriteFile(dir / "torn.csv", DatabaseCsv(2000, false, 1));
    // More tornadoes of the same year: both yearly files change.
    WriteFile(dir / "more_torn.csv", DatabaseCsv(2000, false, 1) + DatabaseCsv(2000, false, 5001).substr(kHeader.size()));
    auto make = [&](const std::vector<std::string>& args) {
      const RunResult r = WaitProgram(StartProgram(c.exe, args, dir.Path(), m_out.Path(), "make"));
      ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    make(c.before);
    const auto oldSet = SetOf(dir / c.directory, c.files);
    const auto start = std::chrono::steady_clock::now();
    make(c.killed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto newSet = SetOf(dir / c.directory, c.files);
    ASSERT_NE(oldSet, newSet);
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>> sets = {{"old", oldSet}, {"new", newSet}};

    std::uniform_real_distribution<double> moment(0.0, seconds);
    for (int kill = 0; kill < kKills; ++kill) {
      // Back to the old set, with nothing of an earlier kill left beside it.
      for (const auto& [name, bytes] : oldSet) WriteFile(dir / c.directory / name, bytes);
      std::vector<fs::path> left;
      for (const auto& entry : fs::directory_iterator(dir / c.directory)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' && !name.ends_with(".lock")) left.push_back(entry.path());
      }
      for (const fs::path& path : left) fs::remove_all(path);  // the kept generation is a directory
      const double killAt = moment(random);
      SCOPED_TRACE("killed after " + std::to_string(killAt) + " s of " + std::to_string(seconds));
      (void)WaitProgram(StartProgram(c.exe, c.killed, dir.Path(), m_out.Path(), "killed"), killAt);
      const RunResult read = WaitProgram(StartProgram(readerExe, c.reader, dir.Path(), m_out.Path(), "reader"));
      EXPECT_EQ(read.exitCode, 0) << read.err;
      const std::string which = WhichSet(SetOf(dir / c.directory, c.files), sets);
      EXPECT_THAT(which, ::testing::Not(HasSubstr("mixture"))) << which;
    }
  }
}

// An undo killed at any moment leaves the import it undoes or its undo, never a mixture, and
// the generation it keeps agrees with the files: the next undo gives the other of the two.
TEST_F(Concurrency, AKilledUndoLeavesTheImportOrItsUndoAndTheNextUndoTheOther) {
  TempDir dir;
  MakeInstallation(dir.Path());
  fs::remove(dir / "data" / "SVR1990");
  WriteFile(dir / "torn.csv", DatabaseCsv(2000, false, 1));
  WriteFile(dir / "more_torn.csv", DatabaseCsv(2000, false, 1) + DatabaseCsv(2000, false, 5001).substr(kHeader.size()));
  const std::vector<std::string> files = {"SVR1990", "TORN1990"};
  const std::vector<std::string> undo = {"undo", "--data", "data"};
  auto run = [&](const std::vector<std::string>& args) {
    const RunResult r = WaitProgram(StartProgram(SM_IMPORT_EXE, args, dir.Path(), m_out.Path(), "run"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  };
  // A fresh directory: the first import, then the second, whose generation keeps the first.
  auto imported = [&] {
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data");
    run({"reports", "--data", "data", "torn.csv"});
    run({"reports", "--data", "data", "more_torn.csv"});
  };
  imported();
  const auto importSet = SetOf(dir / "data", files);
  const auto start = std::chrono::steady_clock::now();
  run(undo);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto undoneSet = SetOf(dir / "data", files);
  ASSERT_NE(importSet, undoneSet);
  const std::vector<std::pair<std::string, std::map<std::string, std::string>>> sets = {{"the import", importSet},
                                                                                        {"its undo", undoneSet}};
  std::uniform_real_distribution<double> moment(0.0, seconds);
  std::mt19937 random(20260521);
  for (int kill = 0; kill < kKills; ++kill) {
    imported();
    const double killAt = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(killAt) + " s of " + std::to_string(seconds));
    (void)WaitProgram(StartProgram(SM_IMPORT_EXE, undo, dir.Path(), m_out.Path(), "killed"), killAt);
    // A reader completes what the kill left.
    const RunResult read = Stormap(dir.Path(), std::string(kPeriod) + " 1");
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const std::string which = WhichSet(SetOf(dir / "data", files), sets);
    ASSERT_THAT(which, ::testing::Not(HasSubstr("mixture"))) << which;
    run(undo);
    EXPECT_EQ(WhichSet(SetOf(dir / "data", files), sets), which == "the import" ? "its undo" : "the import");
  }
}

// A run killed at any moment leaves the current files of one run: the old ones, or (once
// the next run has begun, which completes what the killed one left) the new ones.
TEST_F(Concurrency, AKilledRunLeavesTheCurrentFilesOfOneRun) {
  TempDir dir;
  MakeInstallation(dir.Path());
  AddWatchesAndOutlook(dir.Path());
  const std::vector<std::string> files = {"CURWATCH.TXT", "CUROTLK.TXT"};
  const std::vector<std::string> before = StormapArgs("052190 1200 052290 1200 OKC 1 WT WS X OTLK=0700", "a");
  const std::vector<std::string> killed = StormapArgs(std::string(kPeriod) + " 1 WT WS X OTLK=0700", "b");
  auto make = [&](const std::vector<std::string>& args) {
    const RunResult r = WaitProgram(StartProgram(SM_STORMAP_EXE, args, dir.Path(), m_out.Path(), "make"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  };
  make(before);
  const auto oldSet = SetOf(dir.Path(), files);
  const auto start = std::chrono::steady_clock::now();
  make(killed);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto newSet = SetOf(dir.Path(), files);
  ASSERT_NE(oldSet, newSet);
  const std::vector<std::pair<std::string, std::map<std::string, std::string>>> sets = {{"old", oldSet}, {"new", newSet}};
  const fs::path member = dir / "CURWATCH.TXT";
  std::mt19937 random(20261224);
  std::uniform_real_distribution<double> moment(0.0, seconds);
  for (int kill = 0; kill < kKills; ++kill) {
    for (const auto& [name, bytes] : oldSet) WriteFile(dir / name, bytes);
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.' && !name.ends_with(".lock")) fs::remove(entry.path());
    }
    const double killAt = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(killAt) + " s of " + std::to_string(seconds));
    (void)WaitProgram(StartProgram(SM_STORMAP_EXE, killed, dir.Path(), m_out.Path(), "killed"), killAt);
    // What the next run does first.
    std::ostringstream unheard;
    platform::Diagnostics quiet("", &unheard);
    platform::CompleteLeftFileSet(platform::JournalBeside(member), platform::LockFileBeside(member), quiet, "");
    const std::string which = WhichSet(SetOf(dir.Path(), files), sets);
    EXPECT_THAT(which, ::testing::Not(HasSubstr("mixture"))) << which;
  }
}

}  // namespace
}  // namespace sm::test
