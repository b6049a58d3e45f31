// SPDX-License-Identifier: MIT
// The station index behind /stations: what the run's own lookup finds, by prefix.
#include "web/stations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/station_list.hpp"
#include "support/test_support.hpp"

namespace sm::web {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> Ids(const std::vector<NamedStation>& stations) {
  std::vector<std::string> ids;
  for (const auto& s : stations) ids.push_back(s.identifier);
  return ids;
}

// Records placed from the letter start table's entry of O (1117) on, in file order.
std::string StationFile(const std::vector<std::string>& afterO, const std::vector<std::string>& beforeO) {
  constexpr std::size_t kStartOfO = 1117;
  std::string file;
  for (const std::string& id : beforeO) file += common::EncodeStationRecord(id, 1, 3000, 9000);
  while (file.size() < kStartOfO * common::kStationRecordBytes) file += common::EncodeStationRecord("", 0, 0, 0);
  int n = 0;
  for (const std::string& id : afterO) file += common::EncodeStationRecord(id, 700 + n, 3539 + n, 9760 + n), ++n;
  return file;
}

TEST(StationIndex, ListsWhatTheLookupFindsByPrefix) {
  test::TempDir dir;
  // OKB twice (the lookup finds the first), OLD out of its letter's place (never found).
  test::WriteFile(dir / "STANDARD.STN", StationFile({"OKB", "OKC", "okm", "OKB", "OMA", "ONL"}, {"OLD"}));
  StationIndex index;
  std::string error;
  ASSERT_TRUE(index.Load(dir / "STANDARD.STN", error)) << error;
  EXPECT_EQ(index.Size(), 5U);
  EXPECT_THAT(Ids(index.WithPrefix("ok", 50)), ElementsAre("OKB", "OKC", "OKM"));
  EXPECT_THAT(Ids(index.WithPrefix("O", 2)), ElementsAre("OKB", "OKC"));
  EXPECT_THAT(Ids(index.WithPrefix("OL", 50)), ElementsAre());
  EXPECT_THAT(Ids(index.WithPrefix("OKCX", 50)), ElementsAre());
  EXPECT_EQ(Ids(index.WithPrefix("", 50)).size(), 5U);
  const auto okb = index.WithPrefix("OKB", 1);
  ASSERT_EQ(okb.size(), 1U);
  EXPECT_EQ(okb[0].number, 700);  // the first OKB of the file
  // To the hundredth the file holds, west longitudes negative.
  EXPECT_EQ(okb[0].latitude, 35.39);
  EXPECT_EQ(okb[0].longitude, -97.6);
}

TEST(StationIndex, NamesPlacesFindsThemByNameAndOffersSpellingsNearAnUnknownIdentifier) {
  test::TempDir dir;
  test::WriteFile(dir / "STANDARD.STN", StationFile({"OKB", "OKC", "OKM", "OMA", "ONL"}, {}));
  test::WriteFile(dir / "STATIONS.CSV",
                  "id,name,state,latitude,longitude\nOKC,\"Oklahoma City (Will Rogers World)\",OK,35.40,-97.61\n"
                  "OMA,\"Omaha (Eppley Airfield, \"\"Eppley\"\")\",NE,41.30,-95.89\n");
  StationIndex index;
  std::string error;
  ASSERT_TRUE(index.Load(dir / "STANDARD.STN", error)) << error;
  const NamedStation* okc = index.Find("okc");
  ASSERT_NE(okc, nullptr);
  EXPECT_EQ(okc->name, "Oklahoma City (Will Rogers World)");
  EXPECT_EQ(okc->state, "OK");
  // The position is the one the run's lookup finds, not the names table's.
  EXPECT_EQ(okc->latitude, 35.40);
  EXPECT_EQ(okc->longitude, -97.61);
  EXPECT_EQ(index.Find("OMA")->name, "Omaha (Eppley Airfield, \"Eppley\")");
  EXPECT_EQ(index.Find("ONL")->name, "");
  EXPECT_EQ(index.Find("XYZ"), nullptr);
  // An identifier's beginning, then the start of a word of a name.
  EXPECT_THAT(Ids(index.Search("ok", 50)), ElementsAre("OKB", "OKC", "OKM"));
  EXPECT_THAT(Ids(index.Search("city", 50)), ElementsAre("OKC"));
  EXPECT_THAT(Ids(index.Search("ity", 50)), ElementsAre());
  EXPECT_THAT(Ids(index.Search("omaha", 50)), ElementsAre("OMA"));
  // Spellings nearest first; among equals the one beginning as typed, then a named one.
  EXPECT_THAT(Ids(index.SpelledLike("OKX", 3)), ElementsAre("OKC", "OKB", "OKM"));
  EXPECT_THAT(Ids(index.SpelledLike("KOC", 1)), ElementsAre("OKC"));
  EXPECT_THAT(Ids(index.SpelledLike("ZZZ", 5)), ElementsAre());
  EXPECT_EQ(index.Nearest(35.401, -97.612)->identifier, "OKC");
}

TEST(StationIndex, AFileThatCannotBeReadIsReported) {
  test::TempDir dir;
  StationIndex index;
  std::string error;
  EXPECT_FALSE(index.Load(dir / "STANDARD.STN", error));
  EXPECT_THAT(error, HasSubstr("STANDARD.STN"));
  // A short last record is no station.
  test::WriteFile(dir / "SHORT.STN", StationFile({"OKC"}, {}).substr(0, 1117 * 16 + 10));
  ASSERT_TRUE(index.Load(dir / "SHORT.STN", error));
  EXPECT_EQ(index.Size(), 0U);
}

}  // namespace
}  // namespace sm::web
