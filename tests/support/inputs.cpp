/*
 * Makes the full-size input set for whole-run tests, shares it among test processes and builds
 * per-test run folders around it. full_size_inputs runs the generator through run_generator into
 * TEST_DATA_DIR/full under a file lock. A stamp of the generator's size and write time records
 * which build made the set. make_run_dir links the set's grid files into a fresh folder beside a
 * data.csv that data_csv builds from Record values.
 */
#include "inputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ncfix.h"

namespace inputs {
namespace fs = std::filesystem;

namespace {

// The grid files linked into every run folder; data.csv is written per folder instead.
constexpr const char* kGridFiles[] = {"bedmap2.nc", "Dorvex_mask.nc", "TULcst-AN50km-126x98.cdf", "TUL_SMB.nc"};

// Identifies the generator build, so that a rebuilt generator makes the set again.
std::string generator_stamp() {
  std::error_code ec;
  const auto size = fs::file_size(GENERATOR_BIN, ec);
  if (ec) throw std::runtime_error(std::string("no generator at ") + GENERATOR_BIN);
  const auto time = fs::last_write_time(GENERATOR_BIN, ec).time_since_epoch().count();
  // A rebuild that changes the size or the write time gives a different stamp. The newline is part
  // of the text written to the marker and compared with it.
  return std::to_string(size) + " " + std::to_string(time) + "\n";
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Checked after close, so a failure while flushing the buffered text is reported too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// An exclusive lock on a file, held until destruction.
class FileLock {
 public:
  explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open lock file " + path.string());
    // Blocks until no other process holds the lock; a wait interrupted by a signal (EINTR) is
    // retried instead of failing.
    while (::flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) throw std::runtime_error("cannot lock " + path.string());
  }
  ~FileLock() { ::close(fd_); }  // closing releases the lock
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

int run_generator(const std::vector<std::string>& args) {
  std::vector<std::string> argv_text{GENERATOR_BIN};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Output buffered so far reaches its streams before the generator's own output does.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // In the child, execv returns only on failure; _exit(127) then ends the child without running
  // this process's exit handlers or flushing its streams.
  if (pid == 0) {
    ::execv(GENERATOR_BIN, argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  // A death by signal maps to 128 plus the signal number, as shells report it: SIGKILL (9) gives
  // 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string full_size_inputs() {
  static std::string ready;  // once made or checked in this process, the set stays
  // An empty string means not yet made here; after the first success, later calls skip the lock
  // and the stamp check.
  if (!ready.empty()) return ready;
  const fs::path root = TEST_DATA_DIR;
  fs::create_directories(root);
  const fs::path dir = root / "full";
  const fs::path marker = dir / "complete.stamp";
  const std::string stamp = generator_stamp();
  // Held until return: a second process blocks here, then finds a matching marker and reuses the
  // set.
  FileLock lock(root / "full.lock");
  // A missing or different marker means the set is absent, partial or from another build, so it is
  // made again from empty. The marker is written last, so a generator that fails or is killed
  // leaves none and the next call retries.
  if (ncfix::slurp(marker.string()) != stamp) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int status = run_generator({dir.string()});
    if (status != 0) throw std::runtime_error("the generator failed with status " + std::to_string(status));
    write_text(marker, stamp);
  }
  ready = dir.string();
  return ready;
}

std::string make_run_dir(std::string_view name, std::string_view data_csv) {
  const fs::path full = full_size_inputs();
  // ctest runs each test of a suite in its own process, possibly at the same time: a folder
  // per process keeps their runs apart.
  const fs::path dir = fs::path(TEST_DATA_DIR) / "runs" / (std::string(name) + "-" + std::to_string(getpid()));
  // create_symlink throws when the link already exists, so a leftover folder is emptied first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Links, not copies: every run folder shares the one full set, so writing through a link changes
  // it for all.
  for (const char* f : kGridFiles) fs::create_symlink(full / f, dir / f);
  write_text(dir / "data.csv", data_csv);
  return dir.string();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Record record_at(std::string_view name, Place place) {
  char lat[32], lon[32];
  // Four decimals: kNearCoast {-73.0, 90.0} becomes lat "-73.0000" and lon "90.0000".
  std::snprintf(lat, sizeof lat, "%.4f", place.lat);
  std::snprintf(lon, sizeof lon, "%.4f", place.lon);
  Record r;
  r.name = name;
  r.lat = lat;
  r.lon = lon;
  return r;
}

std::string data_csv(std::span<const Record> records) {
  std::string text = "num,name,lat,lon,elevation,smb,method,year1,month1,year2,month2\n";
  int number = 0;
  auto quote = [](const std::string& s) {
    // A name starting with ' or " is kept as is, so a test can write a single-quoted or unbalanced
    // name.
    return (!s.empty() && (s[0] == '"' || s[0] == '\'')) ? s : "\"" + s + "\"";
  };
  for (const Record& r : records) {
    // The other fields go in unquoted, in the header's column order, with numbers counted from 1.
    text += std::to_string(++number) + "," + quote(r.name) + "," + r.lat + "," + r.lon + "," + r.elevation + "," +
            r.value + "," + quote(r.method) + "," + r.year1 + "," + r.month1 + "," + r.year2 + "," + r.month2 + "\n";
  }
  return text;
}

}  // namespace inputs
