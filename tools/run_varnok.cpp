// run_varnok: runs varnok in a folder and answers both operator pauses, for whole-run tests
// and the demo.
//
//   run_varnok [--signal | --pty] <varnok binary> <folder>
//
// --signal: varnok's standard input is /dev/null; every time varnok writes its kill hint, it
//           gets the termination signal, which resumes the pause.
// --pty:    varnok's standard input is a pseudo-terminal; "c" and a line end are typed at every
//           "PAUSE prompt> ".
// Without either, --pty when this tool's own standard input is a terminal, else --signal.
// varnok's standard output and error stream are passed through; the tool exits with varnok's
// exit status (128 + the signal number when a signal ended it).
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view KILL_HINT = "To continue from background, execute 'kill -15 ";
constexpr std::string_view PROMPT = "PAUSE prompt> ";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "run_varnok: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(125);
}

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // nobody reads us any more: keep draining varnok so that it can finish
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Counts the occurrences of a pattern in a stream that arrives in pieces.
class Watcher {
 public:
  explicit Watcher(std::string_view pattern) : pattern_(pattern) {}
  int feed(std::string_view chunk) {
    window_.append(chunk);
    int found = 0;
    std::size_t pos = 0;
    while ((pos = window_.find(pattern_, pos)) != std::string::npos) {
      ++found;
      pos += pattern_.size();
    }
    // Keep only what could still begin an occurrence.
    const std::size_t keep = pattern_.size() - 1;
    std::size_t cut = window_.size() > keep ? window_.size() - keep : 0;
    if (found > 0) cut = std::max(cut, window_.rfind(pattern_) + pattern_.size());
    window_.erase(0, cut);
    return found;
  }

 private:
  std::string pattern_;
  std::string window_;
};

}  // namespace

int main(int argc, char** argv) {
  bool use_pty = isatty(STDIN_FILENO) == 1;
  int arg = 1;
  if (arg < argc && std::string_view(argv[arg]) == "--pty") use_pty = true, ++arg;
  else if (arg < argc && std::string_view(argv[arg]) == "--signal") use_pty = false, ++arg;
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: run_varnok [--signal | --pty] <varnok binary> <folder>\n");
    return 125;
  }
  // The binary is run from inside the folder: resolve its path first.
  std::error_code ec;
  const std::string binary_path = std::filesystem::canonical(argv[arg], ec).string();
  if (ec) {
    std::fprintf(stderr, "run_varnok: cannot find %s: %s\n", argv[arg], ec.message().c_str());
    return 125;
  }
  const char* binary = binary_path.c_str();
  const char* folder = argv[arg + 1];

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) fail("pipe");

  int master = -1;
  std::string slave_name = "/dev/null";
  if (use_pty) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("pseudo-terminal");
    const char* name = ptsname(master);
    if (name == nullptr) fail("pseudo-terminal");
    slave_name = name;
  }

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    if (chdir(folder) != 0) {
      std::fprintf(stderr, "run_varnok: cannot enter %s: %s\n", folder, std::strerror(errno));
      _exit(125);
    }
    const int in = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (in < 0) {
      std::fprintf(stderr, "run_varnok: cannot open %s: %s\n", slave_name.c_str(), std::strerror(errno));
      _exit(125);
    }
    dup2(in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (in > STDERR_FILENO) close(in);
    char* const args[] = {const_cast<char*>(binary), nullptr};
    execv(binary, args);
    std::fprintf(stderr, "run_varnok: cannot run %s: %s\n", binary, std::strerror(errno));
    _exit(125);
  }
  close(out[1]);
  close(err[1]);

  Watcher watcher(use_pty ? PROMPT : KILL_HINT);
  bool out_open = true, err_open = true, master_open = master >= 0;
  char buf[65536];
  while (out_open || err_open) {
    pollfd fds[3];
    int nfds = 0;
    int i_out = -1, i_err = -1, i_master = -1;
    if (out_open) i_out = nfds, fds[nfds++] = {out[0], POLLIN, 0};
    if (err_open) i_err = nfds, fds[nfds++] = {err[0], POLLIN, 0};
    if (master_open) i_master = nfds, fds[nfds++] = {master, POLLIN, 0};
    if (poll(fds, static_cast<nfds_t>(nfds), -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    if (i_out >= 0 && fds[i_out].revents != 0) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n > 0) {
        write_all(STDOUT_FILENO, buf, static_cast<std::size_t>(n));
        for (int hits = watcher.feed(std::string_view(buf, static_cast<std::size_t>(n))); hits > 0; --hits) {
          if (use_pty)
            write_all(master, "c\n", 2);
          else
            kill(pid, SIGTERM);  // varnok blocks the signal before writing the hint: never early
        }
      } else if (n == 0 || errno != EINTR) {
        out_open = false;
      }
    }
    if (i_err >= 0 && fds[i_err].revents != 0) {
      const ssize_t n = read(err[0], buf, sizeof buf);
      if (n > 0)
        write_all(STDERR_FILENO, buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        err_open = false;
    }
    if (i_master >= 0 && fds[i_master].revents != 0) {
      // The terminal's echo of what was typed: dropped.
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0 && !(n < 0 && errno == EINTR)) master_open = false;
    }
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) fail("wait");
  std::fflush(stdout);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 125;
}
