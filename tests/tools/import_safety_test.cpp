// SPDX-License-Identifier: MIT
// The stormap-import program never deletes what its input does not plainly stand for: the
// imports it refuses change no byte of the data directory, and undo puts back what an
// accepted one changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

test::RunResult Import(const std::vector<std::string>& args, const fs::path& cwd) { return test::RunProgram(SM_IMPORT_EXE, args, cwd); }

// Every file under dir by its path (directories as "<dir>"): with the kept generation, or
// without it (what undo puts back).
std::map<std::string, std::string> Snapshot(const fs::path& dir, bool withGeneration = true) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = fs::relative(it->path(), dir).string();
    if (!withGeneration && path.rfind(".undo", 0) == 0) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    files[path] = it->is_directory() ? std::string("<dir>") : test::ReadFile(it->path());
  }
  return files;
}

const std::string kHeader = "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid,ns,sn,sg,f1,f2,f3,f4,fc\n";

// A row of the database: a one-state report of kind mag (F-scale for tornadoes, inches of
// hail) at a time and place; the date column says yr-mo-dy unless date is given.
std::string Row(int om, int yr, int mo, int dy, const std::string& time, const std::string& st, const std::string& mag,
                const std::string& lat = "35.10", const std::string& lon = "-97.20", const std::string& date = "") {
  char ymd[48];
  std::snprintf(ymd, sizeof ymd, "%04d-%02d-%02d", yr, mo, dy);
  // The state numbers (FIPS) of the states the fixtures use; 0 for the rest.
  const std::map<std::string, int> kStateNumbers = {{"OK", 40}, {"KS", 20}, {"TX", 48}, {"MO", 29}};
  const auto stf = kStateNumbers.find(st);
  return std::to_string(om) + "," + std::to_string(yr) + "," + std::to_string(mo) + "," + std::to_string(dy) + "," +
         (date.empty() ? std::string(ymd) : date) + "," + time + ",3," + st + "," +
         std::to_string(stf == kStateNumbers.end() ? 0 : stf->second) + ",0," + mag + ",0,0,0,0," + lat + "," + lon +
         ",0,0,1,10,1,1,1,27,0,0,0,0\n";
}

// Tornadoes of a year: n rows numbered from first, a minute apart.
std::string Tornadoes(int year, int n, int first = 1, const char* rating = "1") {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += Row(first + i, year, 5, 10 + i, "16:" + std::to_string(10 + i) + ":00", "OK", rating);
  return rows;
}

std::string DailyHail(const std::vector<std::string>& rows) {
  std::string csv = "Time,Size,Location,County,State,Lat,Lon,Comments\n";
  for (const std::string& row : rows) csv += row + "\n";
  return csv;
}

// The records of a yearly file as "kind state monthday number" (daily reports: number "-").
std::vector<std::string> Records(const fs::path& file) {
  const std::string bytes = test::ReadFile(file);
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
    const std::string r = bytes.substr(at, 80);
    std::string om = r.substr(41, 6);
    om.erase(0, om.find_first_not_of(' '));
    out.push_back(r.substr(17, 1) + " " + r.substr(2, 2) + " " + r.substr(7, 4) + " " + (om.empty() ? "-" : om));
  }
  return out;
}

// A zip archive of stored (not packed) members, in the order given.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  const auto put16 = [](std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  const auto put32 = [&](std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  };
  std::string zip;
  std::string directory;
  for (const auto& [name, bytes] : members) {
    const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto offset = static_cast<std::uint32_t>(zip.size());
    for (std::string* out : {&zip, &directory}) {
      const bool central = out == &directory;
      put32(*out, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(*out, 20);
      for (const std::uint32_t v : {10u, 0u, 0u, 0u, 0u}) put16(*out, v);  // version, flags, stored, time, date
      put32(*out, crc);
      put32(*out, size);
      put32(*out, size);
      put16(*out, static_cast<std::uint32_t>(name.size()));
      put16(*out, 0);
      if (central) {
        for (const std::uint32_t v : {0u, 0u, 0u}) put16(*out, v);  // comment, disk, internal attributes
        put32(*out, 0);
        put32(*out, offset);
      }
      *out += name;
    }
    zip += bytes;
  }
  const auto at = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<std::uint32_t>(members.size()));
  put16(zip, static_cast<std::uint32_t>(members.size()));
  put32(zip, static_cast<std::uint32_t>(directory.size()));
  put32(zip, at);
  put16(zip, 0);
  return zip;
}

class ImportSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto write = [&](const char* name, const std::string& bytes) { test::WriteFile(m_dir / name, bytes); };
    write("1955_torn.csv", kHeader + Tornadoes(1955, 3));
    write("1955_hail.csv", kHeader + Row(1, 1955, 1, 17, "16:39:00", "TX", "0.75") + Row(2, 1955, 2, 1, "10:30:00", "MO", "1.75") +
                               Row(3, 1955, 2, 2, "10:30:00", "MO", "2.75") + Row(4, 1955, 3, 2, "10:30:00", "MO", "1.00"));
    write("rows_x.csv", test::ReadFile(m_dir / "1955_hail.csv"));
    write("180615_rpts_hail.csv", DailyHail({"2230,175,X,CLEVELAND,OK,35.10,-97.20,(OUN)", "2300,100,Y,HARRIS,TX,29.80,-95.40,(HGX)",
                                             "2330,125,Z,SEDGWICK,KS,37.70,-97.30,(ICT)"}));
    write("180616_rpts_hail.csv", DailyHail({"2100,150,W,SEDGWICK,KS,37.70,-97.30,(ICT)"}));
    // One Kansas hail report of the database, of the evening of 15 June 2018 (CST).
    write("ks_2018_hail.csv", kHeader + Row(7001, 2018, 6, 15, "17:30:00", "KS", "1.25", "37.70", "-97.30"));
    // Release N+1 (2021-2023) and the release before it (2021-2022), in which the second
    // tornado of 2022 was rated F3 instead of F1.
    write("2021-2023_torn.csv", kHeader + Tornadoes(2021, 3) + Tornadoes(2022, 3) + Tornadoes(2023, 3));
    write("2021-2022_torn.csv", kHeader + Tornadoes(2021, 3) + Tornadoes(2022, 1) + Row(2, 2022, 5, 11, "16:11:00", "OK", "3") +
                                    Row(3, 2022, 5, 12, "16:12:00", "OK", "1"));
    write("2022_torn.csv", kHeader + Tornadoes(2022, 1));
    write("one_2023_torn.csv", kHeader + Tornadoes(2023, 1, 50));
    write("1990_torn.csv", kHeader + Tornadoes(1990, 5));
    const std::string whole = kHeader + Tornadoes(1990, 5, 100);
    write("1990_cut_torn.csv", whole.substr(0, whole.size() - 40));
    write("1990_quote_torn.csv", whole.substr(0, whole.size() - 1) + ",\"an open note");
    std::string failing = kHeader + Tornadoes(1990, 7, 200);
    for (int i = 0; i < 3; ++i) failing += Row(300 + i, 1990, 6, 1, "12:00:00", "OK", "7");
    write("1990_failing_torn.csv", failing);
    write("2001-2011_torn.csv", kHeader + Tornadoes(2001, 3) + Tornadoes(2011, 3, 10));
    // 2011 with one row whose year says 2001 (the date says 2011).
    write("2011_torn.csv", kHeader + Row(10, 2011, 5, 10, "16:10:00", "OK", "1") +
                               Row(11, 2001, 10, 13, "16:11:00", "OK", "1", "35.10", "-97.20", "2011-10-13") +
                               Row(12, 2011, 5, 12, "16:12:00", "OK", "1"));
    static constexpr char kAppleDouble[] = "\0\5\26\7\0\2\0\0Mac OS X        ";
    std::string resourceFork(kAppleDouble, sizeof kAppleDouble - 1);
    resourceFork += std::string(60, '\0');
    write("1990_torn.csv.zip", StoredZip({{"__MACOSX/._1990_torn.csv", resourceFork}, {"1990_torn.csv", kHeader + Tornadoes(1990, 5)},
                                          {".DS_Store", std::string("\0\0\0\1Bud1", 8)}}));
    write("resource_fork_torn.csv", resourceFork + "\n1,2,3\n");
    write("states_torn.csv", kHeader + Row(1, 1990, 5, 1, "16:00:00", "<&", "1") + Row(2, 1990, 5, 2, "16:00:00", "\xFF\xFE", "1") +
                                 Row(3, 1990, 5, 3, "16:00:00", "ok", "1"));
    write("180617_rpts_hail.csv", DailyHail({"2230,175,X,CLEVELAND,\xFF\xFE,35.10,-97.20,(OUN)"}));
  }

  fs::path Data(const std::string& name) const { return m_dir / name; }
  const fs::path& Dir() const { return m_dir.Path(); }

  // Runs each import of steps into data; every one must succeed.
  void Prepare(const fs::path& data, const std::vector<std::vector<std::string>>& steps) const {
    for (const auto& inputs : steps) {
      std::vector<std::string> args{"reports", "--data", data.string()};
      args.insert(args.end(), inputs.begin(), inputs.end());
      const test::RunResult run = Import(args, Dir());
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
  }

  test::TempDir m_dir;
};

