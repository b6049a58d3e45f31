// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <ostream>
#include <streambuf>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/diagnostics.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/options.hpp"
#include "platform/printer.hpp"
#include "platform/screen.hpp"
#include "support/test_support.hpp"

namespace sm::platform {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Characters outside braces become keys of one character, while a name in braces is matched in any
// letter case, as {up}, {DOWN} and {Esc} show. A script that cannot be parsed gives an empty
// result and puts the reason in error.
TEST(KeyScript, ParsesPlainAndNamedKeys) {
  std::string error;
  auto keys = ParseKeyScript("p{F1};{up}{DOWN}{Esc}{ENTER}{F4}", error);
  ASSERT_TRUE(keys) << error;
  EXPECT_EQ(*keys, (std::vector<std::string>{"p", kKeyF1, ";", kKeyUp, kKeyDown, kKeyEsc, kKeyEnter, kKeyF4}));
  // The explicit length 2 is needed because F1 begins with a NUL byte: built from the literal
  // alone, the string would end there and be empty. The second byte, 0x3B, is also the code of
  // ";", so the ";" after {F1} in the script shows that the two keys stay apart.
  EXPECT_EQ(kKeyF1, std::string("\0\x3b", 2));
  EXPECT_FALSE(ParseKeyScript("{F5}", error));
  EXPECT_THAT(error, HasSubstr("F5"));
  // A brace that is never closed fails too, rather than being read as plain characters.
  EXPECT_FALSE(ParseKeyScript("{UP", error));
}

// Running out of keys is not an error: a loop that reads until Esc therefore ends with any script,
// even one without {ESC}.
TEST(KeyScript, UsedUpScriptGivesEscForEver) {
  ScriptKeys keys({"a"});
  EXPECT_EQ(keys.ReadKey(), "a");
  EXPECT_EQ(keys.ReadKey(), kKeyEsc);
  EXPECT_EQ(keys.ReadKey(), kKeyEsc);
}

TEST(ResolvePath, IgnoresLetterCaseAndAcceptsBackslashes) {
  test::TempDir dir;
  test::WriteFile(dir / "Data" / "SVR1990", "x");
  // The result carries the spelling found on disk, for the directory as well as the file, not the
  // spelling asked for.
  EXPECT_EQ(ResolvePath((dir.Path().string() + "\\DATA\\svr1990")), dir / "Data" / "SVR1990");
  // A new file keeps its name as given, under the existing directory's real name.
  EXPECT_EQ(ResolvePath(dir.Path().string() + "/data/New.txt"), dir / "Data" / "New.txt");
  test::ScopedWorkingDirectory cwd(dir.Path());
  // A relative name gives a relative result; it is not made absolute on the way.
  EXPECT_EQ(ResolvePath("data/svr1990"), fs::path("Data/SVR1990"));
}

// The same name is looked up after each change on disk, so an answer remembered from an earlier
// call must be checked before it is used again.
TEST(ResolvePath, FollowsADirectoryRenamedOrRemovedBetweenLookups) {
  test::TempDir dir;
  test::WriteFile(dir / "Data" / "SVR1990", "x");
  const std::string name = dir.Path().string() + "/DATA/SVR1990";
  EXPECT_EQ(ResolvePath(name), dir / "Data" / "SVR1990");
  EXPECT_EQ(ResolvePath(name), dir / "Data" / "SVR1990");  // the name found before, still there
  // Only the letter case changes, yet on a case-sensitive file system the path found before is
  // gone and the directory has to be searched anew.
  fs::rename(dir / "Data", dir / "dATA");
  EXPECT_EQ(ResolvePath(name), dir / "dATA" / "SVR1990");
  fs::remove_all(dir / "dATA");
  EXPECT_EQ(ResolvePath(name), dir / "DATA" / "SVR1990");  // nothing matches: kept as given
  test::WriteFile(dir / "data" / "SVR1990", "y");
  EXPECT_EQ(ResolvePath(name), dir / "data" / "SVR1990");
  // A relative name is found again in each working directory.
  test::WriteFile(dir / "a" / "Data" / "SVR1990", "a");
  test::WriteFile(dir / "b" / "dAta" / "SVR1990", "b");
  // Coming back to "a" after "b" shows that a remembered relative answer is tied to its working
  // directory: the text asked for is the same in all three rounds, but the right spelling differs.
  for (const char* sub : {"a", "b", "a"}) {
    test::ScopedWorkingDirectory cwd(dir / sub);
    EXPECT_EQ(ResolvePath("DATA/svr1990"), fs::path(sub == std::string("a") ? "Data/SVR1990" : "dAta/SVR1990"));
  }
}

TEST(ReplacementFile, ClearsAwayOnlyWhatGoneProcessesLeftOfItsOwnTarget) {
  test::TempDir dir;
  // A process that has ended, and one that runs (the first of all).
  const pid_t gone = ::fork();
  // _exit ends the child at once, without running the test program's exit handlers or flushing
  // output buffers copied by the fork.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // The child has been waited for, so its number no longer belongs to any process, not even a
  // zombie. Part files are named after the target, the writer's process number and a counter.
  const std::string goneX = ".X.TXT.part-" + std::to_string(gone) + "-0";
  const std::string liveX = ".X.TXT.part-1-0";
  const std::string goneY = ".Y.TXT.part-" + std::to_string(gone) + "-3";
  for (const std::string& name : {goneX, liveX, goneY}) test::WriteFile(dir / name, "half");
  std::string error;
  ASSERT_TRUE(ReplaceFileContents((dir / "X.TXT").string(), "x", error)) << error;
  EXPECT_FALSE(fs::exists(dir / goneX));
  EXPECT_TRUE(fs::exists(dir / liveX));
  // Its process is gone as well, but it belongs to Y.TXT, so replacing X.TXT must leave it alone.
  EXPECT_TRUE(fs::exists(dir / goneY));
  // The directory was listed by the first replacement; the second still clears its own.
  ASSERT_TRUE(ReplaceFileContents((dir / "Y.TXT").string(), "y", error)) << error;
  EXPECT_FALSE(fs::exists(dir / goneY));
  EXPECT_TRUE(fs::exists(dir / liveX));
  EXPECT_EQ(test::ReadFile(dir / "X.TXT"), "x");
  EXPECT_EQ(test::ReadFile(dir / "Y.TXT"), "y");
}

TEST(ReplacementFile, ReplacesOnlyWhenCommitted) {
  test::TempDir dir;
  const fs::path target = dir / "CURWATCH.TXT";
  test::WriteFile(target, "old");
  {
    ReplacementFile file;
    std::string error;
    // The name in lower case is resolved to the existing CURWATCH.TXT, so that is the file a
    // commit would replace.
    ASSERT_TRUE(file.Open((dir / "curwatch.txt").string(), error)) << error;
    file.Write("half");
    // Never committed: the old file stays and nothing is left beside it.
  }
  EXPECT_EQ(test::ReadFile(target), "old");
  // The iterator also lists names starting with a dot, so a count of 1 proves that the hidden part
  // file went away with the object.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  std::string error;
  ASSERT_TRUE(ReplaceFileContents((dir / "curwatch.txt").string(), "new", error));
  EXPECT_EQ(test::ReadFile(target), "new");  // the existing name in upper case is replaced
  EXPECT_FALSE(fs::exists(dir / "curwatch.txt"));
  // A missing directory is not created: the call fails, with the system's own text in error.
  EXPECT_FALSE(ReplaceFileContents((dir / "missing-dir" / "x").string(), "y", error));
  EXPECT_THAT(error, HasSubstr("No such file"));
}

TEST(OpenForReading, RefusesDirectories) {
  test::TempDir dir;
  std::string error;
  // On Linux a directory can be opened read-only and fails only once it is read, so the refusal
  // has to be made at opening.
  EXPECT_FALSE(OpenForReading(dir.Path().string(), error));
  EXPECT_EQ(error, "is a directory");
}

TEST(RawPrinter, WritesBytesAndNumberedScreenPrints) {
  test::TempDir dir;
  std::ostringstream errors;
  Diagnostics diag("stormap", &errors);
  const std::string dest = (dir / "out.prn").string();
  {
    auto printer = MakePrinter(dest, diag);
    printer->WriteLine("LINE 1");
    Screen screen;
    screen.SetPixel(0, 0, 15);
    printer->PrintScreen(screen);
    printer->Write("\f");
    printer->Finish();
  }
  // WriteLine ends its line with CR LF and Write adds nothing. The screen print leaves no bytes in
  // this stream, since it goes to a PNG file of its own.
  EXPECT_EQ(test::ReadFile(dest), "LINE 1\r\n\f");
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(test::ReadPngRgb(dest + "-1.png", w, h, rgb));
  EXPECT_EQ(w, 640);
  // The first byte is the red of pixel (0, 0), set to colour 15 above, which is white in the
  // default palette.
  EXPECT_EQ(rgb[0], 255);
  EXPECT_THAT(errors.str(), HasSubstr("print-out written to " + dest + " (screen print in " + dest + "-1.png)\n"));
}

TEST(RawPrinter, NoteNamesTheFirstAndLastScreenPrint) {
  struct Case {
    int screens;
    const char* tail;  // after the destination's name
  };
  // The tail includes the line's end, so the case without screens also proves that nothing follows
  // the destination's name.
  const Case kCases[] = {
      {0, "\n"},
      {2, " (screen prints in DEST-1.png to DEST-2.png)\n"},
      {3, " (screen prints in DEST-1.png to DEST-3.png)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.screens);
    test::TempDir dir;
    std::ostringstream errors;
    Diagnostics diag("stormap", &errors);
    const std::string dest = (dir / "out.prn").string();
    {
      auto printer = MakePrinter(dest, diag);
      printer->WriteLine("LINE 1");
      for (int i = 0; i < c.screens; ++i) printer->PrintScreen(Screen{});
      printer->Finish();
    }
    std::string tail = c.tail;
    // Each search starts again from the front, so the loop ends only if the destination's path
    // does not itself contain DEST. With 2 screens the tail becomes " (screen prints in
    // <dest>-1.png to <dest>-2.png)".
    for (std::size_t at; (at = tail.find("DEST")) != std::string::npos;) tail.replace(at, 4, dest);
    EXPECT_THAT(errors.str(), HasSubstr("print-out written to " + dest + tail));
  }
}

TEST(RawPrinter, UnwritableDestinationIsReportedOnce) {
  std::ostringstream errors;
  Diagnostics diag("stormap", &errors);
  // The parent directory does not exist. MakePrinter still returns a printer that can be called,
  // and the two lines and Finish together count as one skip.
  auto printer = MakePrinter("/nonexistent-dir/out.prn", diag);
  printer->WriteLine("a");
  printer->WriteLine("b");
  printer->Finish();
  EXPECT_EQ(diag.SkipCount(), 1);
  EXPECT_THAT(errors.str(), HasSubstr("printer cannot be written"));
}

// A stream whose first write runs out of memory, as writing a note may at the end of a run.
class OutOfMemoryOnce : public std::streambuf {
 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (!m_thrown) {
      m_thrown = true;
      throw std::bad_alloc();
    }
    m_text.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int overflow(int c) override { return c; }

 private:
  bool m_thrown = false;
  std::string m_text;
};

// Memory that runs out while the machine finishes (here in the note that the screen was
// written, before the print-out is finished): the run ends out of memory, and the print-out
// it had not finished is not put in place.
TEST(Machine, RunningOutOfMemoryWhileFinishingLeavesThePrintOutUnfinished) {
  test::TempDir dir;
  OutOfMemoryOnce failing;
  std::ostream errors(&failing);
  errors.exceptions(std::ios::badbit);  // what the streambuf throws reaches the caller
  PlatformOptions options;
  options.window = WindowMode::Never;
  options.png = (dir / "screen.png").string();
  options.printer = (dir / "p.txt").string();
  bool outOfMemory = false;
  try {
    Machine machine("stormap", options, &errors);
    machine.GetPrinter().WriteLine("A PRINT-OUT");
    machine.EnterGraphics();
    machine.Finish();
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  EXPECT_TRUE(outOfMemory);
  // The screen was written before the note; of the print-out nothing is left, not even its
  // temporary.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.Path())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"screen.png"}) << "the print-out was put in place after the run ran out of memory";
}

TEST(ParseOptions, JoinsTheRestIntoTheCommandLine) {
  PlatformOptions options;
  const char* argv[] = {"stormap", "--no-window", "--keys", "p{F3}", "052090", "1200", "052190", "1200", "OKC", "1"};
  // An empty result means the program goes on; otherwise the value is its exit code, as with the 2
  // expected further down.
  EXPECT_FALSE(ParseOptions(10, argv, "stormap", options));
  EXPECT_EQ(options.commandLineText, "052090 1200 052190 1200 OKC 1");
  EXPECT_EQ(options.window, WindowMode::Never);
  EXPECT_EQ(*options.keys, "p{F3}");

  PlatformOptions afterDashes;
  const char* argv2[] = {"stormap", "--", "--png", "x"};
  // The "--" ends the options and is dropped itself, so "--png" after it is ordinary text.
  EXPECT_FALSE(ParseOptions(4, argv2, "stormap", afterDashes));
  EXPECT_EQ(afterDashes.commandLineText, "--png x");

  PlatformOptions bad;
  const char* argv3[] = {"stormap", "--keys", "{NOPE}", "x"};
  // The key script is checked while the options are parsed, so a wrong key name is a usage error
  // before anything runs.
  EXPECT_EQ(ParseOptions(4, argv3, "stormap", bad), 2);
  const char* argv4[] = {"stormap", "--frobnicate"};
  EXPECT_EQ(ParseOptions(2, argv4, "stormap", bad), 2);
}

// A program's own options, as a program gives them: a flag, a checked number and a path.
const std::vector<ExtraOption> kOwn = {
    {"--early", "", "a flag"},
    {"--seconds", "SECONDS", "a number of seconds", false, [](const std::string& input) { return RangeCheck(input, 0, 60); }},
    {"--file", "FILE", "a file", true},
};

// An option that names a file or directory is refused with an empty name, not thrown on.
TEST(ParseOptions, AnEmptyPathIsAUsageError) {
  for (const char* option : {"--png", "--printer", "--dir", "--output", "--sections", "--file"}) {
    SCOPED_TRACE(option);
    PlatformOptions options;
    const char* argv[] = {"stormap", option, "", "x"};
    EXPECT_EQ(ParseOptions(4, argv, "stormap", options, {.own = kOwn}), 2);
  }
}

// A program's own options are parsed among ours: a flag may come again, a value is checked
// and given once, a path is made absolute; another program's option is unknown.
TEST(ParseOptions, ProgramOwnOptions) {
  struct Case {
    std::vector<const char*> args;
    std::optional<int> exit;
    std::vector<std::pair<std::string, std::string>> own;
  };
  const Case kCases[] = {
      {{"x"}, std::nullopt, {}},
      {{"--early", "x"}, std::nullopt, {{"--early", ""}}},
      {{"--early", "--early", "x"}, std::nullopt, {{"--early", ""}}},
      {{"--seconds", "2.5", "--early", "x"}, std::nullopt, {{"--early", ""}, {"--seconds", "2.5"}}},
      {{"--seconds=0", "x"}, std::nullopt, {{"--seconds", "0"}}},
      {{"--file", "out.png", "x"}, std::nullopt, {{"--file", "HERE/out.png"}}},
      {{"--seconds", "-1", "x"}, 2, {}},
      {{"--seconds", "soon", "x"}, 2, {}},
      {{"--seconds", "61", "x"}, 2, {}},
      {{"--seconds", "1", "--seconds", "2", "x"}, 2, {}},
      {{"--dwell", "2", "x"}, 2, {}},
      {{"--utc", "x"}, 2, {}},
  };
  for (const Case& c : kCases) {
    std::vector<const char*> argv{"program"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const char* a : c.args) trace += std::string(" ") + a;
    SCOPED_TRACE(trace);
    // A path is made absolute from where the program starts (the working directory here).
    std::vector<std::pair<std::string, std::string>> own = c.own;
    for (auto& [name, value] : own) {
      if (value.rfind("HERE/", 0) == 0) value = (std::filesystem::current_path() / value.substr(5)).string();
    }
    PlatformOptions options;
    EXPECT_EQ(ParseOptions(static_cast<int>(argv.size()), argv.data(), "program", options, {.own = kOwn}), c.exit);
    if (c.exit) continue;
    EXPECT_EQ(options.own, own);
    EXPECT_TRUE(options.extras.empty());
    EXPECT_EQ(options.commandLineText, "x");
  }
  // The values, and the help's list: ours with the program's own after --version.
  PlatformOptions options;
  const char* argv[] = {"program", "--seconds", "12", "x"};
  ASSERT_FALSE(ParseOptions(4, argv, "program", options, {.own = kOwn}));
  EXPECT_EQ(OptionNumber(*GivenOption(options.own, "--seconds")), 12.0);
  EXPECT_FALSE(GivenOption(options.own, "--early"));
  std::vector<std::string> names;
  for (const OptionInfo& o : options.known) names.push_back(o.name);
  const std::vector<std::string> expected = {"--help", "--png", "--keys", "--printer", "--dir", "--output", "--sections",
                                             "--version", "--early", "--seconds", "--file", "--window", "--no-window"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace sm::platform

namespace sm::platform {
namespace {

TEST(Diagnostics, EscapesControlCharactersAndShortensHugeTexts) {
  std::ostringstream out;
  Diagnostics diag("stormap", &out);
  // The escape byte comes out as the four characters \x1B, so a terminal does not obey the
  // sequence, and the newline as \x0A, so one message stays on one line.
  diag.Skip(std::string("A\x1b[2JB", 6), "bad\nline");
  EXPECT_EQ(out.str(), "stormap: A\\x1B[2JB: bad\\x0Aline\n");
  out.str("");
  diag.Skip(std::string(10'000'000, 'x'), "cannot open");
  // The limit covers the whole message: the shortened name, the note on how much was left out, and
  // the reason, which must survive the cut.
  EXPECT_LT(out.str().size(), 600u);
  EXPECT_THAT(out.str(), HasSubstr("more characters"));
  EXPECT_THAT(out.str(), HasSubstr(": cannot open\n"));
  EXPECT_EQ(diag.SkipCount(), 2);
}

}  // namespace
}  // namespace sm::platform
