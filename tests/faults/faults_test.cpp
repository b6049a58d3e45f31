// SPDX-License-Identifier: MIT
// Whole runs of stormap under faults: places it may not write, missing and damaged data files,
// a disk that fills up, a kill while an image is saved. The run goes on, standard error says
// what failed, and no file that was complete before is left damaged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "faults/fault_fixtures.hpp"
#include "faults/fault_run.hpp"
#include "platform/files.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
using test::IsCompletePlaneFile;
using test::kGridFileBytes;
using test::kPlaneFileBytes;
using test::PartFiles;
using test::PlaneFile;
using test::ReportRecord;
using test::WatchLine;

class StormapFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFaultInstallation(m_dir.Path());
  }

  // Reports of the period near the map centre, counted into the grid or drawn.
  void WriteReports() {
    test::WriteFile(m_dir / "data" / "SVR1990", ReportRecord("0520", "1530", '1', "3530", "09730") +
                                                     ReportRecord("0520", "1600", '6', "3540", "09750") +
                                                     ReportRecord("0520", "1700", '7', "3600", "09700"));
  }

  // An earlier saved image OLD: four plane files and the attribute file.
  void WriteOldImage() {
    for (int plane = 0; plane < 4; ++plane) {
      test::WriteFile(m_dir / "images" / ("OLD.BP" + std::to_string(plane)),
                      PlaneFile(static_cast<unsigned char>(0x11 * (plane + 1))));
    }
    test::WriteFile(m_dir / "images" / "OLD.ATT", "OLD COMMAND LINE\r\nABC\r\n 2 \r\n");
  }
  void ExpectOldImage() {
    for (int plane = 0; plane < 4; ++plane) {
      SCOPED_TRACE("plane " + std::to_string(plane));
      // Compared as a whole: a failure would print 38 kB of bytes otherwise.
      EXPECT_TRUE(test::ReadFile(m_dir / "images" / ("OLD.BP" + std::to_string(plane))) ==
                  PlaneFile(static_cast<unsigned char>(0x11 * (plane + 1))));
    }
  }

  static std::string OldGrid() {
    std::string grid;
    for (std::size_t i = 0; i < kGridFileBytes; ++i) grid += static_cast<char>(i * 7 % 251);
    return grid;
  }

  test::RunResult Run(std::vector<std::string> args, const test::Fault& fault = {}) {
    args.insert(args.begin(), {"--no-window", "--png", (m_out / "map.png").string()});
    return test::RunUnderFault(SM_STORMAP_EXE, args, m_dir.Path(), m_out.Path(), fault);
  }

  test::TempDir m_dir;  // the installation
  test::TempDir m_out;  // standard output and error, the picture, the print-out
};

constexpr const char* kPeriod = "052090 1200 052190 1200 OKC 1";

TEST_F(StormapFaults, ImageThatCannotBeReplacedStaysAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> protectedNames;  // below images/
    const char* named;                        // the plane file the message names
  };
  const Case kCases[] = {
      {"image directory", {""}, "OLD.BP0"},
      {"image files", {"OLD.BP0", "OLD.BP1", "OLD.BP2", "OLD.BP3", "OLD.ATT"}, "OLD.BP0"},
      // The other three planes could be replaced: the image must not become a mixture.
      {"one plane file", {"OLD.BP2"}, "OLD.BP2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteOldImage();
    std::vector<std::unique_ptr<test::WriteProtection>> guards;
    for (const std::string& name : c.protectedNames) {
      guards.push_back(std::make_unique<test::WriteProtection>(m_dir / "images" / name));
      if (!guards.back()->Active()) GTEST_SKIP() << "cannot write-protect a file here (root without chattr)";
    }
    const auto result = Run({std::string(kPeriod) + " MAPSAVE=OLD"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.named));
    EXPECT_THAT(result.err, HasSubstr("not saved"));
    EXPECT_THAT(result.err, HasSubstr("OLD.ATT"));
    ExpectOldImage();
    EXPECT_EQ(test::ReadFile(m_dir / "images" / "OLD.ATT"), "OLD COMMAND LINE\r\nABC\r\n 2 \r\n");
    // The run went on to its end: the picture was still written.
    EXPECT_TRUE(fs::exists(m_out / "map.png")) << result.err;
    fs::remove(m_out / "map.png");
  }
}

