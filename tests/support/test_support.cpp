// SPDX-License-Identifier: MIT
// Shared helpers of the tests.
#include "support/test_support.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/screen.hpp"

// Gives the tests scratch directories, installation files, child processes and ways to read back
// what a program produced. A static object adjusts this process's environment before the tests
// run, and RunProgram hands a filtered copy of that environment to each child it forks. The
// child's output goes through temporary files, which are read once it has ended. The remaining
// helpers turn screens, PNG files and bytes into values a test can compare.
extern char** environ;

namespace sm::test {

namespace fs = std::filesystem;


// create_directory returns true only when it made the directory itself, so a name already taken
// leads to another try. The process number keeps parallel test programs apart and the counter
// keeps apart the directories of one process.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() /
                         ("sm-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                          std::to_string(rd() % 100000));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      m_path = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable again first.
  for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Done before the iterator advances, because advancing is what opens a subdirectory, and that
    // needs its permissions restored.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // Deleting an entry needs write permission on the directory holding it, so the top one is
  // included; the loop visits only what lies below it.
  fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(m_path, ec);
}

namespace {

// The programs the tests run find no installation named by the developer's environment, and
// what they write for a read-only installation goes to a state directory of this test
// process, removed when it ends.
class PrivateEnvironment {
 public:
  PrivateEnvironment() {
    ::unsetenv("STORMAP_DIR");
    ::setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
  }
  [[nodiscard]] const fs::path& StateHome() const noexcept { return m_state.Path(); }

