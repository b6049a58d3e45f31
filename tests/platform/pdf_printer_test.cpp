// SPDX-License-Identifier: MIT
// Tests of the PDF print-out and the spooler destination, read back with poppler's tools.
#include "platform/pdf_printer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/diagnostics.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using testing::HasSubstr;

using test::CommandOutput;
using test::HavePoppler;

// Gives -1 when pdfinfo prints no "Pages:" line, for instance because it could not read the file.
// No expected count is -1, so such a failure shows up as a mismatch. The 6 skips the label itself,
// and atoi passes over the blanks before the number.
int PdfPages(const fs::path& pdf) {
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

/// The text of one page (1-based), with its layout kept.
std::string PageText(const fs::path& pdf, int page) {
  const std::string p = std::to_string(page);
  // The same number as first and last page limits the output to that page, and the lone "-" sends
  // the text to standard output instead of a file.
  return CommandOutput("pdftotext -layout -f " + p + " -l " + p + " '" + pdf.string() + "' - 2>/dev/null");
}

/// Finishes a print-out and writes its bytes to dir/name.
fs::path Finished(PdfPrintout& printout, const TempDir& dir, const std::string& name = "p.pdf") {
  std::string error;
  // EXPECT and not ASSERT, because the fatal form can only be used in a function returning void.
  // After a failed Finish the bytes are still written and the caller's own checks go on.
  EXPECT_TRUE(printout.Finish(error)) << error;
  WriteFile(dir / name, printout.Bytes());
  return dir / name;
}

TEST(PdfPrintout, PagesFollowFormFeedsAndFullPages) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) not installed";
  std::string sixtySeven;
  // One line more than the 66 a page holds, so LINE67 has to open a second page.
  for (int i = 1; i <= 67; ++i) sixtySeven += "LINE" + std::to_string(i) + "\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    int pages;
  };
  // In "ONE\f\fTHREE" the first form feed ends the page with ONE, the second ejects an empty one
  // and THREE lands on page 3. In the case with TWO, the line end after the form feed only moves
  // down page 2, and the last form feed opens nothing, which leaves 2.
  const Case kCases[] = {
      {"one line", "HELLO\r\n", 1},
      {"text without a line end", "HELLO", 1},
      {"a final form feed adds no page", "ONE\r\n\f", 1},
      {"form feed with a line end after it", "ONE\r\n\f\r\nTWO\r\n\f", 2},
      {"two form feeds in a row eject a blank page", "ONE\f\fTHREE", 3},
      {"66 lines fill a page", sixtySeven, 2},
      {"only line ends make one blank page", "\r\n\r\n", 1},
      {"only a dropped control character makes one blank page", "\x01", 1},
  };
  // Made at the first output, or prepared before it: the same pages.
  for (const bool prepared : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (prepared ? ", prepared" : ""));
      TempDir dir;
      PdfPrintout printout("test");
      if (prepared) printout.Prepare();
      // Checked before the first Write, so that preparing alone does not count as printing.
      EXPECT_FALSE(printout.Used());
      printout.Write(c.bytes);
      const fs::path pdf = Finished(printout, dir);
      // The count is checked twice: as the print-out keeps it, and as an independent reader finds
      // it in the finished file.
      EXPECT_EQ(printout.Pages(), c.pages);
      EXPECT_EQ(PdfPages(pdf), c.pages);
    }
  }
}

