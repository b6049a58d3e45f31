// SPDX-License-Identifier: MIT
// Lines refused before they reach stormap, and lines let through as they stand.
#include "web/line_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sm::web {
namespace {

using ::testing::HasSubstr;

TEST(CheckLine, RefusesWhatCouldLeaveTheRunDirectory) {
  struct Case {
    std::string line;
    const char* refusal;  // a piece of the reason, or nullptr when the line may run
  };
  const Case kCases[] = {
      {"042711 0000 042811 0600 BHM 2 WT WS FSCALE", nullptr},
      {"", nullptr},  // stormap shows its usage text
      {"help", nullptr},
      {"052049 0000 052149 1200 OKC 3 MAPSAVE=STORM1 GRID=COUNTS", nullptr},
      {"052049 0000 052149 1200 OKC 3 mapload=old", nullptr},
      // Shell characters are plain text to stormap, which never meets a shell.
      {"052049 0000 052149 1200 OKC 3 $(touch x) `id` ; | & > <", nullptr},
      // A name stormap cuts after 8 characters or at a blank: what follows is another word.
      {"052049 0000 052149 1200 OKC 3 MAPSAVE=ABCDEFGH/x", nullptr},
      {"052049 0000 052149 1200 OKC 3 MAPSAVE=../x", "path separator"},
      {"052049 0000 052149 1200 OKC 3 mapsave=..\\x", "path separator"},
      {"052049 0000 052149 1200 OKC 3 MAPLOAD=/etc/pw", "path separator"},
      {"052049 0000 052149 1200 OKC 3 GRID=C:GRID", "drive colon"},
      {"052049 0000 052149 1200 OKC 3 GRID=..", "\"..\""},
      // Every occurrence counts, not only the first that stormap reads.
      {"052049 0000 052149 1200 OKC 3 GRID=A GRID=/tmp/b", "GRID=/TMP/B"},
      {"052049 0000 052149 1200 OKC 3\tFSCALE", "code 9"},
      {std::string("052049 0000 052149 1200 OKC 3 ") + '\0' + "X", "code 0"},
      {"052049 0000 052149 1200 OKC 3 \n", "code 10"},
      {"052049 0000 052149 1200 OKC 3 \xC3\xA9", "code 195"},
      {std::string(kLongestLine, 'A'), nullptr},
      {std::string(kLongestLine + 1, 'A'), "at most 512"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.substr(0, 80));
    const std::optional<std::string> refused = CheckLine(c.line);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refused) << *refused;
    } else {
      ASSERT_TRUE(refused);
      EXPECT_THAT(*refused, HasSubstr(c.refusal));
    }
  }
}

TEST(HasPrintKeyword, FindsItAsStormapDoes) {
  EXPECT_TRUE(HasPrintKeyword("052049 0000 052149 1200 OKC 3 print"));
  EXPECT_TRUE(HasPrintKeyword("052049 0000 052149 1200 OKC 3 GRID=PRINTS"));  // inside a name, as stormap reads it
  EXPECT_FALSE(HasPrintKeyword("052049 0000 052149 1200 OKC 3 PRIN T"));
}

}  // namespace
}  // namespace sm::web