 private:
  // Members are built before the constructor body runs, so the directory exists by the time
  // XDG_STATE_HOME names it.
  TempDir m_state;
};

const PrivateEnvironment kPrivateEnvironment;

}  // namespace

fs::path StateDirectory() { return kPrivateEnvironment.StateHome() / "stormap"; }

// The old directory is recorded before the change; if dir cannot be entered this throws with
// nothing to undo.
ScopedWorkingDirectory::ScopedWorkingDirectory(const fs::path& dir) : m_previous(fs::current_path()) {
  fs::current_path(dir);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ec;
  fs::current_path(m_previous, ec);
}

// Creates missing parent directories and replaces an existing file. Binary mode keeps line ends
// and zero bytes exactly as given.
void WriteFile(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a test that must tell it from an empty
// file has to check existence too.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds 16 bytes: the id cut or padded to 6, the number in 4, two blanks, then latitude and
// longitude in 2 each, low byte first. Latitude 3500 (35.00 degrees) is 0x0DAC and is stored as AC
// 0D.
std::string StationRecord(std::string_view id, int number, int latHundredths, int lonHundredths) {
  std::string r(id.substr(0, 6));
  r.resize(6, ' ');
  const auto n = static_cast<unsigned>(number);
  for (int i = 0; i < 4; ++i) r += static_cast<char>((n >> (8 * i)) & 0xFFu);
  r += "  ";
  const auto lat = static_cast<unsigned>(latHundredths), lon = static_cast<unsigned>(lonHundredths);
  r += static_cast<char>(lat & 0xFFu);
  r += static_cast<char>((lat >> 8) & 0xFFu);
  r += static_cast<char>(lon & 0xFFu);
  r += static_cast<char>((lon >> 8) & 0xFFu);
  return r;
}

std::string StationFileWith(std::string_view id, int number, int latHundredths, int lonHundredths) {
  // The record numbers after which each letter's stations start (A to Z).
  static const int kLetterStart[26] = {220,  303,  391,  487,  536,  588,  646,  705,  766,
                                       806,  827,  833,  924,  1052, 1117, 1173, 1294, 1296,
                                       1341, 1461, 1518, 1547, 1571, 1760, 1777, 2012};
  const char first = id.empty() ? ' ' : id[0];
  // For OKC the table gives 1117, so 1117 blank records (17872 bytes) precede the station. An id
  // that does not start with A to Z goes at the very start.
  const int before = (first >= 'A' && first <= 'Z') ? kLetterStart[first - 'A'] : 0;
  return std::string(static_cast<std::size_t>(before) * 16, ' ') + StationRecord(id, number, latHundredths, lonHundredths);
}

void WriteOkcInstallation(const fs::path& dir) {
  // The station is at 35.39 N 97.60 W, not on the projection's 35 N 97.5 W, so it does not fall on
  // the projection's base point.
  WriteFile(dir / "STANDARD.STN", StationFileWith("OKC", 72353, 3539, 9760));
  WriteFile(dir / "PCCARTO.DAT", "35,97.5\r\n100\r\n0,0\r\n0,0\r\n");
  WriteFile(dir / "stormap.cfg", "data\\\ngrids\\\nimages\\\n");
  fs::create_directories(dir / "data");
}

namespace {

// Reads from the descriptor's current offset until end of file or an error, so the caller must
// rewind first.
std::string Drain(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra, bool keepDisplay) {
  // An extra entry replaces the inherited one of the same name: of two equal names, the
  // first is the one a program sees.
  auto replaced = [&extra](const std::string& entry) {
    for (const std::string& e : extra) {
      const std::size_t equals = e.find('=');
      // The comparison includes the equals sign: STORMAP_DIR=/x compares 12 characters and so
      // leaves a variable named STORMAP_DIRS alone.
      if (equals != std::string::npos && entry.compare(0, equals + 1, e, 0, equals + 1) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (!keepDisplay && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0)) continue;
    if (replaced(entry)) continue;
    environment.push_back(entry);
  }
  // Extras are added unfiltered, so a test can still pass its own DISPLAY when the inherited one
  // is dropped.
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args, const fs::path& cwd,
                     const std::vector<std::string>& extraEnvironment, bool keepDisplay) {
  RunResult result;
  // Standard output and error go to temporary files so that neither pipe can fill up.
  char outName[] = "/tmp/sm-run-out-XXXXXX";
  char errName[] = "/tmp/sm-run-err-XXXXXX";
  int outFd = ::mkstemp(outName);
  int errFd = ::mkstemp(errName);
  std::vector<std::string> environment = EnvironmentWith(extraEnvironment, keepDisplay);
  pid_t pid = ::fork();
  if (pid == 0) {
    // Standard input is empty, so a program that reads it meets end of file instead of waiting on
    // the terminal.
    int nullFd = ::open("/dev/null", O_RDONLY);
    ::dup2(nullFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // _exit skips the static destructors and stdio buffers copied from the parent; a plain exit
    // here would delete the test process's state directory. The change of directory comes before
    // execve, so a relative exe is looked up from cwd.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(exe.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A normal exit gives its own code, where 126 can also mean that cwd could not be entered and
  // 127 that exe could not be started. Death by signal gives 128 plus its number, so SIGKILL (9)
  // becomes 137.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  ::lseek(outFd, 0, SEEK_SET);
  ::lseek(errFd, 0, SEEK_SET);
  // The child wrote through the same open files and left their shared offsets at the end; without
  // the rewinds above, nothing would be read.
  result.out = Drain(outFd);
  result.err = Drain(errFd);
  ::close(outFd);
  ::close(errFd);
  ::unlink(outName);
  ::unlink(errName);
  return result;
}

std::string ScreenPatch(const platform::Screen& screen, int x, int y, int width, int height) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int row = y; row < y + height; ++row) {
    // One hexadecimal digit per pixel from its low four bits, so colour 12 shows as C.
    for (int col = x; col < x + width; ++col) text += kDigits[screen.Pixel(col, row) & 15];
    text += '\n';
  }
  return text;
}

// Drops a single leading newline, so an expected patch can start on its own line in a raw string
// literal.
std::string PatchRows(std::string_view text) {
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  return std::string(text);
}

// Only standard output is collected; the exit status is dropped, and a pipe that cannot be opened
// gives an empty string.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

bool HavePoppler() { return std::system("pdftotext -v >/dev/null 2>&1") == 0; }

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

// An unreadable header returns false with the outputs untouched; a failure in the pixels returns
// false after the sizes and buffer are set.
bool ReadPngRgb(const fs::path& path, int& width, int& height, std::vector<unsigned char>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  // Must be set before PNG_IMAGE_SIZE, which depends on it: three bytes per pixel, so 640 by 480
  // needs 921600.
  image.format = PNG_FORMAT_RGB;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

fs::path SharedDataDir() {
  fs::path dir = SM_SHARED_DATA_DIR;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return dir;
  return {};
}

std::string SharedDataAbsent() {
  return std::string("the shared data directory ") + SM_SHARED_DATA_DIR +
         " is absent (configure with -DSTORMAP_SHARED_DATA=DIR to use another)";
}

}  // namespace sm::test
