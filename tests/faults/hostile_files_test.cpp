// SPDX-License-Identifier: MIT
// The programs on files that are no files of their kind: FIFOs and devices in a data file's
// place, files of gigabytes without a line end, archives that claim sizes they do not hold.
// Every run ends, names the file and why, and stays within a small memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "faults/fault_fixtures.hpp"
#include "faults/fault_run.hpp"
#include "support/test_support.hpp"

namespace sm::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr const char* kPeriod = "052090 1200 052190 1200 OKC 1";
// Every run here stays well within this; today's machines give each run far more.
constexpr long kMemoryLimitBytes = 256L << 20;
constexpr long kLargestPeakKb = 100L << 10;
constexpr double kTimeoutSeconds = 30;

enum class Program { Stormap, Mapshow, Importer };

std::string ExeOf(Program p) {
  switch (p) {
    case Program::Stormap: return SM_STORMAP_EXE;
    case Program::Mapshow: return SM_MAPSHOW_EXE;
    case Program::Importer: return SM_IMPORT_EXE;
  }
  return {};
}

std::vector<std::string> HeadlessArgs(Program p, const fs::path& out, std::vector<std::string> args) {
  if (p != Program::Importer) args.insert(args.begin(), {"--no-window", "--png", (out / "map.png").string(), "--keys", "x"});
  return args;
}

// A file of size bytes that are all NUL, without a line end: made sparse, so that it costs
// no disk.
void WriteNulFile(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  WriteFile(path, "");
  fs::resize_file(path, size);
}

void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A one-file archive whose file is deflated from body but whose directory claims size bytes,
// laid out by the zip format's own tables.
std::string ArchiveClaiming(const std::string& name, const std::string& body, std::uint32_t size) {
  std::string packed(compressBound(static_cast<uLong>(body.size())) + 64, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  auto header = [&](std::uint32_t signature, bool central) {
    std::string h;
    Put32(h, signature);
    if (central) Put16(h, 20);
    Put16(h, 20);
    Put16(h, 0);
    Put16(h, 8);  // deflated
    Put16(h, 0);
    Put16(h, 0);
    Put32(h, crc);
    Put32(h, static_cast<std::uint32_t>(packed.size()));
    Put32(h, size);
    Put16(h, static_cast<std::uint32_t>(name.size()));
    Put16(h, 0);
    if (central) {
      Put16(h, 0);
      Put16(h, 0);
      Put16(h, 0);
      Put32(h, 0);
      Put32(h, 0);  // local header at 0
    }
    return h + name;
  };
  std::string zip = header(0x04034b50, false) + packed;
  const std::size_t directory = zip.size();
  zip += header(0x02014b50, true);
  const std::size_t directorySize = zip.size() - directory;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 1);
  Put16(zip, 1);
  Put32(zip, static_cast<std::uint32_t>(directorySize));
  Put32(zip, static_cast<std::uint32_t>(directory));
  Put16(zip, 0);
  return zip;
}

// A small installation with a report, a watch, an outlook, a saved image and a grid.
class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFaultInstallation(m_dir.Path());
    WriteFile(m_dir / "data" / "SVR1990", ReportRecord("0520", "1530", '1', "3530", "09730"));
    WriteFile(m_dir / "data" / "WW1990", WatchLine(1) + "\r\n");
    WriteFile(m_dir / "data" / "ACS1990", " 6  1 90 05 20 0700 0700 SLGT\r\n3500 09700 3600 09700 3600 09600\r\n");
    for (int plane = 0; plane < 4; ++plane) WriteFile(m_dir / "images" / ("OLD.BP" + std::to_string(plane)), PlaneFile(0x55));
    WriteFile(m_dir / "images" / "OLD.ATT", std::string(kPeriod) + "\r\nOKC\r\n 1 \r\n");
    WriteFile(m_dir / "LIST.ITI", "OLD\r\n");
    WriteFile(m_dir / "grids" / "G.GRD", std::string(kGridFileBytes, '\0'));
    WriteFile(m_dir / "in.csv", "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid\n"
                                "1,1990,5,20,1990-05-20,15:30:00,3,OK,40,1,2,0,0,0,0,35.5,-97.5,0,0,1,10\n");
    fs::create_directories(m_dir / "import");
  }

  FaultRunResult Run(Program p, const std::vector<std::string>& args) {
    Fault fault;
    fault.timeoutSeconds = kTimeoutSeconds;
    fault.memoryLimitBytes = kMemoryLimitBytes;
    return RunUnderFault(ExeOf(p), HeadlessArgs(p, m_out.Path(), args), m_dir.Path(), m_out.Path(), fault);
  }

  TempDir m_dir;  // the installation
  TempDir m_out;  // standard output and error, the picture
};