TEST(PdfPrintout, TextKeepsItsColumns) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  PdfPrintout printout("test");
  printout.Write("TOT=    12          TORN=     7\r\n");
  printout.Write("   INDENTED\r\n");
  printout.Write("XXXXX\rAB\r\n");  // a carriage return alone overprints the line
  // The 80 digits fill the line, so the 81st character, the W, must start the next one although no
  // line end was written.
  printout.Write(std::string(80, '1') + "WRAPPED\r\n");
  printout.Write("caf\xE9\r\n");  // Latin-1
  const fs::path pdf = Finished(printout, dir);
  const std::string text = PageText(pdf, 1);
  EXPECT_THAT(text, HasSubstr("TOT=    12          TORN=     7"));
  EXPECT_THAT(text, HasSubstr("\n   INDENTED"));
  // AB replaces only the first two of the five X's, as the carriage return goes back to column one
  // without clearing the line.
  EXPECT_THAT(text, HasSubstr("ABXXX"));
  EXPECT_THAT(text, HasSubstr(std::string(80, '1') + "\nWRAPPED"));
  // The single byte E9 comes back as the two bytes C3 A9, since pdftotext writes UTF-8 here.
  EXPECT_THAT(text, HasSubstr("caf\xC3\xA9"));
}

TEST(PdfPrintout, ScreenPrintSitsBetweenTheTextInItsColours) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  Screen screen;
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) screen.SetPixel(x, y, x < 320 ? 12 : 8);  // light red | dark grey
  }
  // Changed after the pixels were set: they hold palette indices, so the right half must print in
  // the colour entry 8 has when the screen is printed.
  screen.SetPaletteEntry(8, {0, 63, 0});  // shown green
  PdfPrintout printout("test");
  // UNENDED has no line end, yet the picture has to start below it and not over it; the limits on
  // redTop further down check this.
  printout.Write("BEFORE\r\nUNENDED");
  printout.PrintScreen(screen);
  printout.Write("AFTER\r\n");
  const fs::path pdf = Finished(printout, dir);
  EXPECT_EQ(printout.Pages(), 1);
  const std::string text = PageText(pdf, 1);
  const std::size_t before = text.find("BEFORE"), unended = text.find("UNENDED"), after = text.find("AFTER");
  // These must come before the order checks: npos is the largest value, so a missing UNENDED would
  // pass as standing after BEFORE.
  ASSERT_NE(before, std::string::npos);
  ASSERT_NE(unended, std::string::npos);
  ASSERT_NE(after, std::string::npos);
  EXPECT_LT(before, unended);
  EXPECT_LT(unended, after);

  // Rendered at 72 dpi, one pixel per point: the picture is 80 columns wide, below the
  // two text lines, red on the left and green on the right.
  ASSERT_EQ(std::system(("pdftoppm -r 72 -png '" + pdf.string() + "' '" + (dir / "page").string() + "'").c_str()), 0);
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(dir / "page-1.png", width, height, rgb));
  EXPECT_EQ(width, 612);
  EXPECT_EQ(height, 792);
  // Each bound starts at the far end, so the first matching pixel replaces it. If no red is found,
  // redBottom stays -1 and the check after the loops stops the test before sizes are worked out.
  int redTop = height, redBottom = -1, redLeft = width, greenRight = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Ranges instead of exact values, as light red has some green and blue in it. White paper
      // and black text fall outside both the red and the green test.
      if (p[0] > 200 && p[1] < 120 && p[2] < 120) {
        redTop = std::min(redTop, y), redBottom = std::max(redBottom, y), redLeft = std::min(redLeft, x);
      }
      if (p[0] < 50 && p[1] > 200 && p[2] < 50) greenRight = std::max(greenRight, x);
    }
  }
  ASSERT_GE(redBottom, 0) << "no red part of the screen print";
  // From the leftmost red column to the rightmost green one, both included, hence the 1. A width
  // of 482 gives an expected height of 482 * 3 / 4 = 361.
  const int pictureWidth = greenRight - redLeft + 1;
  EXPECT_NEAR(pictureWidth, 482, 3);                         // 80 columns of 6 points
  EXPECT_NEAR(redBottom - redTop + 1, pictureWidth * 3 / 4, 3);  // the screen's 4:3 shape
  // Together the two limits allow rows 57 to 71 for the top edge of the picture.
  EXPECT_GT(redTop, 36 + 2 * 10);                                 // below the two text lines
  EXPECT_LT(redTop, 36 + 3 * 12);
}

