// SPDX-License-Identifier: MIT
// cmake --install: the programs, their manual pages and the default installation under a
// prefix, and the installed programs run from any directory with that installation read-only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace sm::stormap {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const fs::path kBuildDir = SM_BUILD_DIR;

/// Every regular file under dir with its digest, by its path relative to dir.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = test::Sha256Hex(test::ReadFile(entry.path()));
  }
  return files;
}

/// Takes the write permission from a tree while it lives, and gives it back.
class ReadOnlyTree {
 public:
  explicit ReadOnlyTree(fs::path root) : m_root(std::move(root)) { Set(false); }
  ~ReadOnlyTree() { Set(true); }
  ReadOnlyTree(const ReadOnlyTree&) = delete;
  ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

 private:
  void Set(bool writable) {
    const auto change = [writable](const fs::path& path) {
      fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      writable ? fs::perm_options::add : fs::perm_options::remove);
    };
    change(m_root);
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) change(entry.path());
  }
  fs::path m_root;
};

TEST(Install, InstalledProgramsRunFromAnotherDirectoryWithTheInstallationReadOnly) {
  if (!fs::exists(kBuildDir / "installation" / "stormap.cfg")) {
    GTEST_SKIP() << "the default installation is not built (cmake --build build --target installation)";
  }
  test::TempDir dir;
  const fs::path prefix = dir / "prefix";
  const test::RunResult install = test::RunProgram(SM_CMAKE_COMMAND, {"--install", kBuildDir.string(), "--prefix", prefix.string()}, dir.Path());
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

  // The programs, their pages and the default installation, where the programs look for it.
  const fs::path share = prefix / "share" / "stormap";
  const char* kPrograms[] = {"stormap", "mapshow", "stormap-import", "stormap-web", "stormap-verify"};
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const fs::path exe = prefix / "bin" / program;
    ASSERT_TRUE(fs::exists(exe));
    const test::RunResult version = test::RunProgram(exe.string(), {"--version"}, dir.Path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string(program) + " " + SM_PROJECT_VERSION + "\n");
    EXPECT_TRUE(fs::exists(prefix / "share" / "man" / "man1" / (std::string(program) + ".1")));
  }
  for (const char* file : {"stormap.cfg", "STANDARD.STN", "PCCARTO.DAT", "PCMAP.DAT", "STANDARD.MAP", "CNTYMAP.DAT",
                           "data/SVR2049", "GRAPHIC/SECT07/S07_PB.GRF"}) {
    EXPECT_TRUE(fs::is_regular_file(share / file)) << file;
  }
  EXPECT_TRUE(fs::is_directory(share / "images"));
  // What runs in the build tree wrote beside the installation stays there.
  for (const auto& [path, digest] : Snapshot(share)) {
    EXPECT_THAT(path, ::testing::Not(::testing::AnyOf(HasSubstr("CUR"), HasSubstr("cur"), HasSubstr(".log"), HasSubstr(".PNG"))));
  }

  // The installation read-only; the programs started in an empty directory elsewhere, with
  // no STORMAP_DIR: they find the installation beside them and write to the state directory.
  std::optional<ReadOnlyTree> readOnly(std::in_place, share);
  const auto before = Snapshot(share);
  const fs::path elsewhere = dir / "elsewhere";
  const fs::path state = dir / "state";
  fs::create_directories(elsewhere);
  const std::vector<std::string> environment = {"STORMAP_DIR=", "XDG_STATE_HOME=" + state.string()};
  const test::RunResult run = test::RunProgram((prefix / "bin" / "stormap").string(),
                                               {"--no-window", "--", "052049 0000 052149 2359 OKC 5 OTLK=0700 WT WS MAPSAVE=SHOT"},
                                               elsewhere, environment);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("stormap: the installation " + share.string() + " is the installed one"));
  EXPECT_THAT(run.err, HasSubstr(" plotted ("));
  EXPECT_TRUE(fs::exists(state / "stormap" / "STORMAP.PNG"));
  EXPECT_TRUE(fs::exists(state / "stormap" / "CURWATCH.TXT"));
  EXPECT_TRUE(fs::exists(state / "stormap" / "IMAGES" / "SHOT.BP0"));
  // mapshow finds the image the run saved.
  const test::RunResult show = test::RunProgram((prefix / "bin" / "mapshow").string(),
                                                {"--no-window", "--png", (dir / "shown.png").string(), "SGL=SHOT"}, elsewhere,
                                                environment);
  EXPECT_EQ(show.exitCode, 0) << show.err;
  EXPECT_TRUE(fs::exists(dir / "shown.png"));
  // stormap-verify reads the installed installation in place and writes only what it is asked to.
  const test::RunResult verify = test::RunProgram((prefix / "bin" / "stormap-verify").string(),
                                                  {"pph", "--date", "2049-05-20", "--output", (dir / "pph.tif").string()},
                                                  elsewhere, environment);
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  EXPECT_TRUE(fs::exists(dir / "pph.tif"));
  EXPECT_THAT(Snapshot(elsewhere), IsEmpty());
  EXPECT_EQ(Snapshot(share), before);
  readOnly.reset();

  // Every page reads as a manual page, without a warning of the formatter.
  if (test::RunProgram("/bin/sh", {"-c", "command -v man"}, dir.Path()).exitCode != 0) {
    GTEST_SKIP() << "man is not installed (Debian package man-db)";
  }
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const fs::path page = prefix / "share" / "man" / "man1" / (std::string(program) + ".1");
    const test::RunResult man = test::RunProgram("/bin/sh", {"-c", "man --warnings -l \"$0\"", page.string()}, dir.Path(),
                                                 {"MANWIDTH=80", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(man.exitCode, 0);
    EXPECT_EQ(man.err, "");
    EXPECT_THAT(man.out, HasSubstr("NAME"));
    EXPECT_THAT(man.out, HasSubstr("EXIT STATUS"));
  }
}

}  // namespace
}  // namespace sm::stormap