struct HostileCase {
  const char* what;
  Program program;
  std::vector<std::string> args;
  const char* file;     // below the installation: what is put in its place
  std::string message;  // what standard error says
};

const std::vector<std::string> kImportArgs = {"reports", "--data", "import", "--kind", "torn", "in.csv"};

TEST_F(HostileFiles, NoRegularFileIsReadAndTheRunEnds) {
  enum class Kind { Fifo, Zero };
  struct Case : HostileCase {
    Kind kind;
  };
  const Case kCases[] = {
      {{"FIFO as a yearly report file", Program::Stormap, {kPeriod}, "data/SVR1990", "SVR1990: is a FIFO"}, Kind::Fifo},
      {{"FIFO as a yearly watch file", Program::Stormap, {std::string(kPeriod) + " WT WS X"}, "data/WW1990", "WW1990: no watches read for 1990: is a FIFO"}, Kind::Fifo},
      {{"FIFO as the configuration", Program::Stormap, {kPeriod}, "stormap.cfg", "stormap.cfg: is a FIFO"}, Kind::Fifo},
      {{"FIFO as the station file", Program::Stormap, {kPeriod}, "STANDARD.STN", "STANDARD.STN: is a FIFO"}, Kind::Fifo},
      {{"FIFO as a plane file", Program::Stormap, {std::string(kPeriod) + " MAPLOAD=OLD"}, "images/OLD.BP2", "OLD.BP2: image plane not loaded: is a FIFO"}, Kind::Fifo},
      {{"FIFO as a grid file", Program::Stormap, {std::string(kPeriod) + " GRID=G"}, "grids/G.GRD", "G.GRD: grid not created: is a FIFO"}, Kind::Fifo},
      {{"FIFO as an image list", Program::Mapshow, {"LIST"}, "LIST.ITI", "LIST.ITI: is a FIFO"}, Kind::Fifo},
      {{"FIFO as an import CSV", Program::Importer, kImportArgs, "in.csv", "in.csv: cannot read: is a FIFO"}, Kind::Fifo},
      {{"/dev/zero as a yearly report file", Program::Stormap, {kPeriod}, "data/SVR1990", "SVR1990: is a character device"}, Kind::Zero},
      {{"/dev/zero as a yearly watch file", Program::Stormap, {std::string(kPeriod) + " WT WS X"}, "data/WW1990", "WW1990: no watches read for 1990: is a character device"}, Kind::Zero},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path path = m_dir / c.file;
    const std::string saved = ReadFile(path);
    fs::remove(path);
    if (c.kind == Kind::Fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", path);
    }
    const FaultRunResult result = Run(c.program, c.args);
    EXPECT_FALSE(result.timedOut) << "the run did not end in " << kTimeoutSeconds << " s";
    EXPECT_THAT(result.err, HasSubstr(c.message));
    fs::remove(path);
    WriteFile(path, saved);
  }
}