TEST(PdfPrintout, ScreenPrintThatDoesNotFitStartsANewPage) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  Screen screen;
  PdfPrintout printout("test");
  // 40 of 66 lines leave about 39 percent of the text height, while the picture, some 361 points
  // high, needs over 45 percent of the 792 point page. It therefore moves to page 2, and LAST
  // follows it there.
  for (int i = 0; i < 40; ++i) printout.Write("TEXT\r\n");
  printout.PrintScreen(screen);
  printout.Write("LAST\r\n");
  const fs::path pdf = Finished(printout, dir);
  EXPECT_EQ(PdfPages(pdf), 2);
  EXPECT_THAT(PageText(pdf, 2), HasSubstr("LAST"));
}

TEST(PdfPrinter, WritesTheFileAtFinishAndSaysWhere) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils not installed";
  TempDir dir;
  std::ostringstream errors;
  Diagnostics diag("stormap", &errors);
  auto printer = MakePrinter((dir / "out.pdf").string(), diag);
  printer->WriteLine("THE COMMAND LINE");
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));  // only complete print-outs appear
  printer->Finish();
  EXPECT_EQ(PdfPages(dir / "out.pdf"), 1);
  EXPECT_THAT(PageText(dir / "out.pdf", 1), HasSubstr("THE COMMAND LINE"));
  EXPECT_THAT(errors.str(), HasSubstr("print-out written to " + (dir / "out.pdf").string() + " (1 page)"));
}

TEST(PdfPrinter, NothingPrintedWritesNothingAndUnwritableIsReported) {
  TempDir dir;
  std::ostringstream errors;
  Diagnostics diag("stormap", &errors);
  MakePrinter((dir / "unused.pdf").string(), diag)->Finish();
  EXPECT_FALSE(fs::exists(dir / "unused.pdf"));
  // Readied for a run that was to print, and then given nothing.
  auto prepared = MakePrinter((dir / "prepared.pdf").string(), diag);
  prepared->Prepare();
  prepared->Finish();
  EXPECT_FALSE(fs::exists(dir / "prepared.pdf"));
  // Checked before the next printer is made, because that one reports into the same stream.
  EXPECT_EQ(errors.str(), "");

  auto printer = MakePrinter((dir / "missing-dir" / "out.pdf").string(), diag);
  printer->WriteLine("X");
  printer->Finish();
  EXPECT_THAT(errors.str(), HasSubstr("out.pdf: printer cannot be written"));
  // The diagnostics are shared by all three printers, so this also shows that the two unused ones
  // counted no skip.
  EXPECT_EQ(diag.SkipCount(), 1);
}

TEST(ValidQueueName, RejectsWhatTheSpoolerCannotTakeAsAName) {
  struct Case {
    const char* queue;
    bool valid;
  };
  // Shell characters are accepted since the name is passed to lp as one argument. A leading dash
  // would look like an option, and CUPS does not allow blanks, "/" or "#" in queue names.
  const Case kCases[] = {{"office", true},   {"HP_LaserJet-4", true}, {"q;touch>x", true}, {"", false},
                         {"-o", false},      {"two words", false},   {"a/b", false},      {"a#b", false},
                         {"tab\there", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.queue);
    EXPECT_EQ(ValidQueueName(c.queue), c.valid);
  }
}