// Each import is refused (status 1), says why, and leaves every byte of the data directory
// as it was, its kept generation and lock among them.
TEST_F(ImportSafety, ARefusedImportChangesNoByte) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> before;  // imports that make the directory
    std::vector<std::string> refused;              // options and inputs of the refused one
    const char* message;
  };
  const Case kCases[] = {
      {"--kind against the name", {{"1955_torn.csv"}}, {"--kind", "torn", "1955_hail.csv"},
       "1955_hail.csv: its name says it holds hail, but --kind says tornadoes; the file is not read"},
      {"--kind against a daily header", {{"1955_torn.csv"}}, {"--kind", "torn", "180615_rpts_hail.csv"},
       "180615_rpts_hail.csv:1: a header of hail, but --kind says tornadoes"},
      {"hail read as tornadoes fails its checks", {{"1955_torn.csv"}}, {"--kind", "torn", "rows_x.csv"},
       "rows_x.csv: 3 of its 4 rows cannot be used (more than 1 in 20)"},
      {"rows failing beyond a small share", {{"1990_torn.csv"}}, {"1990_failing_torn.csv"},
       "1990_failing_torn.csv: 3 of its 10 rows cannot be used"},
      {"an older release", {{"2021-2023_torn.csv"}}, {"2021-2022_torn.csv"},
       "2021-2022_torn.csv: holds the tornado records of 2021-2022, but the data directory (with the files given before "
       "it) holds them from the database up to 2023: an older release"},
      {"an older release after the newer in one import", {{"1955_torn.csv"}}, {"2021-2023_torn.csv", "2021-2022_torn.csv"},
       "2021-2022_torn.csv: holds the tornado records of 2021-2022"},
      {"far fewer reports of a year", {{"2021-2023_torn.csv"}}, {"2022_torn.csv"},
       "2022_torn.csv: holds 1 tornado record of 2022, where the data directory (with the files given before it) holds 3"},
      {"a file cut inside a row", {{"1990_torn.csv"}}, {"1990_cut_torn.csv"},
       "1990_cut_torn.csv:6: the file ends inside this row (15 fields of 29, and no line end): it was cut short"},
      {"a file cut inside a quoted field", {{"1990_torn.csv"}}, {"1990_quote_torn.csv"},
       "1990_quote_torn.csv:6: the file ends inside this row (in a quoted field, and no line end)"},
      {"a header of bytes, told whole", {{"1990_torn.csv"}}, {"resource_fork_torn.csv"},
       "\\x00\\x00\": neither a database header (om,yr,mo,dy,...) nor a daily one"},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.what);
    const fs::path data = Dir() / ("data" + std::to_string(i));
    Prepare(data, c.before);
    const auto before = Snapshot(data);
    for (const bool quiet : {false, true}) {
      std::vector<std::string> args{"reports", "--data", data.string()};
      if (quiet) args.insert(args.begin(), "--quiet");
      args.insert(args.end(), c.refused.begin(), c.refused.end());
      const test::RunResult run = Import(args, Dir());
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_THAT(run.err, HasSubstr(c.message));
      EXPECT_EQ(run.err.back(), '\n') << "told whole";
      EXPECT_EQ(Snapshot(data), before);
    }
  }
}

