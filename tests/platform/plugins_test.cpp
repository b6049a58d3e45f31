// SPDX-License-Identifier: MIT
// The libraries a program loads: only those of its own build.
#include "platform/plugins.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sm::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The same library three times, each in a directory of its own (SM_TEST_LIBRARIES/DIR): of this
// build, of another build, and without a stamp.
const fs::path kLibraries = SM_TEST_LIBRARIES;
constexpr const char* kName = "stormap-test-answer";
constexpr const char* kSymbol = "sm_test_answer";

int Answer(void* function) { return reinterpret_cast<int (*)()>(function)(); }

TEST(LibraryFunctionIn, TakesOnlyALibraryOfThisBuild) {
  struct Case {
    const char* what;
    std::vector<std::string> directories;
    bool found;
    std::vector<std::string> told;  // in the error when nothing is found
  };
  const Case cases[] = {
      {"this build's alone", {"this"}, true, {}},
      {"another build's first, then this build's", {"other", "unstamped", "this"}, true, {}},
      {"another build's alone", {"other"}, false, {"is of another build of the programs", "stamp 0000000000000000"}},
      {"one without a stamp", {"unstamped"}, false, {"unstamped/libstormap-test-answer.so is of another build"}},
      {"none there", {"absent"}, false, {"libstormap-test-answer.so cannot be loaded (not found)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<fs::path> directories;
    for (const std::string& dir : c.directories) directories.push_back(kLibraries / dir);
    std::string error;
    void* function = LibraryFunctionIn(directories, kName, kSymbol, error);
    ASSERT_EQ(function != nullptr, c.found) << error;
    if (function != nullptr) {
      EXPECT_EQ(Answer(function), 42);
    }
    for (const std::string& text : c.told) EXPECT_THAT(error, HasSubstr(text));
  }
  // A symbol the library of this build does not have.
  std::string error;
  EXPECT_EQ(LibraryFunctionIn({kLibraries / "this"}, kName, "sm_no_such_function", error), nullptr);
  EXPECT_THAT(error, HasSubstr("has no sm_no_such_function"));
}

}  // namespace
}  // namespace sm::platform