TEST_F(StormapFaults, GridThatCannotBeReplacedStaysAsItWas) {
  WriteReports();
  for (const char* protectedName : {"", "G.GRD"}) {
    SCOPED_TRACE(*protectedName == '\0' ? "grid directory" : "grid file");
    test::WriteFile(m_dir / "grids" / "G.GRD", OldGrid());
    test::WriteFile(m_dir / "grids" / "G.ATT", "OLD COMMAND LINE\r\nABC\r\n 2 \r\n");
    test::WriteProtection guard(m_dir / "grids" / protectedName);
    if (!guard.Active()) GTEST_SKIP() << "cannot write-protect a file here (root without chattr)";
    const auto result = Run({std::string(kPeriod) + " GRID=G"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("G.GRD"));
    // The reports of this run are not added to the counts of the earlier one.
    EXPECT_THAT(result.err, HasSubstr("earlier counts in it are kept"));
    EXPECT_TRUE(test::ReadFile(m_dir / "grids" / "G.GRD") == OldGrid());
    // Neither drawn as if they were this run's counts nor labelled with this run's line.
    EXPECT_THAT(result.err, HasSubstr("grid counts not drawn"));
    EXPECT_EQ(test::ReadFile(m_dir / "grids" / "G.ATT"), "OLD COMMAND LINE\r\nABC\r\n 2 \r\n");
    EXPECT_TRUE(fs::exists(m_out / "map.png")) << result.err;
    fs::remove(m_out / "map.png");
  }
}

// An installation that cannot be written keeps its files; what the run writes goes to the
// state directory, and standard error says so.
TEST_F(StormapFaults, InstallationThatCannotBeWrittenKeepsItsCurrentFiles) {
  test::WriteFile(m_dir / "CUROTLK.TXT", "earlier outlook\r\n");
  test::WriteFile(m_dir / "curwatch.txt", "earlier watch\r\n");
  fs::remove_all(test::StateDirectory());
  test::WriteProtection guard(m_dir.Path());
  if (!guard.Active()) GTEST_SKIP() << "cannot write-protect a directory here (root without chattr)";
  const auto result = Run({kPeriod});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr(" cannot be written: what this run writes goes to " + test::StateDirectory().string()));
  EXPECT_EQ(test::ReadFile(m_dir / "CUROTLK.TXT"), "earlier outlook\r\n");
  EXPECT_EQ(test::ReadFile(m_dir / "curwatch.txt"), "earlier watch\r\n");
  EXPECT_TRUE(fs::exists(test::StateDirectory() / "CUROTLK.TXT")) << result.err;
  EXPECT_TRUE(fs::exists(test::StateDirectory() / "curwatch.txt")) << result.err;
  EXPECT_TRUE(fs::exists(m_out / "map.png")) << result.err;
}

TEST_F(StormapFaults, MissingDataDirectoryReadsNoReportsAndGoesOn) {
  test::WriteFile(m_dir / "stormap.cfg", "nodata/\ngrids/\nimages/\n");
  const auto result = Run({std::string(kPeriod) + " WT WS OTLK=0700 X"});
  // The map is drawn all the same; the exit status tells a caller that the installation is at fault.
  EXPECT_EQ(result.exitCode, 4) << result.err;
  EXPECT_THAT(result.err, HasSubstr("SVR1990"));
  EXPECT_THAT(result.err, HasSubstr("WW1990"));
  EXPECT_THAT(result.err, HasSubstr("ACS1990"));
  // Both passes still leave their (empty) current files, and the map is drawn.
  EXPECT_TRUE(fs::exists(m_dir / "CURWATCH.TXT"));
  EXPECT_TRUE(fs::exists(m_dir / "CUROTLK.TXT"));
  EXPECT_TRUE(fs::exists(m_out / "map.png")) << result.err;
}

