#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace testrun {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("testrun: " + what + ": " + std::strerror(errno));
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The child's end of its standard input (-1 for /dev/null) and the end the parent keeps open
// for as long as the child runs (-1 when none).
struct InputEnds {
  int child = -1;
  int parent = -1;
};

InputEnds prepare_input(Input input, std::string_view text) {
  InputEnds ends;
  switch (input) {
    case Input::Null:
      break;
    case Input::Pipe: {
      int p[2];
      if (pipe2(p, O_CLOEXEC) != 0) fail("pipe");
      write_all(p[1], text);  // small texts only: the pipe holds them all
      close(p[1]);
      ends.child = p[0];
      break;
    }
    case Input::File: {
      char name[] = "/tmp/testrun_inputXXXXXX";
      const int fd = mkostemp(name, O_CLOEXEC);
      if (fd < 0) fail("temporary file");
      unlink(name);
      write_all(fd, text);
      lseek(fd, 0, SEEK_SET);
      ends.child = fd;
      break;
    }
    case Input::Socket: {
      int s[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s) != 0) fail("socketpair");
      write_all(s[1], text);
      shutdown(s[1], SHUT_WR);
      ends.child = s[0];
      ends.parent = s[1];
      break;
    }
    case Input::Terminal: {
      const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("pseudo-terminal");
      const char* name = ptsname(master);
      if (name == nullptr) fail("ptsname");
      const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (slave < 0) fail("open terminal");
      write_all(master, text);  // typed ahead: the terminal keeps it until it is read
      ends.child = slave;
      ends.parent = master;
      break;
    }
  }
  return ends;
}

// The child's body for a program run: enter the folder, then become the program.
int exec_in(const std::filesystem::path& folder, const std::string& program, const std::vector<std::string>& args) {
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "cannot enter %s\n", folder.c_str());
    return 125;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  std::fprintf(stderr, "cannot run %s\n", program.c_str());
  return 125;
}

constexpr std::size_t kReadAll = std::numeric_limits<std::size_t>::max();

// A child whose standard output is no longer read and that still runs after this long is
// killed: a run left waiting at a pause fails its test instead of hanging it.
constexpr auto kReaderGoneDeadline = std::chrono::minutes(5);

// Runs body in a forked child. Of its standard output only the first `keep_out` bytes are read;
// then the parent closes its end of the pipe, as a reader that goes away does.
Result run_child(const std::function<int()>& body, Input input, std::string_view input_text, const OutputHook& hook,
                 std::size_t keep_out) {
  InputEnds in = prepare_input(input, input_text);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) fail("pipe");
  const bool reader_leaves = keep_out != kReadAll;
  // The smallest pipe Linux allows, so that the child's writes meet the closed end within a few
  // kilobytes.
  if (reader_leaves && fcntl(out[0], F_SETPIPE_SZ, static_cast<int>(sysconf(_SC_PAGESIZE))) < 0) fail("pipe size");
  const auto deadline = std::chrono::steady_clock::now() + kReaderGoneDeadline;
  std::fflush(nullptr);  // nothing buffered here may come out twice

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    const int null = in.child < 0 ? open("/dev/null", O_RDONLY) : in.child;
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    int status = 125;
    try {
      status = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    _exit(status);
  }
  if (in.child >= 0) close(in.child);
  close(out[1]);
  close(err[1]);

  Result r;
  bool out_open = true, err_open = true, killed = false;
  const bool drain_terminal = input == Input::Terminal;
  bool terminal_open = drain_terminal;
  char buf[65536];
  while (out_open || err_open) {
    pollfd fds[3];
    nfds_t n = 0;
    int io = -1, ie = -1, it = -1;
    if (out_open) io = static_cast<int>(n), fds[n++] = {out[0], POLLIN, 0};
    if (err_open) ie = static_cast<int>(n), fds[n++] = {err[0], POLLIN, 0};
    if (terminal_open) it = static_cast<int>(n), fds[n++] = {in.parent, POLLIN, 0};
    int timeout = -1;
    if (reader_leaves && !killed) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const int ready = poll(fds, n, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    if (ready == 0) {
      kill(pid, SIGKILL);  // its pipes close as it dies
      killed = true;
      continue;
    }
    if (io >= 0 && fds[io].revents != 0) {
      const ssize_t k = read(out[0], buf, std::min(sizeof buf, keep_out - r.out.size()));
      if (k > 0) {
        r.out.append(buf, static_cast<std::size_t>(k));
        if (hook) hook(pid, r.out);
      }
      if (k == 0 || (k < 0 && errno != EINTR) || r.out.size() == keep_out) {
        close(out[0]);
        out_open = false;
      }
    }
    if (ie >= 0 && fds[ie].revents != 0) {
      const ssize_t k = read(err[0], buf, sizeof buf);
      if (k > 0)
        r.err.append(buf, static_cast<std::size_t>(k));
      else if (k == 0 || errno != EINTR)
        err_open = false;
    }
    if (it >= 0 && fds[it].revents != 0) {
      // The terminal's echo: dropped.
      const ssize_t k = read(in.parent, buf, sizeof buf);
      if (k <= 0 && !(k < 0 && errno == EINTR)) terminal_open = false;
    }
  }
  close(err[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  if (in.parent >= 0) close(in.parent);
  if (WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signaled = true;
    r.signal = WTERMSIG(status);
    r.status = 128 + r.signal;
  }
  return r;
}

}  // namespace

Result run_in_child(const std::function<int()>& body, Input input, std::string_view input_text,
                    const OutputHook& hook) {
  return run_child(body, input, input_text, hook, kReadAll);
}

Result run_program(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder, Input input, std::string_view input_text) {
  return run_in_child([&] { return exec_in(folder, program, args); }, input, input_text);
}

Result run_program_reader_gone(const std::string& program, const std::filesystem::path& folder, std::size_t keep) {
  return run_child([&] { return exec_in(folder, program, {}); }, Input::Null, {}, {}, keep);
}

Result run_varnok(const std::filesystem::path& folder, bool on_terminal) {
  return run_program(RUNNER_BIN, {on_terminal ? "--pty" : "--signal", VARNOK_BIN, folder.string()});
}

}  // namespace testrun
