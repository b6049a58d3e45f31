// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "platform/diagnostics.hpp"
#include "common/degrees.hpp"
#include "common/station_list.hpp"
#include "support/test_support.hpp"

namespace sm::common {
namespace {

using ::testing::HasSubstr;

TEST(DdmmToDegrees, ConvertsPackedValues) {
  struct Case {
    const char* text;
    float degrees;
  };
  // The last two digits are minutes and are not limited to 59: 875 is 8 degrees plus 75/60, or
  // 9.25. For -1 the expected value follows from rounding the degrees down: -1 degree and 99
  // minutes, so -1 + 1.65 = 0.65.
  const Case kCases[] = {{"830", 8.5f}, {"0830", 8.5f}, {"0", 0.f}, {"", 0.f},
                         {"875", 9.25f}, {"-1", 0.65f}, {"3530", 35.5f}, {"09730", 97.5f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(common::DdmmToDegrees(c.text), c.degrees, 1e-5f);
  }
}

// A station file: records are written at given record numbers (1-based), the rest blank.
class StationFile {
 public:
  void Put(int record, const std::string& identifier, std::int32_t number, std::int16_t latHundredths,
           std::int16_t lonHundredths) {
    // The file only grows, so records can be put in any order. Gaps are filled with blanks, number
    // field included: its four blank bytes read as 538976288, which no test searches for.
    if (m_bytes.size() < static_cast<std::size_t>(record) * 16) m_bytes.resize(static_cast<std::size_t>(record) * 16, ' ');
    // Taken after the resize, which may move the buffer.
    char* r = m_bytes.data() + (record - 1) * 16;
    std::string id = identifier;
    // Pads a short identifier to the six-byte field and cuts a longer one.
    id.resize(6, ' ');
    std::copy(id.begin(), id.end(), r);
    // Low byte first, whatever the host's byte order: 72353 (hex 11AA1) becomes A1 1A 01 00.
    for (int i = 0; i < 4; ++i) r[6 + i] = static_cast<char>((static_cast<std::uint32_t>(number) >> (8 * i)) & 0xFF);
    r[12] = static_cast<char>(latHundredths & 0xFF);
    r[13] = static_cast<char>((latHundredths >> 8) & 0xFF);
    r[14] = static_cast<char>(lonHundredths & 0xFF);
    r[15] = static_cast<char>((lonHundredths >> 8) & 0xFF);
  }
  [[nodiscard]] const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

class FindStationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Filler records are blank with number 0; 'O' stations start after entry 1117.
    m_file.Put(1, "1AB", 723, 3000, 9000);
    m_file.Put(1118, "OKC", 72353, 3539, 9760);
    m_file.Put(1119, " ouN ", 1, 3522, 9747);  // lower case, blank padded
    m_file.Put(1120, "OUZ", 2, 3500, 9700);
    m_file.Put(1121, "PAA", 3, 3000, 9000);
    m_file.Put(1122, "OZZ", 4, 3100, 9100);  // out of order: never reached by a search for O
    m_file.Put(2013, "ZZZ", 5, 4000, 10000);
    test::WriteFile(m_dir / "STANDARD.STN", m_file.Bytes());
  }
  // FindStation is given no path, so the working directory has to be the temporary one while it
  // runs.
  void Find(const std::string& wanted, float& lat, float& lon, std::ostream* errors = nullptr) {
    test::ScopedWorkingDirectory cwd(m_dir.Path());
    platform::Diagnostics diag("stormap", errors);
    FindStation(wanted, LoadLetterStartTable(), lat, lon, &diag);
  }
  test::TempDir m_dir;
  StationFile m_file;
};

TEST_F(FindStationTest, FindsByLetterStartAndByNumber) {
  struct Case {
    const char* wanted;
    float lat, lon;
  };
  // Coordinates are hundredths of a degree here, not minutes: 3539 gives 35.39. The search for 723
  // must return record 1 and not OKC, whose number 72353 merely starts with the same digits.
  const Case kCases[] = {
      {"OKC", 35.39f, 97.6f},  {"OUN", 35.22f, 97.47f}, {"ZZZ", 40.f, 100.f},
      {"723", 30.f, 90.f},     {"1", 35.22f, 97.47f},   // a number is matched wherever it lies
      {"OZZ", -999, -999},     // the P record ends the search for O first
      {"OAA", -999, -999},     {"", -999, -999},        {"OKCX", -999, -999},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wanted);
    // Starting from 0 shows that a failed search itself writes -999 to both.
    float lat = 0, lon = 0;
    Find(c.wanted, lat, lon);
    EXPECT_NEAR(lat, c.lat, 1e-4f);
    EXPECT_NEAR(lon, c.lon, 1e-4f);
  }
}

TEST_F(FindStationTest, OverLongIdentifierDoesNotOpenTheFile) {
  // With the file gone, an attempt to open it leaves a message; the OKC search below proves that
  // it does.
  std::filesystem::remove(m_dir / "STANDARD.STN");
  std::ostringstream errors;
  float lat = 0, lon = 0;
  Find("ABCD", lat, lon, &errors);
  EXPECT_EQ(lat, -999);
  EXPECT_EQ(errors.str(), "");  // not even looked for
  Find("OKC", lat, lon, &errors);
  EXPECT_EQ(lat, -999);
  EXPECT_THAT(errors.str(), HasSubstr("STANDARD.STN: No such file"));
}

}  // namespace
}  // namespace sm::common

namespace sm::common {
namespace {

// The identifier search depends on the record lying where the letter table sends a search for O,
// while the number search does not. The program's encoder and the test helper must also agree byte
// for byte.
TEST(StationFileWithOne, IsFoundByIdentifierAndNumber) {
  test::TempDir dir;
  test::WriteFile(dir / "STANDARD.STN", StationFileWithOne("OKC", 353, 3539, 9760));
  EXPECT_EQ(EncodeStationRecord("OKC", 72353, 3539, 9760), test::StationRecord("OKC", 72353, 3539, 9760));
  test::ScopedWorkingDirectory cwd(dir.Path());
  for (const char* wanted : {"OKC", "353"}) {
    SCOPED_TRACE(wanted);
    float lat = 0, lon = 0;
    FindStation(wanted, LoadLetterStartTable(), lat, lon);
    EXPECT_NEAR(lat, 35.39f, 1e-4f);
    EXPECT_NEAR(lon, 97.6f, 1e-4f);
  }
}

}  // namespace
}  // namespace sm::common