TEST_F(HostileFiles, FilesWithoutLineEndsAndFalseSizesAreReadInBoundedMemory) {
  constexpr std::uintmax_t kTwoGigabytes = std::uintmax_t{2} << 30;
  struct Case : HostileCase {
    std::uintmax_t nulBytes;  // the file becomes this many NUL bytes; 0: contents instead
    std::string contents;
    int exitCode;
  };
  // The CSV of a 200 MB line is written piece by piece: a test process holding it would
  // lend its memory to the programs it starts until they exec.
  const fs::path longLineCsv = m_dir / "long.csv";
  {
    std::ofstream csv(longLineCsv, std::ios::binary);
    csv << "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid\n";
    const std::string piece(1u << 20, 'x');
    for (int i = 0; i < 200; ++i) csv << piece;
    csv << "\n1,1990,5,20,1990-05-20,15:30:00,3,OK,40,1,2,0,0,0,0,35.5,-97.5,0,0,1,10\n";
  }
  const Case kCases[] = {
      {{"2 GB of NUL bytes as a yearly watch file", Program::Stormap, {std::string(kPeriod) + " WT WS X"}, "data/WW1990",
        "WW1990: line 1 is longer than 1024 characters"}, kTwoGigabytes, {}, 0},
      {{"2 GB of NUL bytes as a yearly outlook file", Program::Stormap, {std::string(kPeriod) + " OTLK=0700"}, "data/ACS1990",
        "ACS1990: line 1 is longer than 1024 characters"}, kTwoGigabytes, {}, 0},
      {{"2 GB of NUL bytes as the projection parameters", Program::Stormap, {kPeriod}, "PCCARTO.DAT",
        "PCCARTO.DAT: line 1 is longer than 256 characters"}, kTwoGigabytes, {}, 4},
      {{"2 GB of NUL bytes as an attribute file", Program::Stormap, {std::string(kPeriod) + " MAPLOAD=OLD"}, "images/OLD.ATT",
        "OLD.ATT: map attributes not read: line 1 is longer than 65536 characters"}, kTwoGigabytes, {}, 3},
      {{"2 GB of NUL bytes as an image list", Program::Mapshow, {"LIST"}, "LIST.ITI",
        "LIST.ITI: line 1 is longer than 4096 characters"}, kTwoGigabytes, {}, 1},
      {{"GRID= over a 2 GB grid file", Program::Stormap, {std::string(kPeriod) + " GRID=G"}, "grids/G.GRD",
        "G.GRD: grid not created: the file is longer than 1048576 bytes"}, kTwoGigabytes, {}, 0},
      {{"an archive of 200 bytes that claims a 4 GB file", Program::Importer,
        {"reports", "--data", "import", "--kind", "torn", "in.zip"}, "in.zip",
        "in.zip: 1990_torn.csv holds " + std::to_string(ReadFile(m_dir / "in.csv").size()) +
            " bytes, not its declared 4294967295"}, 0,
       ArchiveClaiming("1990_torn.csv", ReadFile(m_dir / "in.csv"), 0xFFFFFFFFu), 1},
      {{"a CSV line of 200 MB", Program::Importer, {"reports", "--data", "import", "--kind", "torn", "long.csv"},
        "long.csv", "long.csv:2: line longer than 65536 characters, which no report row is; skipped"}, 0, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path path = m_dir / c.file;
    // A file that was made for the case beforehand is not kept (it is large).
    const bool madeBefore = c.nulBytes == 0 && c.contents.empty();
    const std::string saved = fs::exists(path) && !madeBefore ? ReadFile(path) : std::string();
    if (c.nulBytes > 0) {
      WriteNulFile(path, c.nulBytes);
    } else if (!c.contents.empty()) {
      WriteFile(path, c.contents);
    }
    const FaultRunResult result = Run(c.program, c.args);
    EXPECT_FALSE(result.timedOut) << "the run did not end in " << kTimeoutSeconds << " s";
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    if (!kAddressSanitizer) {
      EXPECT_LT(result.peakKb, kLargestPeakKb) << "peak memory in KiB";
    }
    fs::remove(path);
    if (!saved.empty()) WriteFile(path, saved);
  }
  // The row after the long line was imported.
  EXPECT_EQ(fs::file_size(m_dir / "import" / "SVR1990"), 80U * 1);
}

// Outline files are read without a parse tree of the whole: a file of many features is held
// one feature at a time, and an outline larger than memory is told, not an abort.
TEST_F(HostileFiles, OutlineFilesAreReadOneOutlineAtATime) {
  // About 60 MB either way, written piece by piece; the sanitized build, which holds no
  // memory limit and reads far slower, reads a twentieth of the features.
  constexpr int kFeatures = kAddressSanitizer ? 300 : 6000;
  {
    std::ofstream many(m_dir / "many.json", std::ios::binary);
    many << R"({"type":"FeatureCollection","features":[)";
    std::string values;
    for (int i = 0; i < 5000; ++i) values += "0,";
    values += "0";
    for (int i = 0; i < kFeatures; ++i) {
      many << (i == 0 ? "" : ",") << R"({"type":"Feature","properties":{"name":"F)" << i << R"(","values":[)" << values
           << R"(]},"geometry":{"type":"LineString","coordinates":[[-97.5,35.25],[-97.5,35.3]]}})";
    }
    many << "]}";
    std::ofstream one(m_dir / "one.json", std::ios::binary);
    one << R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[)";
    std::string points;
    for (int i = 0; i < 1000; ++i) points += "[-97.5" + std::to_string(i % 10) + ",35.2" + std::to_string(i % 7) + "],";
    for (int i = 0; i < 3600; ++i) one << points;
    one << "[-97.5,35.25]]}}";
  }
  struct Case {
    const char* what;
    const char* file;
    int exitCode;
    std::string message;
    bool bounded;  // held under the peak of every bounded reader
  };
  const Case kCases[] = {
      {"features each with 10 KB of other numbers", "many.json", 0, "no county outlines given", true},
      {"one line of 3.6 million points", "one.json", 1,
       "one.json: out of memory while reading it: an outline in it is larger than the memory this import may use", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (kAddressSanitizer && !c.bounded) continue;  // no address space limit holds there
    const FaultRunResult result = Run(Program::Importer, {"outlines", "--output", "maps", "--states", c.file});
    EXPECT_FALSE(result.timedOut) << "the run did not end in " << kTimeoutSeconds << " s";
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    if (c.bounded && !kAddressSanitizer) {
      EXPECT_LT(result.peakKb, kLargestPeakKb) << "peak memory in KiB";
    }
  }
  EXPECT_THAT(ReadFile(m_dir / "maps" / "PCMAP.DAT"),
              HasSubstr("F" + std::to_string(kFeatures - 1) + "\r\n2\r\n35.25,97.50\r\n35.30,97.50\r\n"));
}

// A product line of any length is read in one pass and no stack: lines far longer than any
// product has, each of which once overflowed the stack of a pattern matcher.
TEST_F(HostileFiles, ProductLinesOfAnyLengthAreParsedInOnePass) {
  const std::string saw = "WWUS30 KWNS 100329\nSAW3\nSPC AWW 100329\n";
  const std::string watchLine = "WW 503 SEVERE TSTM NE SD 100335Z - 100900Z";
  const std::string axisEnds = "75W MHN/MULLEN NE/ - 35NNE ONL/O'NEILL NE/\n";
  const std::string corners = "LAT...LON 42970252 43889841 42009841 41090252\n";
  std::string points;
  for (int i = 0; i < 2900; ++i) points += " " + std::to_string(3000 + i % 1000) + "9700";
  const std::string outlook =
      "WUUS01 KWNS 061251\nPTSDY1\n\nDAY 1 CONVECTIVE OUTLOOK AREAL OUTLINE\n0750 AM CDT TUE MAY 06 2014\n\n"
      "VALID TIME 061300Z - 071200Z\n\nCATEGORICAL OUTLOOK POINTS DAY 1\n\nSLGT  " + points + "\n&&\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* file;
    std::string text;
    const char* summary;  // standard output
  };
  const std::vector<std::string> watches = {"watches", "--data", "import", "--month", "2019-05", "SAW.txt"};
  const Case kCases[] = {
      {"an outlook line of 2,900 points", {"outlooks", "--data", "import", "PTS.txt"}, "PTS.txt", outlook,
       "1 product: 1 outlook with 1 area, 0 not used"},
      {"a watch line of 30 KB", watches, "SAW.txt",
       saw + watchLine + std::string(30000, ' ') + "X\nAXIS..65 STATUTE MILES NORTH AND SOUTH OF LINE..\n" + axisEnds + corners,
       "1 product: 1 watch, "},
      {"an AXIS line of 100 KB of blanks", watches, "SAW.txt",
       saw + watchLine + "\nAXIS.." + std::string(100000, ' ') + "65 STATUTE MILES NORTH AND SOUTH OF LINE..\n" + axisEnds + corners,
       "1 product: 1 watch, "},
      {"an AXIS line of 100 KB of blanks before its side words", watches, "SAW.txt",
       saw + watchLine + "\nAXIS..65 STATUTE MILES" + std::string(100000, ' ') + "NORTH AND SOUTH" + std::string(100000, ' ') +
           "OF LINE..\n" + axisEnds + corners,
       "1 product: 1 watch, "},
      {"a valid time after 100 KB of blanks and digits", watches, "SAW.txt",
       saw + "WW 503 SEVERE TSTM NE SD " + std::string(50000, '1') + std::string(50000, ' ') + "100335Z - 100900Z\n" + corners,
       "1 product: 1 watch, "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFile(m_dir / c.file, c.text);
    const FaultRunResult result = Run(Program::Importer, c.args);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr(c.summary)) << result.err;
  }
}


// Values at the ends of what the readers accept end the run or are stored held in range;
// none reaches an integer conversion out of its range (the sanitized build checks that), and
// text from a file is shown on standard output as text, never as terminal commands.
TEST_F(HostileFiles, ValuesAtTheEndsOfTheirRangesAreHeldAndTextIsShownEscaped) {
  struct Case {
    const char* what;
    Program program;
    std::vector<std::string> args;
    const char* file;
    std::string contents;
    int exitCode;
    std::string out;  // expected in standard output
    std::string err;  // expected in standard error
  };
  const std::string header = "om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid\n";
  const std::string escapes = "\x1B[2J\x1B]0;X\x07";
  const Case kCases[] = {
      {"a reference latitude at the pole, counted into a grid", Program::Stormap, {std::string(kPeriod) + " GRID=G"},
       "PCCARTO.DAT", "-90,97.5\n100\n0,0\n0,0\n", 0, "", ""},
      {"a scale of 1E38, counted into a grid", Program::Stormap, {std::string(kPeriod) + " GRID=G"}, "PCCARTO.DAT",
       "35,97.5\n1e38\n0,0\n0,0\n", 0, "", ""},
      {"a year of 99999999999", Program::Importer, kImportArgs, "in.csv",
       header + "1,99999999999,5,20,1990-05-20,15:30:00,3,OK,40,1,2,0,0,0,0,35.5,-97.5,0,0,1,10\n", 0, "",
       "no valid date (yr 99999999999, mo 5, dy 20)"},
      {"a wind speed of 1E300", Program::Importer, {"reports", "--data", "import", "--kind", "wind", "in.csv"}, "in.csv",
       header + "1,1990,5,20,1990-05-20,15:30:00,3,OK,40,1,1e300,0,0,0,0,35.5,-97.5,0,0,0,0\n", 0, "", ""},
      {"an injury count of 1E300", Program::Importer, kImportArgs, "in.csv",
       header + "1,1990,5,20,1990-05-20,15:30:00,3,OK,40,1,2,1e300,0,0,0,35.5,-97.5,0,0,1,10\n", 0, "",
       "do not fit the record; stored as"},
      // One row's time that is no number does not end the import of the others.
      {"a time of colons", Program::Importer, kImportArgs, "in.csv",
       header + "1,1990,5,20,1990-05-20,15::,3,OK,40,1,2,0,0,0,0,35.5,-97.5,0,0,1,10\n"
                "2,1990,5,20,1990-05-20,15:30:00,3,OK,40,1,2,0,0,0,0,35.5,-97.5,0,0,1,10\n",
       0, "in.csv: 2 rows, 1 record, 1 row not used", "in.csv:2: time \"15::\" is not hh:mm:ss"},
      {"a header of another kind of file", Program::Importer, kImportArgs, "in.csv",
       "Date,Location,Remarks\n1990-05-20,Norman,hail\n", 1, "", "in.csv:1: unknown header \"Date,Location,Remarks\""},
      {"an attribute file naming a station of terminal commands", Program::Stormap, {"052090 1200 052190 1200 MAPLOAD=OLD"},
       "images/OLD.ATT", std::string(kPeriod) + "\r\n" + escapes + "\r\n 1 \r\n", 3,
       "\\x1B[2J\\x1B]0;X\\x07 NOT FOUND IN MASTER LIST - PROGRAM ABORTED\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path path = m_dir / c.file;
    const std::string saved = ReadFile(path);
    WriteFile(path, c.contents);
    const FaultRunResult result = Run(c.program, c.args);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_THAT(result.out, HasSubstr(c.out));
    EXPECT_THAT(result.out, Not(HasSubstr("\x1B")));
    EXPECT_THAT(result.err, HasSubstr(c.err));
    EXPECT_THAT(result.err, Not(HasSubstr("runtime error")));
    WriteFile(path, saved);
  }
}


// A name given for an image, a grid or an image list entry names a file in its directory;
// one that leads elsewhere is refused with a message, and nothing is written outside.
TEST_F(HostileFiles, NamesThatLeaveTheirDirectoryAreRefused) {
  struct Case {
    const char* what;
    Program program;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
    std::vector<fs::path> notWritten;  // files the name would have made outside
  };
  const fs::path above = m_dir.Path().parent_path();
  WriteFile(m_dir / "CLIMB.ITI", "OLD\r\n../../OLD\r\n");
  const Case kCases[] = {
      {"MAPSAVE= two directories up", Program::Stormap, {std::string(kPeriod) + " MAPSAVE=../../x"}, 0,
       "stormap: MAPSAVE=../../X: \"..\" leads out of the directory (the image directory images); the image is not saved\n",
       {above / "X.BP0", above / "X.ATT"}},
      {"MAPSAVE= up with backslashes", Program::Stormap, {std::string(kPeriod) + " MAPSAVE=..\\..\\y"}, 0,
       "MAPSAVE=..\\..\\Y: \"..\" leads out of the directory", {above / "Y.BP0", above / "..\\..\\Y.BP0"}},
      {"MAPSAVE= here and then up", Program::Stormap, {std::string(kPeriod) + " MAPSAVE=./../z"}, 0,
       "MAPSAVE=./../Z: \"..\" leads out of the directory", {m_dir / "Z.BP0"}},
      {"MAPSAVE= an absolute path", Program::Stormap, {std::string(kPeriod) + " MAPSAVE=/tmp/ab"}, 0,
       "MAPSAVE=/TMP/AB: an absolute path names a file outside the directory", {"/tmp/AB.BP0"}},
      {"MAPSAVE= a control character", Program::Stormap, {std::string(kPeriod) + " MAPSAVE=A\x1B" "B"}, 0,
       "MAPSAVE=A\\x1BB: the name holds a control character", {m_dir / "images" / "A\x1B" "B.BP0"}},
      {"GRID= two directories up", Program::Stormap, {std::string(kPeriod) + " GRID=../../g"}, 0,
       "stormap: GRID=../../G: \"..\" leads out of the directory (the grid directory grids); no grid counted\n",
       {above / "G.GRD", above / "G.ATT"}},
      {"MAPLOAD= one directory up", Program::Stormap, {std::string(kPeriod) + " MAPLOAD=../OLD"}, 0,
       "MAPLOAD=../OLD: \"..\" leads out of the directory (the image directory images); no image loaded\n", {}},
      {"SGL= two directories up", Program::Mapshow, {"SGL=../../X"}, 1,
       "mapshow: SGL=../../X: \"..\" leads out of the directory (the image directory images)\n", {}},
      {"an image list entry two directories up", Program::Mapshow, {"CLIMB"}, 1,
       "CLIMB.ITI: image name ../../OLD: \"..\" leads out of the directory (the image directory images)\n", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const FaultRunResult result = Run(c.program, c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    for (const fs::path& file : c.notWritten) {
      EXPECT_FALSE(fs::exists(file)) << file;
      std::error_code ec;
      fs::remove(file, ec);
    }
  }
  // Names that stay inside, through a directory of their own, are kept.
  fs::create_directories(m_dir / "images" / "SUB");
  const FaultRunResult inside = Run(Program::Stormap, {std::string(kPeriod) + " MAPSAVE=sub/../n"});
  EXPECT_EQ(inside.exitCode, 0) << inside.err;
  EXPECT_THAT(inside.err, Not(HasSubstr("MAPSAVE=")));
  EXPECT_TRUE(fs::exists(m_dir / "images" / "N.BP3")) << inside.err;
}


// A file that holds nothing of its kind is named, and why, before the run says what follows
// from it (a station not found, no counties drawn, every file in the working directory).
TEST_F(HostileFiles, FilesThatHoldNothingOfTheirKindAreNamed) {
  std::mt19937 random(1990);
  std::string noise(5000, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 256);
  struct Case {
    const char* what;
    const char* file;
    std::string contents;
    std::string keywords;
    std::string message;
  };
  const Case kCases[] = {
      {"an empty station file", "STANDARD.STN", "", "",
       "STANDARD.STN: holds 0 bytes, not one station record of 16; no station can be found in it"},
      {"a station file of 15 bytes", "STANDARD.STN", std::string(15, 'A'), "",
       "STANDARD.STN: holds 15 bytes, not one station record of 16"},
      {"a county file of random bytes", "CNTYMAP.DAT", noise, " CNTY",
       "without a point of a county outline (points from column 58, 9 characters each); no county drawn"},
      {"a yearly report file of random bytes", "data/SVR1990", noise, "",
       "SVR1990: holds no report records: 62 of its first 62 records of 80 bytes hold bytes that are not text"},
      {"an empty configuration", "stormap.cfg", "", "",
       "stormap.cfg: is empty: the data, grid and image directories are the working directory"},
      {"a configuration naming a data directory that is not there", "stormap.cfg", "nodata/\ngrids/\nimages/\n", "",
       "stormap.cfg: the data directory NODATA/ (line 1) does not exist; no yearly file can be read"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path path = m_dir / c.file;
    const std::string saved = fs::exists(path) ? ReadFile(path) : std::string();
    WriteFile(path, c.contents);
    const FaultRunResult result = Run(Program::Stormap, {kPeriod + c.keywords});
    EXPECT_FALSE(result.timedOut);
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_EQ(result.err.find(c.message), result.err.rfind(c.message)) << "told more than once";
    if (saved.empty()) {
      fs::remove(path);
    } else {
      WriteFile(path, saved);
    }
  }
}

}  // namespace
}  // namespace sm::test