// Each import is accepted, does only what its input stands for, and undo puts every byte of
// the data directory back; a second undo does the import again.
TEST_F(ImportSafety, AnAcceptedImportReplacesOnlyWhatItsInputStandsForAndUndoPutsItBack) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> before;
    std::vector<std::string> accepted;
    const char* message;  // on standard error
    const char* file;     // a yearly file of the data directory, and its records after the import
    std::vector<std::string> records;
  };
  const Case kCases[] = {
      {"--kind for a name that does not say", {{"1955_torn.csv"}}, {"--kind", "hail", "rows_x.csv"}, "", "SVR1955",
       {"6 TX 0117 1", "1 OK 0510 1", "1 OK 0511 2", "1 OK 0512 3", "6 MO 0201 2", "6 MO 0202 3", "6 MO 0302 4"}},
      {"a row whose year and date disagree", {{"2001-2011_torn.csv"}}, {"2011_torn.csv"},
       "2011_torn.csv:3: yr 2001, mo 10, dy 13 and date 2011-10-13 disagree; the row is not imported", "SVR2011",
       {"1 OK 0510 10", "1 OK 0512 12"}},
      // The year the row claims keeps every tornado.
      {"... and its year stays", {{"2001-2011_torn.csv"}}, {"2011_torn.csv"}, "", "SVR2001",
       {"1 OK 0510 1", "1 OK 0511 2", "1 OK 0512 3"}},
      // The Kansas report of the evening of 15 June supersedes the Kansas daily report of
      // that convective day; Oklahoma, Texas and the next day's Kansas report stay.
      {"an excerpt supersedes the daily reports of its state and day", {{"180615_rpts_hail.csv", "180616_rpts_hail.csv"}},
       {"--excerpt", "ks_2018_hail.csv"}, "", "SVR2018", {"6 KS 0615 7001", "6 OK 0615 -", "6 TX 0615 -", "6 KS 0616 -"}},
      {"an older release when asked for", {{"2021-2023_torn.csv"}}, {"--allow-older", "2021-2022_torn.csv"}, "", "TORN2022",
       {"1 OK 0510 1", "1 OK 0511 2", "1 OK 0512 3"}},
      // Records of an excerpt are no release that a release could be older than.
      {"a release after an excerpt of a later year", {{"--excerpt", "one_2023_torn.csv"}}, {"2021-2022_torn.csv"}, "",
       "TORN2023", {"1 OK 0510 50"}},
      {"a zip with members of another archiver", {{"1955_torn.csv"}}, {"1990_torn.csv.zip"},
       "1990_torn.csv.zip: 2 members of another system's archiver (__MACOSX/._1990_torn.csv, ...) hold no data; left out\n",
       "TORN1990", {"1 OK 0510 1", "1 OK 0511 2", "1 OK 0512 3", "1 OK 0513 4", "1 OK 0514 5"}},
      {"state letters that are none", {{"1955_torn.csv"}}, {"states_torn.csv"},
       "states_torn.csv:3: state \"\\xFF\\xFE\" is no two-letter abbreviation; stored as ??", "SVR1990",
       {"1 ?? 0501 1", "1 ?? 0502 2", "1 OK 0503 3"}},
      {"daily state letters that are none", {{"1955_torn.csv"}}, {"180617_rpts_hail.csv"},
       "180617_rpts_hail.csv:2: state \"\\xFF\\xFE\" is no two-letter abbreviation; stored as ??, state number 0", "SVR2018",
       {"6 ?? 0617 -"}},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.what);
    const fs::path data = Dir() / ("data" + std::to_string(i));
    Prepare(data, c.before);
    const auto before = Snapshot(data, false);
    std::vector<std::string> args{"reports", "--data", data.string()};
    args.insert(args.end(), c.accepted.begin(), c.accepted.end());
    const test::RunResult run = Import(args, Dir());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_THAT(Records(data / c.file), ::testing::UnorderedElementsAreArray(c.records));
    const auto after = Snapshot(data, false);
    ASSERT_NE(after, before);
    const test::RunResult undo = Import({"undo", "--data", data.string()}, Dir());
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_THAT(undo.out, HasSubstr("put back as before \"stormap-import reports --data "));
    EXPECT_EQ(Snapshot(data, false), before);
    ASSERT_EQ(Import({"undo", "--data", data.string()}, Dir()).exitCode, 0);
    EXPECT_EQ(Snapshot(data, false), after) << "a second undo redoes";
  }
}

// Every file an import writes into the data directory is kept and put back, the watch and
// outlook files and the note beside the demonstration among them.
TEST_F(ImportSafety, UndoPutsBackEveryFileOfTheDataDirectory) {
  const fs::path data = Dir() / "data";
  Prepare(data, {{"1955_torn.csv"}});
  test::WriteFile(data / "WW2049", "an earlier watch file\r\n");
  const auto before = Snapshot(data, false);
  const test::RunResult demo = Import({"demo", "--data", data.string()}, Dir());
  ASSERT_EQ(demo.exitCode, 0) << demo.err;
  for (const char* name : {"SVR2049", "TORN2049", "WW2049", "ACS2049", "DEMONSTRATION.TXT"}) {
    EXPECT_NE(test::ReadFile(data / name), before.count(name) != 0 ? before.at(name) : "") << name;
  }
  const test::RunResult undo = Import({"undo", "--data", data.string()}, Dir());
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_THAT(undo.out, HasSubstr("1 file as it was (WW2049), 4 files that were not there removed (ACS2049, DEMONSTRATION.TXT, SVR2049, TORN2049)"));
  EXPECT_EQ(Snapshot(data, false), before);
}

