// Running code or whole varnok runs in a child process and capturing what it writes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testrun {

struct Result {
  std::string out;       // standard output
  std::string err;       // error stream
  int status = -1;       // exit status, or 128 + the signal number when a signal ended it
  bool signaled = false;
  int signal = 0;
};

// What the child gets as standard input.
enum class Input {
  Null,      // /dev/null
  Pipe,      // a pipe holding the input text, then its end
  File,      // a regular file holding the input text
  Socket,    // a stream socket holding the input text, then its end
  Terminal,  // a pseudo-terminal on which the input text is typed (end of input: "\x04")
};

// Called with the child's process id and its whole standard output so far, each time more
// of it arrives.
using OutputHook = std::function<void(pid_t, const std::string&)>;

// Runs body in a forked child with the given standard input and returns what it wrote and
// its exit status: body's result, or the status it exited with on its own.
Result run_in_child(const std::function<int()>& body, Input input = Input::Null, std::string_view input_text = {},
                    const OutputHook& hook = {});

// Runs the program with its arguments in a child (standard input /dev/null unless given).
Result run_program(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder = {}, Input input = Input::Null,
                   std::string_view input_text = {});

// Runs the program in the folder with standard input /dev/null, as `program | head -c keep`
// does: standard output is a pipe of one page, from which only the first `keep` bytes are read
// (Result.out) before its reading end is closed. A child still running five minutes later is
// killed (SIGKILL), so that a run left waiting at a pause fails rather than hangs.
Result run_program_reader_gone(const std::string& program, const std::filesystem::path& folder, std::size_t keep);

// A whole varnok run (VARNOK_BIN) in the folder, both operator pauses answered by the runner
// tool (RUNNER_BIN): by the termination signal, or by typing "c" on a pseudo-terminal.
Result run_varnok(const std::filesystem::path& folder, bool on_terminal = false);

}  // namespace testrun
