// SPDX-License-Identifier: MIT
// The generation of earlier files that replacements keep, and journals that keep into it.
#include "platform/kept_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_set.hpp"
#include "support/test_support.hpp"

namespace sm::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// What a directory holds apart from its generations and their pointer: name=bytes, sorted.
std::vector<std::string> Contents(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".undo", 0) == 0) continue;
    out.push_back(name + "=" + test::ReadFile(entry.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The kept files of the current generation with their bytes, then its absent names.
std::vector<std::string> Kept(const fs::path& dir) {
  std::vector<std::string> out;
  const auto gen = CurrentGeneration(dir);
  if (!gen) return {"none"};
  for (const std::string& name : gen->files) out.push_back(name + "=" + test::ReadFile(KeptFilePath(dir, gen->name, name)));
  for (const std::string& name : gen->absent) out.push_back(name + " absent");
  for (const std::string& name : gen->unkept) out.push_back(name + " unkept");
  return out;
}

TEST(KeptFiles, ASetKeepsWhatItsFilesWereBeforeTheFirstReplacementOfTheRun) {
  test::TempDir dir;
  test::WriteFile(dir / "A", "old A");
  test::WriteFile(dir / "C", "old C");
  std::string error;
  const std::string gen = StartGeneration(dir.Path(), "first run", error);
  ASSERT_FALSE(gen.empty()) << error;
  EXPECT_EQ(CurrentGeneration(dir.Path()), std::nullopt) << "current only once a set keeps into it";
  // Two sets of one run: the second replaces A again; the generation keeps A as it was first.
  for (const char* bytes : {"new A", "newer A"}) {
    FileSetReplacement set(dir / ".A.set");
    set.KeepPreviousIn(gen);
    ASSERT_TRUE(set.Add((dir / "A").string(), bytes, error)) << error;
    ASSERT_TRUE(set.Add((dir / "B").string(), "new B", error)) << error;
    ASSERT_TRUE(set.AddRemoval((dir / "C").string(), error)) << error;
    ASSERT_TRUE(set.Commit(error)) << error;
  }
  EXPECT_THAT(Contents(dir.Path()), ElementsAre("A=newer A", "B=new B"));
  EXPECT_THAT(Kept(dir.Path()), ElementsAre("A=old A", "C=old C", "B absent"));
  EXPECT_EQ(CurrentGeneration(dir.Path())->about, "first run");

  // The next run's generation replaces this one only once it keeps something.
  const std::string next = StartGeneration(dir.Path(), "second run", error);
  ASSERT_FALSE(next.empty()) << error;
  EXPECT_EQ(CurrentGeneration(dir.Path())->name, gen);
  {
    FileSetReplacement set(dir / ".A.set");
    set.KeepPreviousIn(next);
    ASSERT_TRUE(set.Add((dir / "B").string(), "newest B", error)) << error;
    ASSERT_TRUE(set.Commit(error)) << error;
  }
  RemoveOldGenerations(dir.Path());
  EXPECT_THAT(Kept(dir.Path()), ElementsAre("B=new B"));
  std::vector<std::string> generations;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    if (IsGenerationName(entry.path().filename().string())) generations.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(generations, ElementsAre(next));
}

// A kill can stop the carrying out of a journal after any of its steps; whichever step it
// was, carrying the journal out again gives the same files and the same generation.
TEST(KeptFiles, AJournalCarriedOutAfterAKillAtAnyStepKeepsTheSameGeneration) {
  const char* const kJournal = ".A.tmp\tA\tGEN\n.B.tmp\tB\tGEN\n\tC\tGEN\n";
  for (int done = 0; done <= 7; ++done) {
    SCOPED_TRACE(done);
    test::TempDir dir;
    const fs::path d = dir.Path();
    test::WriteFile(d / "A", "old A");
    test::WriteFile(d / "C", "old C");
    std::string error;
    const std::string gen = StartGeneration(d, "run", error);
    ASSERT_FALSE(gen.empty()) << error;
    test::WriteFile(d / ".A.tmp", "new A");
    test::WriteFile(d / ".B.tmp", "new B");
    std::string journal = kJournal;
    for (std::size_t at = journal.find("GEN"); at != std::string::npos; at = journal.find("GEN")) journal.replace(at, 3, gen);
    test::WriteFile(d / ".A.set", journal);
    // The steps the journal stands for, in the order they are carried out.
    const std::vector<std::function<void()>> steps = {
        [&] { MakeGenerationCurrent(d, gen); },
        [&] { KeepPrevious(d, gen, "A", error); },
        [&] { std::rename((d / ".A.tmp").c_str(), (d / "A").c_str()); },
        [&] { KeepPrevious(d, gen, "B", error); },
        [&] { std::rename((d / ".B.tmp").c_str(), (d / "B").c_str()); },
        [&] { KeepPrevious(d, gen, "C", error); },
        [&] { ::unlink((d / "C").c_str()); },
    };
    for (int i = 0; i < done; ++i) steps[static_cast<std::size_t>(i)]();
    EXPECT_TRUE(CompleteFileSet(d / ".A.set"));
    EXPECT_THAT(Contents(d), ElementsAre("A=new A", "B=new B"));
    EXPECT_THAT(Kept(d), ElementsAre("A=old A", "C=old C", "B absent"));
  }
}

TEST(KeptFiles, AJournalKeepsNothingOutsideItsDirectoryAndNoGenerationItDidNotMake) {
  test::TempDir dir;
  fs::create_directories(dir / "d");
  const fs::path d = dir / "d";
  test::WriteFile(d / "A", "old A");
  struct Case {
    const char* generation;
  };
  const Case kCases[] = {{"../outside"}, {".undo.1/../.."}, {".undo.99"}, {"files"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.generation);
    test::WriteFile(d / ".A.tmp", "new A");
    test::WriteFile(d / ".A.set", std::string(".A.tmp\tA\t") + c.generation + "\n");
    EXPECT_TRUE(CompleteFileSet(d / ".A.set"));
    EXPECT_EQ(test::ReadFile(d / "A"), "new A");
    EXPECT_EQ(CurrentGeneration(d), std::nullopt);
    test::WriteFile(d / "A", "old A");
  }
  EXPECT_THAT(Contents(dir.Path()), ElementsAre("d="));
  // A pointer that names no generation is none.
  test::WriteFile(d / ".undo", "../../etc\n");
  EXPECT_EQ(CurrentGeneration(d), std::nullopt);
}

}  // namespace
}  // namespace sm::platform