TEST_F(StormapFaults, YearFileThatIsADirectoryFallsBackToTheTornadoFile) {
  fs::create_directories(m_dir / "data" / "SVR1990");
  const std::string tornado = ReportRecord("0520", "1530", '1', "3530", "09730");
  test::WriteFile(m_dir / "data" / "TORN1990", tornado);
  const auto result = Run({"--printer", (m_out / "print.txt").string(), std::string(kPeriod) + " SAM"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("SVR1990"));
  EXPECT_THAT(result.err, HasSubstr("is a directory"));
  EXPECT_THAT(test::ReadFile(m_out / "print.txt"), HasSubstr(tornado.substr(0, 79)));
}

TEST_F(StormapFaults, YearFileEndingMidRecordReadsTheWholeRecordsOnly) {
  const std::string first = ReportRecord("0520", "1530", '1', "3530", "09730");
  const std::string second = ReportRecord("0520", "1600", '6', "3540", "09750");
  const std::string third = ReportRecord("0520", "1700", '7', "3600", "09700");
  test::WriteFile(m_dir / "data" / "SVR1990", first + second + third.substr(0, 50));
  const auto result = Run({"--printer", (m_out / "print.txt").string(), std::string(kPeriod) + " SAM"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("SVR1990"));
  EXPECT_THAT(result.err, HasSubstr("fragment of 50 bytes"));
  const std::string printed = test::ReadFile(m_out / "print.txt");
  EXPECT_THAT(printed, HasSubstr(first.substr(0, 79)));
  EXPECT_THAT(printed, HasSubstr(second.substr(0, 79)));
  EXPECT_THAT(printed, Not(HasSubstr(third.substr(0, 20))));
}

TEST_F(StormapFaults, MemoryRunningOutAnywhereEndsTheRunWithItsMessage) {
  // A year file long enough to be read on the workers, and limits from where the program
  // barely starts to where it runs through: out of memory in the drawing, in the threads'
  // stacks, in the reading or in the picture's writing, the run ends with the message.
  std::string year;
  for (int i = 0; i < 60000; ++i) year += ReportRecord("0520", "1530", '1', "3530", "09730");
  test::WriteFile(m_dir / "data" / "SVR1990", year);
  ::setenv("STORMAP_THREADS", "4", 1);
  for (const long megabytes : {8L, 9L, 10L, 12L, 16L, 24L, 32L, 48L, 256L}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    test::Fault fault;
    fault.memoryLimitBytes = megabytes << 20;
    fault.timeoutSeconds = 60;
    const auto result = Run({kPeriod}, fault);
    if (result.exitCode == 127 && result.err.find("shared libraries") != std::string::npos) continue;
    if (megabytes == 256) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    if (result.exitCode != 0) {
      EXPECT_EQ(result.exitCode, 1) << result.err;
      EXPECT_THAT(result.err, testing::EndsWith("stormap: out of memory: the run ends; every file it had not finished "
                                                "writing is as it was\n"));
    }
  }
  ::unsetenv("STORMAP_THREADS");
}

TEST_F(StormapFaults, ASmallStackDrawsTheSameMap) {
  // The address sanitizer's own use of the stack is no measure of the program's.
  if (test::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs a larger stack";
  WriteReports();
  const auto roomy = Run({kPeriod});
  ASSERT_EQ(roomy.exitCode, 0) << roomy.err;
  const std::string map = test::ReadFile(m_out / "map.png");
  for (const char* kilobytes : {"64", "256"}) {
    SCOPED_TRACE(std::string(kilobytes) + " KiB of stack");
    fs::remove(m_out / "map.png");
    const auto result = test::RunUnderFault(
        "/bin/sh", {"-c", std::string("ulimit -s ") + kilobytes + " && exec \"$0\" \"$@\"", SM_STORMAP_EXE,
                    "--no-window", "--png", (m_out / "map.png").string(), kPeriod},
        m_dir.Path(), m_out.Path(), {});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, roomy.err);
    EXPECT_TRUE(test::ReadFile(m_out / "map.png") == map);
  }
}

TEST_F(StormapFaults, DiskFullWhileSavingAnImageKeepsTheOldImage) {
  WriteOldImage();
  // Room for the small files, not for a 38407-byte plane file.
  const auto result = Run({std::string(kPeriod) + " MAPSAVE=OLD"}, {.fileSizeLimit = 20000});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("OLD.BP0"));
  EXPECT_THAT(result.err, HasSubstr("not saved"));
  ExpectOldImage();
  // The attributes still describe the old image.
  EXPECT_THAT(result.err, HasSubstr("map attributes not written"));
  EXPECT_EQ(test::ReadFile(m_dir / "images" / "OLD.ATT"), "OLD COMMAND LINE\r\nABC\r\n 2 \r\n");
  EXPECT_THAT(PartFiles(m_dir / "images"), ::testing::IsEmpty());
}

TEST_F(StormapFaults, DiskFullWhileCreatingAGridKeepsTheOldGrid) {
  WriteReports();
  test::WriteFile(m_dir / "grids" / "G.GRD", OldGrid());
  test::WriteFile(m_dir / "grids" / "G.ATT", "OLD COMMAND LINE\r\nABC\r\n 2 \r\n");
  const auto result = Run({std::string(kPeriod) + " GRID=G"}, {.fileSizeLimit = 4000});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("G.GRD"));
  EXPECT_THAT(result.err, HasSubstr("earlier counts in it are kept"));
  EXPECT_TRUE(test::ReadFile(m_dir / "grids" / "G.GRD") == OldGrid());
  EXPECT_THAT(result.err, HasSubstr("map attributes not written: the grid was not made"));
  EXPECT_EQ(test::ReadFile(m_dir / "grids" / "G.ATT"), "OLD COMMAND LINE\r\nABC\r\n 2 \r\n");
  EXPECT_THAT(PartFiles(m_dir / "grids"), ::testing::IsEmpty());
}

