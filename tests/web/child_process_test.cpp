// SPDX-License-Identifier: MIT
// Child runs: argument vectors without a shell, exact environments, bounded output, the time
// limit, and nothing of the parent's open files.
#include "web/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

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

TEST(RunChild, HoldsTheChildToItsMemoryAndEndsItWhenCancelled) {
  // A shell that makes a text of 64 MB: within no limit, not within 32 MB of address space.
  const std::vector<std::string> large = {kShell, "-c", "x=$(head -c 67108864 /dev/zero | tr '\\0' a); echo ${#x}"};
  ChildLimits roomy{120000ms, 1024};
  const ChildResult whole = RunIt(large, "/", roomy);
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.out, "67108864\n");
  ChildLimits tight = roomy;
  tight.memoryLimitBytes = 32u << 20;
  const ChildResult limited = RunIt(large, "/", tight);
  EXPECT_TRUE(limited.started);
  EXPECT_NE(limited.out, "67108864\n");
  EXPECT_TRUE(limited.exitCode != 0 || limited.signal != 0);

  // Cancelled from another thread: the child and what it started end at once.
  const int cancel = ::eventfd(0, EFD_CLOEXEC);
  ChildLimits cancellable{30000ms, 1024};
  cancellable.cancelFd = cancel;
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(200ms);
    const std::uint64_t one = 1;
    (void)!::write(cancel, &one, sizeof one);
  });
  const auto start = std::chrono::steady_clock::now();
  const ChildResult cancelled = RunIt({kShell, "-c", "sleep 30 & sleep 30"}, "/", cancellable);
  canceller.join();
  ::close(cancel);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_FALSE(cancelled.timedOut);
  EXPECT_EQ(cancelled.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(RunChild, StartsWithTheDefaultSignalsAndCanBeKilledWithEveryOtherChild) {
  // A signal this process ignores is the child's to take as any program does.
  const auto ignored = std::signal(SIGTERM, SIG_IGN);
  const ChildResult terminated = RunIt({kShell, "-c", "kill -TERM $$; sleep 5"});
  std::signal(SIGTERM, ignored);
  EXPECT_EQ(terminated.signal, SIGTERM);
  // Every running child ends at once when the program must (asked until it has ended).
  std::atomic<bool> ended{false};
  std::thread killer([&ended] {
    while (!ended) {
      KillRunningChildren();
      std::this_thread::sleep_for(10ms);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const ChildResult killed = RunIt({kShell, "-c", "sleep 30"}, "/", {30000ms, 1024});
  ended = true;
  killer.join();
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace sm::web
