// SPDX-License-Identifier: MIT
// A set of files made durable one after the other, then put in place together.
#include "platform/file_set.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::platform {
namespace {

namespace fs = std::filesystem;
constexpr auto kLater = FileSetReplacement::Durable::Later;

// The names of what a set leaves beside its files: temporaries and journals.
std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') names.push_back(name);
  }
  return names;
}

// While it lives, no file may grow beyond limit bytes, and a write past it fails (EFBIG)
// instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit lowered{limit, m_saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_saved{};
  void (*m_handler)(int);
};

TEST(FileSetReplacement, FilesMadeDurableAreAllPutInPlace) {
  test::TempDir dir;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) test::WriteFile(dir / name, "old\r\n");
  FileSetReplacement set(dir / ".A.set");
  std::string error;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
    ASSERT_TRUE(set.Add((dir / name).string(), std::string("new ") + name, error, kLater)) << error;
  }
  ASSERT_TRUE(set.WriteJournal(error)) << error;
  std::size_t failed = 99;
  ASSERT_TRUE(set.Sync(error, failed)) << error;
  ASSERT_TRUE(set.Commit(error)) << error;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) EXPECT_EQ(test::ReadFile(dir / name), std::string("new ") + name);
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
}

TEST(FileSetReplacement, TheFirstFileThatCannotBeMadeDurableIsNamed) {
  // Files 1 and 2 are larger than the file size limit allows; their bytes wait in the
  // stream's buffer until they are made durable, where writing them fails. File 1 is the one
  // named, and neither the set nor a temporary is left.
  test::TempDir dir;
  const std::vector<std::string> names = {"A.TXT", "B.TXT", "C.TXT", "D.TXT"};
  const std::vector<std::size_t> sizes = {10, 1000, 1000, 10};
  for (const std::string& name : names) test::WriteFile(dir / name, "old\r\n");
  {
    FileSetReplacement set(dir / ".A.set");
    std::string error;
    std::size_t failed = 99;
    {
      const FileSizeLimit limit(100);
      for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(set.Add((dir / names[i]).string(), std::string(sizes[i], 'x'), error, kLater)) << error;
      }
      ASSERT_TRUE(set.WriteJournal(error)) << error;
      EXPECT_FALSE(set.Sync(error, failed));
    }
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(error, "File too large");
    EXPECT_FALSE(set.Commit(error));
  }
  for (const std::string& name : names) EXPECT_EQ(test::ReadFile(dir / name), "old\r\n") << name;
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
}

TEST(FileSetReplacement, FilesWrittenBitByBitOrByALibraryArePutInPlaceWithTheOthers) {
  test::TempDir dir;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) test::WriteFile(dir / name, "old\r\n");
  // C.TXT as a library leaves it: complete, in a staging directory of its own beside the set.
  test::WriteFile(dir / ".C.part-1-0" / "C.TXT", "new C.TXT");
  {
    FileSetReplacement set(dir / ".A.set");
    std::string error;
    ReplacementFile* a = set.Open((dir / "A.TXT").string(), error);
    ASSERT_NE(a, nullptr) << error;
    for (const char* piece : {"new ", "A", ".TXT"}) a->Write(std::string_view(piece));
    ASSERT_TRUE(set.Add((dir / "B.TXT").string(), "new B.TXT", error, kLater)) << error;
    ASSERT_TRUE(set.AddWritten(dir / ".C.part-1-0" / "C.TXT", "C.TXT", error)) << error;
    // A file anywhere else is none of the set's.
    EXPECT_FALSE(FileSetReplacement(dir / ".X.set").AddWritten(dir / "C.TXT", "C.TXT", error));
    EXPECT_EQ(error, "not a file of the set's directory");
    ASSERT_TRUE(set.Commit(error)) << error;
  }
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) EXPECT_EQ(test::ReadFile(dir / name), std::string("new ") + name);
  // The emptied directory goes with the journal.
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>{});
}

TEST(FileSetReplacement, AJournalNeverMovesAFileFromOutsideItsDirectory) {
  test::TempDir dir, elsewhere;
  test::WriteFile(elsewhere / "secret", "not ours");
  fs::create_directory_symlink(elsewhere.Path(), dir / ".link.part-1-0");
  test::WriteFile(dir / ".E.part-1-0" / "new", "ours");
  test::WriteFile(dir / ".kept" / "old", "kept");
  fs::create_directories(dir / ".G.part-1-0" / "sub");
  // Lines that lead out of the directory (a path, "..", a link to a directory elsewhere), or
  // into any directory of it but a staging one, or to what is no file, are skipped; the line
  // of a staging directory of its own is carried out.
  test::WriteFile(dir / ".A.set", "../x\tA\n" + elsewhere.Path().string() + "/secret\tB\n.link.part-1-0/secret\tC\n"
                                  "../" + elsewhere.Path().filename().string() + "/secret\tD\n.E.part-1-0/new\tE\n"
                                  ".E.part-1-0/new\t../F\n.kept/old\tK\n.G.part-1-0/sub\tG\n");
  EXPECT_TRUE(CompleteFileSet(dir / ".A.set"));
  EXPECT_EQ(test::ReadFile(elsewhere / "secret"), "not ours");
  for (const char* name : {"A", "B", "C", "D", "K", "G"}) EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_EQ(test::ReadFile(dir / "E"), "ours");
  EXPECT_EQ(test::ReadFile(dir / ".kept" / "old"), "kept");
  EXPECT_TRUE(fs::is_directory(dir / ".G.part-1-0" / "sub"));
  EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "F"));
}

}  // namespace
}  // namespace sm::platform
