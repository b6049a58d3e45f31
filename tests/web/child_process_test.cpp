// SPDX-License-Identifier: MIT
// Child runs: argument vectors without a shell, exact environments, bounded output, the time
// limit, and nothing of the parent's open files.
#include "web/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace sm::web {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr const char* kShell = "/bin/sh";  // the tests' own scripts, never outside input

ChildResult RunIt(const std::vector<std::string>& argv, const std::filesystem::path& cwd = "/",
                ChildLimits limits = {5000ms, 1u << 20}) {
  return RunChild(argv, {"PATH=/usr/bin:/bin", "ONLY=this"}, cwd, limits);
}

TEST(RunChild, PassesEveryArgumentAsItStands) {
  const ChildResult r = RunIt({"/bin/echo", "a; touch x", "$(id)", "`id`", "two  blanks", "*"});
  ASSERT_TRUE(r.started) << r.startError;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "a; touch x $(id) `id` two  blanks *\n");
}

TEST(RunChild, GivesExactlyTheEnvironmentAndWorkingDirectory) {
  test::TempDir dir;
  const ChildResult r = RunIt({kShell, "-c", "pwd; env | sort"}, dir.Path());
  EXPECT_EQ(r.out, dir.Path().string() + "\nONLY=this\nPATH=/usr/bin:/bin\nPWD=" + dir.Path().string() + "\n");
}

TEST(RunChild, ReportsExitStatusSignalAndStandardError) {
  const ChildResult exit = RunIt({kShell, "-c", "echo oops >&2; exit 3"});
  EXPECT_EQ(exit.exitCode, 3);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_EQ(exit.err, "oops\n");
  const ChildResult killed = RunIt({kShell, "-c", "kill -SEGV $$"});
  EXPECT_EQ(killed.exitCode, -1);
  EXPECT_EQ(killed.signal, SIGSEGV);
  const ChildResult missing = RunIt({"/nonexistent/program"});
  EXPECT_FALSE(missing.started);
  EXPECT_THAT(missing.startError, HasSubstr("/nonexistent/program"));
}

TEST(RunChild, EndsARunAndWhatItStartedAtTheTimeLimit) {
  test::TempDir dir;
  // The child starts a grandchild that would outlive it; both go at the limit.
  const auto start = std::chrono::steady_clock::now();
  const ChildResult r = RunIt({kShell, "-c", "(sleep 30; touch late) & sleep 30"}, dir.Path(), {300ms, 1024});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_LT(took, 5s);
  // A child that closes its output and sleeps on is ended too.
  const ChildResult quiet = RunIt({kShell, "-c", "exec >&- 2>&-; sleep 30"}, dir.Path(), {300ms, 1024});
  EXPECT_TRUE(quiet.timedOut);
  // One that ends in time is not marked.
  EXPECT_FALSE(RunIt({"/bin/true"}, dir.Path(), {5000ms, 1024}).timedOut);
}

TEST(RunChild, KeepsOutputUpToItsLimitAndReadsTheRest) {
  // 1 MB of output against a 1000-byte limit: the child is not blocked on a full pipe.
  const ChildResult r = RunIt({kShell, "-c", "head -c 1000000 /dev/zero; echo done >&2"}, "/", {5000ms, 1000});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.size(), 1000U);
  EXPECT_TRUE(r.outTruncated);
  EXPECT_EQ(r.err, "done\n");
  EXPECT_FALSE(r.errTruncated);
}

TEST(RunChild, InheritsNoOpenFileOfTheParent) {
  test::TempDir dir;
  const int fd = ::open((dir / "secret").c_str(), O_CREAT | O_WRONLY, 0600);  // not close-on-exec
  ASSERT_GE(fd, 3);
  const ChildResult r = RunIt({"/bin/ls", "/proc/self/fd"});
  ::close(fd);
  // Standard input, output and error, and the descriptor ls reads the directory with.
  EXPECT_EQ(r.out, "0\n1\n2\n3\n");
}

}  // namespace
}  // namespace sm::web
