// SPDX-License-Identifier: MIT
// Zip archives of the database read directly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <iterator>

#include "import/import_common.hpp"
#include "import/zip_archive.hpp"
#include "support/test_support.hpp"

namespace sm::importer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Builds one-file zip archives in memory, with correct or deliberately wrong fields, and checks
// that the importer's reader returns the file's bytes or fails with the right message. Archive
// lays out the bytes from the little-endian writers here, with data that is either stored as it is
// or packed by Deflated. The tests write the result to a temporary directory and read it back
// through ZipArchive, mostly by way of ReadZipArchive, which joins the pieces of each member.
// Reference data comes from zlib and, for the real database archive, from the unzip program.
void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so 0x04034b50 goes out as 50 4b 03 04, the "PK" that opens a local header.
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A one-file archive, laid out by the zip format's own tables: packed is the file's data as
// the archive holds them (method 0 stored, 8 deflated), size the size it declares unpacked.
std::string Archive(const std::string& name, const std::string& packed, std::uint32_t method, std::uint32_t crc,
                    std::size_t size) {
  std::string zip;
  Put32(zip, 0x04034b50);
  Put16(zip, 10);
  Put16(zip, 0);
  Put16(zip, method);
  Put16(zip, 0);
  Put16(zip, 0);
  Put32(zip, crc);
  // The sizes stand in the local header itself, so the flags above stay 0 and no data descriptor
  // follows the data. The packed size is always that of the data given; only the unpacked size and
  // the CRC can be made to disagree with it.
  Put32(zip, static_cast<std::uint32_t>(packed.size()));
  Put32(zip, static_cast<std::uint32_t>(size));
  Put16(zip, static_cast<std::uint32_t>(name.size()));
  Put16(zip, 0);
  zip += name + packed;
  // Taken before the first directory byte, because the end record must give this offset. A 13-byte
  // name and 25 stored bytes put the directory at 30 + 13 + 25 = 68.
  const std::size_t directory = zip.size();
  Put32(zip, 0x02014b50);
  Put16(zip, 20);
  Put16(zip, 10);
  Put16(zip, 0);
  Put16(zip, method);
  Put16(zip, 0);
  Put16(zip, 0);
  // The directory repeats the CRC, sizes and name length of the local header; a change to one copy
  // needs the same change to the other.
  Put32(zip, crc);
  Put32(zip, static_cast<std::uint32_t>(packed.size()));
  Put32(zip, static_cast<std::uint32_t>(size));
  Put16(zip, static_cast<std::uint32_t>(name.size()));
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put32(zip, 0);
  Put32(zip, 0);  // local header at 0
  zip += name;
  // Measured before the end record is begun, which is not part of the directory: 46 fixed bytes
  // and the name, 59 for a 13-byte name.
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

// Stored data have equal packed and unpacked sizes. The CRC is the caller's, so that a test can
// pass a wrong one.
std::string StoredArchive(const std::string& name, const std::string& body, std::uint32_t crc) {
  return Archive(name, body, 0, crc, body.size());
}

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The raw deflate data of bytes, as an archive holds them.
std::string Deflated(const std::string& bytes) {
  z_stream stream{};
  // Negative window bits make zlib write bare deflate data without its own header and checksum,
  // which is the form a zip member holds.
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the most that the packed data can take, so the single deflate call below
  // can finish the stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // Cuts off the unused zeros; left in, they would be counted in the packed size that Archive
  // declares.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct Unpacked {
  std::string name;
  std::string bytes;
};

// Every file of an archive, unpacked whole (the files of these tests are small).
std::vector<Unpacked> ReadZipArchive(const std::string& path) {
  const ZipArchive archive(path);
  std::vector<Unpacked> out;
  for (const ZipMember& m : archive.Members()) {
    Unpacked u{m.name, {}};
    // A member may arrive in several pieces, so each is appended, which also copies it out of the
    // view.
    archive.Read(m, [&](std::string_view piece) { u.bytes.append(piece); });
    out.push_back(std::move(u));
  }
  return out;
}

TEST(ReadZipArchive, ReadsStoredFilesAndRefusesDamagedArchives) {
  test::TempDir dir;
  const std::string body = "om,yr,mo,dy\n1,1950,01,03\n";
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  test::WriteFile(dir / "good.zip", StoredArchive("1950_torn.csv", body, crc));
  const std::vector<Unpacked> entries = ReadZipArchive((dir / "good.zip").string());
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].name, "1950_torn.csv");
  EXPECT_EQ(entries[0].bytes, body);

  const std::string good = StoredArchive("1950_torn.csv", body, crc);
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The first case flips one CRC bit over intact data. The second keeps 40 bytes and so loses the
  // end record. The last joins the 30-byte local header to the 22-byte end record: 52 bytes in
  // all, while the end record still points to a directory at 68.
  const Case cases[] = {{"crc.zip", StoredArchive("1950_torn.csv", body, crc ^ 1u), "fails its CRC check"},
                        {"short.zip", good.substr(0, 40), "not a zip archive"},
                        {"text.zip", std::string(100, 'x'), "no end of central directory"},
                        {"cut.zip", good.substr(0, 30) + good.substr(good.size() - 22), "damaged zip archive"}};
  // The descriptors open in this process: a refused archive must not keep its own.
  const auto openFiles = [] {
    // The iterator's own descriptor is counted too, but equally in both counts, so the comparison
    // holds.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = openFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir / c.name, c.bytes);
    try {
      (void)ReadZipArchive((dir / c.name).string());
      ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_THAT(e.what(), HasSubstr(c.name));
    }
  }
  EXPECT_EQ(openFiles(), before);
}