TEST_F(StormapFaults, DiskFullWhileWritingTheCurrentWatchFileKeepsTheOldOne) {
  std::string watches;
  for (int i = 0; i < 150; ++i) watches += WatchLine(i) + "\r\n";
  test::WriteFile(m_dir / "data" / "WW1990", watches);
  test::WriteFile(m_dir / "CURWATCH.TXT", "earlier watch\r\n");
  // The watch file itself is only read; the current file would be about 10 kB.
  const auto result = Run({std::string(kPeriod) + " WT WS X"}, {.fileSizeLimit = 4096});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // (The screen's picture, smaller than the limit, is written.)
  EXPECT_THAT(result.err, HasSubstr("CURWATCH.TXT: cannot create"));
  EXPECT_EQ(test::ReadFile(m_dir / "CURWATCH.TXT"), "earlier watch\r\n");
  EXPECT_THAT(PartFiles(m_dir.Path()), ::testing::IsEmpty());
}

TEST_F(StormapFaults, KilledWhileSavingAnImageLeavesEveryFileWhole) {
  WriteOldImage();
  WriteReports();
  const std::vector<std::string> args = {std::string(kPeriod) + " MAPSAVE=OLD"};
  // How long a whole run takes here; the kills are spread over that time.
  const auto start = std::chrono::steady_clock::now();
  const auto whole = Run(args);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  WriteOldImage();

  std::mt19937 random(20260520);
  std::uniform_real_distribution<double> moment(0.0, seconds);
  constexpr int kRuns = 40;
  for (int run = 0; run < kRuns; ++run) {
    const double killAt = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(killAt) + " s of " + std::to_string(seconds));
    (void)Run(args, {.killAfterSeconds = killAt});
    for (int plane = 0; plane < 4; ++plane) {
      const fs::path file = m_dir / "images" / ("OLD.BP" + std::to_string(plane));
      EXPECT_TRUE(IsCompletePlaneFile(test::ReadFile(file))) << file;
    }
    const std::string attributes = test::ReadFile(m_dir / "images" / "OLD.ATT");
    EXPECT_TRUE(attributes == "OLD COMMAND LINE\r\nABC\r\n 2 \r\n" ||
                attributes == std::string(kPeriod) + " MAPSAVE=OLD\r\nOKC\r\n 1 \r\n")
        << attributes;
    for (const char* current : {"CUROTLK.TXT", "curwatch.txt"}) {
      if (fs::exists(m_dir / current)) {
        EXPECT_EQ(fs::file_size(m_dir / current), 0u) << current;
      }
    }
  }
  // Whatever the kills left beside the files does not stop the next run from saving, and
  // that run clears it away.
  const auto after = Run(args);
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_THAT(after.err, Not(HasSubstr("not saved")));
  EXPECT_TRUE(IsCompletePlaneFile(test::ReadFile(m_dir / "images" / "OLD.BP3")));
  EXPECT_THAT(PartFiles(m_dir / "images"), ::testing::IsEmpty());
  EXPECT_THAT(PartFiles(m_dir.Path()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace sm::stormap

namespace sm::mapshow {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The viewer ends on a damaged input with one line naming the file, never with a crash.
TEST(ViewerFaults, DamagedInputsEndWithAMessageNamingTheFile) {
  test::TempDir dir;
  test::TempDir out;
  test::WriteFile(dir / "stormap.cfg", "data/\ngrids/\nimages/\n");
  fs::create_directories(dir / "images");
  std::string plane = {'\xFD', '\x00', '\xA0', '\x00', '\x00', '\x00', '\x96'};
  plane.append(38400, '\x0F');
  for (const char* name : {"GOOD", "SHORT", "EMPTY"}) {
    for (int p = 0; p < 4; ++p) test::WriteFile(dir / "images" / (std::string(name) + ".BP" + std::to_string(p)), plane);
  }
  test::WriteFile(dir / "images" / "SHORT.BP2", plane.substr(0, 20000));
  test::WriteFile(dir / "images" / "EMPTY.BP1", "");
  fs::create_directories(dir / "FOLDER.ITI");
  test::WriteFile(dir / "SHORT.ITI", "GOOD\nSHORT\n");
  test::WriteFile(dir / "EMPTY.ITI", "EMPTY");
  test::WriteFile(dir / "BINARY.ITI", std::string("\0\xFF\"GOOD\r\r\n,,\x1A", 12) + "GOOD");
  struct Case {
    const char* keys;
    const char* commandLine;
    int exitCode;
    const char* message;
  };
  const Case kCases[] = {
      {"", "FOLDER", 1, "FOLDER.ITI: is a directory"},
      {"{UP}", "SHORT", 1, "SHORT.BP2: plane file holds fewer than the 38400 bytes"},
      {"", "EMPTY", 1, "EMPTY.BP1: not a plane file"},
      // The first name holds a NUL and an 0xFF byte: refused where the list is read, and
      // shown escaped, not cut short.
      {"", "BINARY", 1, "BINARY.ITI: image name \\x00\xFF\"GOOD: the name holds a control character (the image directory images)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commandLine);
    const test::RunResult result = test::RunUnderFault(
        SM_MAPSHOW_EXE, {"--no-window", "--png", (out / "show.png").string(), "--keys", c.keys, c.commandLine},
        dir.Path(), out.Path(), {});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace sm::mapshow

namespace sm::platform {
namespace {

TEST(ReplacementFileFaults, AFinishedFileTakesEffectOnlyWhenCommitted) {
  test::TempDir dir;
  test::WriteFile(dir / "PLANE", "old");
  {
    ReplacementFile file;
    std::string error;
    ASSERT_TRUE(file.Open((dir / "PLANE").string(), error)) << error;
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Finish(error)) << error;
    // Dropped before its rename: the old file stays, the temporary goes.
  }
  EXPECT_EQ(test::ReadFile(dir / "PLANE"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);

  ReplacementFile file;
  std::string error;
  ASSERT_TRUE(file.Open((dir / "PLANE").string(), error)) << error;
  ASSERT_TRUE(file.Write("new"));
  ASSERT_TRUE(file.Finish(error)) << error;
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(test::ReadFile(dir / "PLANE"), "new");
  EXPECT_FALSE(file.Commit(error));  // once only
}

}  // namespace
}  // namespace sm::platform