namespace sm::stormap {
namespace {

// scripts/make-installation.sh makes the demonstration year only when asked to leave it in,
// says where it is, and with --no-demo makes a real installation whose data directory waits
// for the user's own databases.
TEST(MakeInstallation, TheDemonstrationYearOnlyWithoutNoDemo) {
  const fs::path build = SM_BUILD_DIR;
  if (!fs::exists(build / "npm/node_modules/us-atlas/states-10m.json") || !fs::exists(build / "tools/import/stormap-import")) {
    GTEST_SKIP() << "the npm packages of the default installation are not in " << build << " (cmake --build build --target installation)";
  }
  const std::string script = (fs::path(SM_TESTS_DIR).parent_path() / "scripts/make-installation.sh").string();
  test::TempDir dir;
  const test::RunResult demo = test::RunProgram("/bin/bash", {script, build.string(), (dir / "inst").string()}, dir.Path());
  ASSERT_EQ(demo.exitCode, 0) << demo.err;
  EXPECT_TRUE(fs::exists(dir / "inst/data/SVR2049"));
  EXPECT_THAT(demo.err, HasSubstr("holds the made-up DEMONSTRATION year 2049; --no-demo makes an installation without it"));
  // Over the same installation, --no-demo takes the made-up year out and keeps the rest.
  const test::RunResult real = test::RunProgram("/bin/bash", {script, "--no-demo", build.string(), (dir / "inst").string()},
                                                dir.Path());
  ASSERT_EQ(real.exitCode, 0) << real.err;
  EXPECT_THAT(real.out, HasSubstr((dir / "inst").string()));
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "inst/data")) {
    EXPECT_EQ(e.path().filename().string()[0], '.') << e.path() << " is left of the demonstration";  // .import.lock stays
  }
  for (const char* file : {"stormap.cfg", "STANDARD.STN", "PCCARTO.DAT", "PCMAP.DAT", "CNTYMAP.DAT"}) {
    EXPECT_TRUE(fs::exists(dir / "inst" / file)) << file;
  }
  EXPECT_THAT(real.err, HasSubstr("/data is empty: import your databases into it"));
  const test::RunResult wrong = test::RunProgram("/bin/bash", {script, "--nodemo"}, dir.Path());
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_THAT(wrong.err, HasSubstr("unknown option --nodemo"));
}

}  // namespace
}  // namespace sm::stormap