/// Puts a stand-in lp first on PATH for the lifetime of the object: it records its
/// arguments one per line in lp.args, keeps a copy of the file it was given, and exits
/// with the given status.
class FakeSpooler {
 public:
  FakeSpooler(const TempDir& dir, int status) : m_dir(dir) {
    fs::create_directories(dir / "bin");
    const fs::path lp = dir / "bin" / "lp";
    // The second loop leaves the last argument in f, which is the PDF. The copy is made before the
    // exit, so it exists for a failing status too.
    WriteFile(lp, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (dir / "lp.args").string() +
                      "'\nfor a in \"$@\"; do f=\"$a\"; done\ncp \"$f\" '" + (dir / "spooled.pdf").string() +
                      "'\necho 'request id is fake-1 (1 file(s))'\nexit " + std::to_string(status) + "\n");
    fs::permissions(lp, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // Copied into a string before PATH is changed, as setenv may invalidate what getenv returned.
    // The old value stays behind the new directory so that the script still finds cp.
    m_oldPath = path != nullptr ? path : "";
    ::setenv("PATH", ((dir / "bin").string() + ":" + m_oldPath).c_str(), 1);
  }
  ~FakeSpooler() { ::setenv("PATH", m_oldPath.c_str(), 1); }
  [[nodiscard]] std::vector<std::string> Args() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(m_dir / "lp.args"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  // Only a reference, so the directory must outlive this object; the tests declare it first for
  // that reason.
  const TempDir& m_dir;
  std::string m_oldPath;
};

TEST(SpoolerPrinter, HandsThePdfToLpAsAnArgumentVector) {
  TempDir dir;
  FakeSpooler lp(dir, 0);
  std::ostringstream errors;
  Diagnostics diag("stormap", &errors);
  {
    // Shell characters in the queue name reach lp as they are, never through a shell.
    test::ScopedWorkingDirectory cwd(dir.Path());
    auto printer = MakePrinter("lp:q;touch>PWNED", diag);
    printer->WriteLine("SPOOLED TEXT");
    printer->Finish();
  }
  const std::vector<std::string> args = lp.Args();
  // Fatal, because the checks below index the arguments.
  ASSERT_EQ(args.size(), 3u) << errors.str();
  EXPECT_EQ(args[0], "-d");
  EXPECT_EQ(args[1], "q;touch>PWNED");
  EXPECT_THAT(args[2], testing::EndsWith(".pdf"));
  EXPECT_FALSE(fs::exists(dir / "PWNED"));
  EXPECT_FALSE(fs::exists(args[2]));  // removed once lp has taken it
  EXPECT_EQ(ReadFile(dir / "spooled.pdf").substr(0, 5), "%PDF-");
  EXPECT_THAT(errors.str(), HasSubstr("sent to printer queue q;touch>PWNED with lp"));
  EXPECT_EQ(diag.SkipCount(), 0);
}

TEST(SpoolerPrinter, PlainLpUsesTheDefaultDestination) {
  TempDir dir;
  FakeSpooler lp(dir, 0);
  Diagnostics diag("stormap", nullptr);
  auto printer = MakePrinter("lp", diag);
  printer->Write("X");
  printer->Finish();
  const std::vector<std::string> args = lp.Args();
  // Without a queue name there is no "-d" pair, just the file.
  ASSERT_EQ(args.size(), 1u);
  EXPECT_THAT(args[0], testing::EndsWith(".pdf"));
}

TEST(SpoolerPrinter, FailuresAreReportedAndThePrintOutKept) {
  TempDir dir;
  FakeSpooler lp(dir, 1);
  std::ostringstream errors;
  Diagnostics diag("stormap", &errors);
  auto printer = MakePrinter("lp:office", diag);
  printer->Write("X");
  printer->Finish();
  EXPECT_THAT(errors.str(), HasSubstr("lp failed with exit status 1; the print-out is kept in "));
  const std::vector<std::string> args = lp.Args();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_TRUE(fs::exists(args[2]));
  // The printer leaves the file in place after a failure, so the test deletes it itself.
  fs::remove(args[2]);

  // The blank makes the name invalid. The caller still gets a printer it can write to and finish,
  // and learns of the problem from the diagnostics.
  auto bad = MakePrinter("lp:two words", diag);
  bad->Write("X");
  bad->Finish();
  EXPECT_THAT(errors.str(), HasSubstr("lp:two words: not a printer queue name"));
}

}  // namespace
}  // namespace sm::platform
