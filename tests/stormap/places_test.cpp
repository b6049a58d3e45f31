// SPDX-License-Identifier: MIT
// Where stormap finds its installation and where what a run writes goes; our options' paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "reports/report_fixtures.hpp"
#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr const char* kLine = "052090 1200 052190 1200 OKC 1";

// A small installation centred on OKC: stations, projection and configuration.
void MakeInstallation(const fs::path& dir) {
  test::WriteOkcInstallation(dir);
  fs::create_directories(dir / "images");
  fs::create_directories(dir / "grids");
}

// Every file below dir with its size and modification time, to show that nothing changed.
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    files[fs::relative(entry.path(), dir).string()] =
        std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
  }
  return files;
}

// Takes write permission away from everything below dir (and dir) while it lives. The
// programs treat such an installation as read-only even when they run as root.
class ReadOnlyTree {
 public:
  explicit ReadOnlyTree(fs::path dir) : m_dir(std::move(dir)) { Set(fs::perm_options::remove); }
  ~ReadOnlyTree() { Set(fs::perm_options::add); }
  ReadOnlyTree(const ReadOnlyTree&) = delete;
  ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

 private:
  void Set(fs::perm_options how) {
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto perms = how == fs::perm_options::add ? fs::perms::owner_write : write;
    std::vector<fs::path> paths{m_dir};
    for (const auto& entry : fs::recursive_directory_iterator(m_dir)) paths.push_back(entry.path());
    for (const fs::path& path : paths) fs::permissions(path, perms, how);
  }
  fs::path m_dir;
};