TEST(ReadZipArchive, DeflatedFilesAreUnpackedInOrderAndTheirDamageIsTold) {
  // Many times the pieces that are unpacked ahead of the reader, of text that packs well and
  // of bytes that do not.
  test::TempDir dir;
  std::string body;
  // A fixed seed and unsigned wrap-around give the same bytes in each run.
  std::uint64_t state = 3;
  for (int i = 0; body.size() < (std::size_t{3} << 20); ++i) {
    body += std::to_string(i) + ",1950,01,03,\"1950-01-03\",11:00:00\n";
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    if (i % 7 == 0) body.push_back(static_cast<char>(state >> 56));
  }
  const std::string packed = Deflated(body);
  test::WriteFile(dir / "good.zip", Archive("big_torn.csv", packed, 8, Crc(body), body.size()));
  const std::vector<Unpacked> entries = ReadZipArchive((dir / "good.zip").string());
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_TRUE(entries[0].bytes == body);

  std::string damaged = packed;
  // Deflate fills bytes from the low bit: bit 0 marks the last block and bits 1 and 2 hold its
  // type, so setting both gives type 3.
  damaged[0] = static_cast<char>(damaged[0] | 0x06);  // a block of the reserved type
  // In each case the archive's structure is sound and the fault shows only while unpacking. The
  // cut data have their shortened size declared, so the deflate stream itself ends too early.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"crc.zip", Archive("big_torn.csv", packed, 8, Crc(body) ^ 1u, body.size()), "fails its CRC check"},
      {"damaged.zip", Archive("big_torn.csv", damaged, 8, Crc(body), body.size()), "damaged zip archive (deflate data)"},
      {"cut.zip", Archive("big_torn.csv", packed.substr(0, packed.size() / 2), 8, Crc(body), body.size()),
       "damaged zip archive (deflate data)"},
      {"more.zip", Archive("big_torn.csv", packed, 8, Crc(body), body.size() - 1), "holds more than its declared"},
      {"fewer.zip", Archive("big_torn.csv", packed, 8, Crc(body), body.size() + 1), "not its declared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir / c.name, c.bytes);
    // Opened outside the try block: these archives must open without error, and only Read may
    // fail.
    const ZipArchive archive((dir / c.name).string());
    std::string got;
    try {
      archive.Read(archive.Members().front(), [&](std::string_view piece) { got.append(piece); });
      ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    // What was handed on before the failure is the file's beginning.
    EXPECT_TRUE(body.compare(0, got.size(), got) == 0);
  }

  // A reader that stops half way stops the unpacking too, and may read the archive again.
  const ZipArchive archive((dir / "good.zip").string());
  std::size_t taken = 0;
  EXPECT_THROW(archive.Read(archive.Members().front(),
                            [&](std::string_view piece) {
                              taken += piece.size();
                              // Thrown a little past 1 MiB of the 3 MiB body, with most of the
                              // member still to come.
                              if (taken > body.size() / 3) throw ImportError("enough");
                            }),
               ImportError);
  std::string again;
  archive.Read(archive.Members().front(), [&](std::string_view piece) { again.append(piece); });
  EXPECT_TRUE(again == body);
}

TEST(ReadZipArchive, TheDatabaseArchiveReadsAsUnzipUnpacksIt) {
  const fs::path shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << test::SharedDataAbsent();
  if (!fs::exists("/usr/bin/unzip")) GTEST_SKIP() << "unzip is not installed (scripts/install-deps.sh installs it)";
  test::TempDir dir;
  const fs::path zip = shared / "spc/database/1950-2022_torn.csv.zip";
  // The unzip program serves as an independent reference, so its run must succeed before anything
  // is compared.
  ASSERT_EQ(test::RunProgram("/usr/bin/unzip", {"-q", zip.string(), "-d", dir.Path().string()}, dir.Path()).exitCode, 0);
  const std::vector<Unpacked> entries = ReadZipArchive(zip.string());
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].name, "1950-2022_torn.csv");
  EXPECT_EQ(entries[0].bytes, test::ReadFile(dir / "1950-2022_torn.csv"));
}

}  // namespace
}  // namespace sm::importer
