// SPDX-License-Identifier: MIT
#include "stormap/line_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "common/run_settings.hpp"
#include "map/grid.hpp"
#include "platform/diagnostics.hpp"
#include "reports/year_files.hpp"
#include "stormap/command_line.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

/// Every file under dir, by its path relative to dir.
std::set<std::string> FilesUnder(const fs::path& dir) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), dir).generic_string());
  }
  return files;
}

/// An installation of three directories: an image with its attributes (station BNA, scale
/// 10) and the 1990 tornado file; no severe-report file.
class LineFiles : public ::testing::Test {
 protected:
  LineFiles() : m_inside(m_dir.Path()), m_diag("stormap", &m_told) {
    test::WriteFile(m_dir / "images/OLD.ATT", "040374 0000 040474 2359 BNA 10\r\nBNA\r\n 10 \r\n");
    test::WriteFile(m_dir / "data/TORN1990", "");
    fs::create_directories(m_dir / "grids");
    m_settings.dataDirectory = "data/";
    m_settings.gridDirectory = "grids/";
    m_settings.imageDirectory = "images/";
  }

  test::TempDir m_dir;
  test::ScopedWorkingDirectory m_inside;
  std::ostringstream m_told;
  platform::Diagnostics m_diag;
  common::RunSettings m_settings;
  reports::ReportFileState m_file;
};

// The line is read without a file: the files it names are taken up after it, all of them.
TEST_F(LineFiles, TheParsingTouchesNoFileAndTheRunTakesUpEveryFileTheLineNames) {
  const std::set<std::string> before = FilesUnder(m_dir.Path());
  ASSERT_EQ(ParseRunSettings("052090 1200 052190 1200 OKC 1 MAPLOAD=OLD GRID=G1 AL=050", m_settings, m_diag),
            ParseOutcome::Run);
  EXPECT_EQ(FilesUnder(m_dir.Path()), before);
  EXPECT_EQ(m_settings.stationText, "OKC");
  EXPECT_EQ(m_settings.scale, 1);

  PrepareRunFiles(m_settings, m_file, m_diag);
  EXPECT_EQ(m_settings.stationText, "BNA");
  EXPECT_EQ(m_settings.scale, 10);
  const std::string grid = test::ReadFile(m_dir / "grids/G1.GRD");
  EXPECT_FALSE(grid.empty());
  EXPECT_EQ(grid, std::string(grid.size(), '\0'));
  map::EndGrid("grids/G1");
  // Hail is wanted, but the severe-report file is missing: the tornado file is taken instead.
  EXPECT_EQ(m_file.reportFileKind, reports::ReportFileKind::Tornado);
  EXPECT_EQ(m_file.currentYear, 1990);
  EXPECT_EQ(m_file.fileName, "data/TORN1990");
  EXPECT_THAT(m_file.missedFiles, HasSubstr("SVR1990"));
  EXPECT_THAT(m_told.str(), IsEmpty());
}

TEST_F(LineFiles, AnUnreadableAttributeFileLeavesNoStationAndScaleZero) {
  ASSERT_EQ(ParseRunSettings("052090 1200 052190 1200 OKC 1 MAPLOAD=NONE", m_settings, m_diag), ParseOutcome::Run);
  EXPECT_THAT(m_told.str(), IsEmpty());
  PrepareRunFiles(m_settings, m_file, m_diag);
  EXPECT_EQ(m_settings.stationText, "");
  EXPECT_EQ(m_settings.scale, 0);
  EXPECT_THAT(m_told.str(), HasSubstr("NONE.ATT"));
}

// A refused name is told by the parsing; nothing is then read or made for it.
TEST_F(LineFiles, ARefusedNameTakesUpNoFile) {
  const std::set<std::string> before = FilesUnder(m_dir.Path());
  ASSERT_EQ(ParseRunSettings("052090 1200 052190 1200 OKC 1 MAPLOAD=../OLD GRID=../G1", m_settings, m_diag),
            ParseOutcome::Run);
  EXPECT_THAT(m_told.str(), HasSubstr("MAPLOAD=../OLD: "));
  EXPECT_THAT(m_told.str(), HasSubstr("GRID=../G1: "));
  const std::string refusals = m_told.str();
  PrepareRunFiles(m_settings, m_file, m_diag);
  EXPECT_EQ(m_told.str(), refusals);
  EXPECT_EQ(m_settings.stationText, "OKC");
  EXPECT_EQ(FilesUnder(m_dir.Path()), before);
}

TEST_F(LineFiles, NoYearFileToBeFoundIsNone) {
  ASSERT_EQ(ParseRunSettings("052091 1200 052191 1200 OKC 1", m_settings, m_diag), ParseOutcome::Run);
  PrepareRunFiles(m_settings, m_file, m_diag);
  EXPECT_EQ(m_file.reportFileKind, reports::ReportFileKind::None);
  EXPECT_EQ(m_file.fileName, "///1991");
  EXPECT_THAT(m_file.missedFiles, HasSubstr("TORN1991"));
}

}  // namespace
}  // namespace sm::stormap