// The installation is --dir, else STORMAP_DIR, else the working directory; what the run writes
// goes into that installation when it can be written.
TEST(StormapPlaces, FindsItsInstallation) {
  test::TempDir top;
  MakeInstallation(top / "first");
  MakeInstallation(top / "second");
  fs::create_directories(top / "elsewhere");
  struct Case {
    const char* what;
    const char* cwd;
    std::vector<std::string> options;
    std::vector<std::string> environment;
    const char* installation;  // where STORMAP.PNG and the current files appear
  };
  const std::string first = (top / "first").string(), second = (top / "second").string();
  const Case kCases[] = {
      {"the working directory", "first", {}, {}, "first"},
      {"--dir", "elsewhere", {"--dir", first}, {}, "first"},
      {"STORMAP_DIR", "elsewhere", {}, {"STORMAP_DIR=" + second}, "second"},
      {"STORMAP_DIR before the working directory", "first", {}, {"STORMAP_DIR=" + second}, "second"},
      {"--dir before STORMAP_DIR", "elsewhere", {"--dir", first}, {"STORMAP_DIR=" + second}, "first"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const char* dir : {"first", "second", "elsewhere"}) {
      for (const char* name : {"STORMAP.PNG", "CUROTLK.TXT", "curwatch.txt"}) fs::remove(top / dir / name);
    }
    std::vector<std::string> args = {"--no-window"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(kLine);
    const test::RunResult result = test::RunProgram(SM_STORMAP_EXE, args, top / c.cwd, c.environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("screen written to " + (top / c.installation / "STORMAP.PNG").string()));
    for (const char* name : {"STORMAP.PNG", "CUROTLK.TXT", "curwatch.txt"}) {
      EXPECT_TRUE(fs::exists(top / c.installation / name)) << name;
    }
    EXPECT_FALSE(fs::exists(top / "elsewhere" / "STORMAP.PNG"));
  }
  const test::RunResult missing =
      test::RunProgram(SM_STORMAP_EXE, {"--no-window", kLine}, top / "elsewhere", {"STORMAP_DIR=" + (top / "nothing").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_THAT(missing.err, HasSubstr("stormap: STORMAP_DIR=" + (top / "nothing").string() + ": No such file or directory"));
}

// A read-only installation works: nothing in it changes, and what the run writes (the picture,
// the current files, images, grids) goes to the state directory, where later runs and the
// viewer find the saved images again.
TEST(StormapPlaces, ReadOnlyInstallationWritesToTheStateDirectory) {
  test::TempDir top;
  const fs::path inst = top / "installation";
  MakeInstallation(inst);
  test::WriteFile(inst / "CUROTLK.TXT", "shipped\r\n");
  // Two reports of the period to count, and a grid of the same name in the installation.
  test::WriteFile(inst / "data" / "SVR1990",
                  reports::test::RecordText({}) + reports::test::RecordText(reports::test::Hail("175")));
  const std::string zeroGrid(4 * 2014, '\0');
  test::WriteFile(inst / "grids" / "G.GRD", zeroGrid);
  const fs::path state = top / "state";
  const std::vector<std::string> environment = {"STORMAP_DIR=" + inst.string(), "XDG_STATE_HOME=" + state.string()};
  fs::create_directories(top / "work");
  const auto before = Listing(inst);
  ReadOnlyTree readOnly(inst);

  const test::RunResult save = test::RunProgram(SM_STORMAP_EXE, {"--no-window", std::string(kLine) + " MAPSAVE=PIC GRID=G"},
                                                top / "work", environment);
  EXPECT_EQ(save.exitCode, 0) << save.err;
  const fs::path out = state / "stormap";
  EXPECT_THAT(save.err, HasSubstr("stormap: the installation " + inst.string() +
                                  " cannot be written: what this run writes goes to " + out.string() + "\n"));
  EXPECT_THAT(save.err, HasSubstr("screen written to " + (out / "STORMAP.PNG").string()));
  EXPECT_THAT(save.err, Not(HasSubstr("cannot create")));
  for (const char* name : {"STORMAP.PNG", "CUROTLK.TXT", "curwatch.txt", "IMAGES/PIC.BP0", "IMAGES/PIC.BP3", "IMAGES/PIC.ATT",
                           "GRIDS/G.GRD", "GRIDS/G.ATT"}) {
    EXPECT_TRUE(fs::exists(out / name)) << name;
  }
  EXPECT_EQ(test::ReadFile(out / "CUROTLK.TXT"), "");
  const std::string counted = test::ReadFile(out / "GRIDS" / "G.GRD");
  EXPECT_NE(counted.find_first_not_of('\0'), std::string::npos) << "no report counted into the grid";
  EXPECT_EQ(test::ReadFile(inst / "grids" / "G.GRD"), zeroGrid);
  EXPECT_EQ(Listing(inst), before);
  EXPECT_FALSE(fs::exists(top / "work" / "STORMAP.PNG"));

  // The image saved there is what a later run loads and what the viewer shows.
  const test::RunResult load = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--png", (top / "loaded.png").string(), std::string(kLine) + " MAPLOAD=PIC"},
      top / "work", environment);
  EXPECT_EQ(load.exitCode, 0) << load.err;
  EXPECT_THAT(load.err, Not(HasSubstr("PIC.BP")));
  const test::RunResult show = test::RunProgram(SM_MAPSHOW_EXE, {"--no-window", "--png", (top / "shown.png").string(), "SGL=PIC"},
                                                top / "work", environment);
  EXPECT_EQ(show.exitCode, 0) << show.err;
  EXPECT_EQ(Listing(inst), before);
}

// --output sends what the run writes under a directory of the user's choice (from where the
// program was started), even for an installation that could take it.
TEST(StormapPlaces, OutputOptionTakesWhatTheRunWrites) {
  test::TempDir top;
  MakeInstallation(top / "installation");
  const auto before = Listing(top / "installation");
  const test::RunResult result = test::RunProgram(
      SM_STORMAP_EXE, {"--no-window", "--dir", "installation", "--output", "run-1", std::string(kLine) + " MAPSAVE=PIC"},
      top.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const char* name : {"STORMAP.PNG", "CUROTLK.TXT", "curwatch.txt", "IMAGES/PIC.BP0", "IMAGES/PIC.ATT"}) {
    EXPECT_TRUE(fs::exists(top / "run-1" / name)) << name;
  }
  EXPECT_EQ(Listing(top / "installation"), before);
  EXPECT_THAT(result.err, Not(HasSubstr("cannot be written")));
}

// Paths given to our options are used exactly as given: the case-blind lookup is only for the
// names the programs' own files and configuration hold.
TEST(StormapPlaces, OptionPathsAreUsedAsGiven) {
  test::TempDir dir;
  MakeInstallation(dir.Path());
  test::WriteFile(dir / "OUT.PNG", "not a picture");
  test::WriteFile(dir / "OUT.PRN", "earlier print-out");
  test::WriteFile(dir / "OUT.SVG", "earlier figure");
  test::WriteFile(dir / "OUT.GEOJSON", "earlier export");
  const test::RunResult result =
      test::RunProgram(SM_STORMAP_EXE,
                       {"--no-window", "--png", "out.png", "--printer", "out.prn", "--figure", "out.svg", "--export",
                        "out.geojson", std::string(kLine) + " PRINT"},
                       dir.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(test::ReadFile(dir / "OUT.PNG"), "not a picture");
  EXPECT_EQ(test::ReadFile(dir / "OUT.PRN"), "earlier print-out");
  EXPECT_EQ(test::ReadFile(dir / "OUT.SVG"), "earlier figure");
  EXPECT_EQ(test::ReadFile(dir / "OUT.GEOJSON"), "earlier export");
  EXPECT_THAT(test::ReadFile(dir / "out.svg"), HasSubstr("<svg"));
  EXPECT_TRUE(fs::exists(dir / "out.geojson"));
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  EXPECT_TRUE(test::ReadPngRgb(dir / "out.png", width, height, rgb));
  EXPECT_THAT(test::ReadFile(dir / "out.prn"), HasSubstr(kLine));
  EXPECT_THAT(result.err, HasSubstr("screen written to " + (dir / "out.png").string()));
  EXPECT_THAT(result.err, HasSubstr("print-out written to " + (dir / "out.prn").string()));
  // The installation named with another letter case is not entered.
  const test::RunResult wrongCase =
      test::RunProgram(SM_STORMAP_EXE, {"--no-window", "--dir", dir.Path().string() + "/IMAGES", kLine}, dir.Path());
  EXPECT_EQ(wrongCase.exitCode, 2);
}

// Every program says its version and ends.
TEST(Programs, SayTheirVersion) {
  test::TempDir dir;
  std::vector<std::pair<std::string, std::string>> programs = {{SM_STORMAP_EXE, "stormap"}, {SM_MAPSHOW_EXE, "mapshow"}};
#ifdef SM_IMPORT_EXE
  programs.emplace_back(SM_IMPORT_EXE, "stormap-import");
#endif
  for (const auto& [exe, name] : programs) {
    SCOPED_TRACE(name);
    const test::RunResult result = test::RunProgram(exe, {"--version"}, dir.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, name + " " + SM_PROJECT_VERSION + "\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
}  // namespace sm::stormap