// What an excerpt supersedes does not depend on the order of the imports, and a whole year of
// the database then supersedes every daily report of its kind and year.
TEST_F(ImportSafety, AnExcerptSupersedesTheSameDailyReportsInEitherOrder) {
  const fs::path first = Dir() / "excerpt-first";
  const fs::path second = Dir() / "daily-first";
  Prepare(first, {{"--excerpt", "ks_2018_hail.csv"}, {"180615_rpts_hail.csv", "180616_rpts_hail.csv"}});
  Prepare(second, {{"180615_rpts_hail.csv", "180616_rpts_hail.csv"}, {"--excerpt", "ks_2018_hail.csv"}});
  EXPECT_EQ(test::ReadFile(first / "SVR2018"), test::ReadFile(second / "SVR2018"));
  EXPECT_EQ(Records(first / "SVR2018").size(), 4u);
  EXPECT_EQ(test::ReadFile(first / "EXCERPT2018"), "hail\n");
  // A release of the whole year: the excerpt's kind is no longer known from excerpts only.
  test::WriteFile(Data("2018_hail.csv"), kHeader + Row(7001, 2018, 6, 15, "17:30:00", "KS", "1.25", "37.70", "-97.30") +
                                             Row(7002, 2018, 6, 15, "17:40:00", "OK", "1.75"));
  Prepare(first, {{"2018_hail.csv"}});
  EXPECT_THAT(Records(first / "SVR2018"), ::testing::ElementsAre("6 KS 0615 7001", "6 OK 0615 7002"));
  EXPECT_FALSE(fs::exists(first / "EXCERPT2018"));
}

// What an import removes is said for each year, even with --quiet; --dry-run says it all
// and writes nothing; an import that changes nothing keeps the generation of the one before.
TEST_F(ImportSafety, RemovalsAreToldAndADryRunWritesNothing) {
  const fs::path data = Dir() / "data";
  Prepare(data, {{"2021-2023_torn.csv"}});
  const auto before = Snapshot(data);
  // 2022's second tornado is re-rated (so replaced); the other years are the same and are
  // not written again.
  const char* const kLine = "SVR2022: 3 records (1 new, 2 already there, 0 kept from earlier imports; 1 replaced or "
                            "superseded); TORN2022: 3 records\n";
  const test::RunResult dry = Import({"reports", "--data", data.string(), "--dry-run", "--allow-older", "2021-2022_torn.csv"}, Dir());
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_THAT(dry.out, HasSubstr(kLine));
  EXPECT_THAT(dry.out, HasSubstr("--dry-run: nothing was written\n"));
  EXPECT_EQ(Snapshot(data), before);
  const test::RunResult nowhere = Import({"reports", "--data", (Dir() / "none").string(), "--dry-run", "1990_torn.csv"}, Dir());
  EXPECT_EQ(nowhere.exitCode, 0) << nowhere.err;
  EXPECT_FALSE(fs::exists(Dir() / "none"));

  const test::RunResult quiet = Import({"--quiet", "reports", "--data", data.string(), "--allow-older", "2021-2022_torn.csv"}, Dir());
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, std::string("stormap-import: ") + kLine) << "only the year that loses records";
  const auto after = Snapshot(data, false);
  // The same again changes nothing, and undo still undoes the import before it.
  const test::RunResult again = Import({"reports", "--data", data.string(), "--allow-older", "2021-2022_torn.csv"}, Dir());
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(Snapshot(data, false), after);
  ASSERT_EQ(Import({"undo", "--data", data.string()}, Dir()).exitCode, 0);
  std::map<std::string, std::string> expected = before;
  std::erase_if(expected, [](const auto& file) { return file.first.rfind(".undo", 0) == 0; });
  EXPECT_EQ(Snapshot(data, false), expected);

  // Nothing to undo in a directory no import has changed.
  fs::create_directories(Dir() / "empty");
  const test::RunResult nothing = Import({"undo", "--data", (Dir() / "empty").string()}, Dir());
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_THAT(nothing.err, HasSubstr("there is no import to undo"));
}

}  // namespace
}  // namespace sm::importer
