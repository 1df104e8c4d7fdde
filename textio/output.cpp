// Standard output, output files and the end of a run.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <vector>

#include "textio.h"
#include "textio_internal.h"

namespace textio {
namespace {

// Set once the stdout failure message has been written, so that stop and the exit check do not
// report it a second time.
bool stdout_failure_reported = false;
StopHook stop_hook = nullptr;

void report_stdout_failure(int error) {
  stdout_failure_reported = true;
  std::string msg = "cannot write standard output: ";
  msg += std::strerror(error);
  msg += '\n';
  std::fwrite(msg.data(), 1, msg.size(), stderr);
}

// Output still buffered when the program returns normally is written at exit: a failure
// there must not end the run with status 0.
void check_stdout_at_exit() {
  // The failure was already reported, and the process is already ending with a nonzero status.
  if (stdout_failure_reported) return;
  // errno is cleared so that a value left by an earlier call is not reported; EIO stands in when
  // fflush or ferror fail without setting errno.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    report_stdout_failure(errno != 0 ? errno : EIO);
    std::fflush(nullptr);
    // _exit, not exit, because this runs as an atexit handler, where calling exit again is
    // undefined; fflush(nullptr) comes first because _exit does not flush stdio buffers.
    _exit(1);
  }
}

void watch_stdout() {
  // The static initializer runs only once, so the handler is registered at the first write and
  // never twice.
  static const bool registered = (std::atexit(check_stdout_at_exit), true);
  (void)registered;
}

[[noreturn]] void stdout_failed(int error) {
  report_stdout_failure(error != 0 ? error : EIO);
  std::fflush(nullptr);
  std::exit(1);
}

std::vector<StopAction>& stop_actions() {
  static std::vector<StopAction> actions;
  return actions;
}

}  // namespace

namespace detail {

// stdout is flushed before abort because abort does not flush stdio buffers, so output already
// buffered would otherwise be lost, and it would not appear ahead of the message.
void misuse(std::string_view what) {
  std::fflush(stdout);
  std::string msg = "textio: ";
  msg += what;
  msg += '\n';
  std::fwrite(msg.data(), 1, msg.size(), stderr);
  std::abort();
}

std::string quoted(std::string_view name) {
  std::string q = "\"";
  q += name;
  q += '"';
  return q;
}

// The exit check is registered before the first write, so output that is still buffered when the
// program returns is checked as well.
void write_stdout(std::string_view text) {
  watch_stdout();
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) stdout_failed(errno);
}

}  // namespace detail

void print(std::initializer_list<Value> values) { detail::write_stdout(free_form(values)); }

void print_fixed(std::string_view layout, std::initializer_list<Value> values) {
  detail::write_stdout(fixed_form(layout, values));
}

void print_raw(std::string_view text) { detail::write_stdout(text); }

void flush() {
  errno = 0;
  if (std::fflush(stdout) != 0) stdout_failed(errno);
}

void set_stop_hook(StopHook hook) { stop_hook = hook; }

// A text that is empty or all blanks gives an empty view.
std::string_view trim_right(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

void before_stop(StopAction action) { stop_actions().push_back(action); }

// The order is: check stdout, run the before_stop actions, call the hook, write the message to
// stderr, then exit with the status.
void stop(std::string_view message, int status) {
  errno = 0;
  if (!stdout_failure_reported && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    report_stdout_failure(errno != 0 ? errno : EIO);
    // Only a success status is changed, so a failure status passed in is kept.
    if (status == 0) status = 1;
  }
  // An action that stops again must not start the actions over.
  static bool acting = false;
  // While the actions are running, a nested stop skips them but still reaches the hook, the
  // message and exit.
  if (!acting) {
    acting = true;
    for (StopAction action : stop_actions()) action();
    acting = false;
  }
  if (stop_hook != nullptr) stop_hook(message, status);
  if (!message.empty()) {
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  std::exit(status);
}

// ---------------------------------------------------------------------------------------------
// OutputFile. Names are the system's blank-padded texts: trailing blanks are not part of them.

OutputFile::OutputFile(std::string_view name) { open(name); }

// The moved-from object's file_ becomes null, so its close and destructor do nothing.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), name_(std::move(other.name_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The current file is closed first, and a failed close stops the run before the other file is
    // taken.
    close();
    file_ = std::exchange(other.file_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (file_ == nullptr) return;
  // May run during the exit of the process, where exit() must not be called again.
  std::FILE* f = std::exchange(file_, nullptr);
  errno = 0;
  const bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed) {
    const int error = errno != 0 ? errno : EIO;
    std::fflush(stdout);
    std::string msg = "cannot write " + detail::quoted(name_) + ": " + std::strerror(error) + "\n";
    std::fwrite(msg.data(), 1, msg.size(), stderr);
    std::fflush(nullptr);
    // _exit for the same reason as in check_stdout_at_exit; buffers are flushed just before it.
    _exit(1);
  }
}

void OutputFile::open(std::string_view name) {
  close();
  // Trailing blanks are dropped from the name before it is used as the path.
  name_.assign(trim_right(name));
  errno = 0;
  file_ = std::fopen(name_.c_str(), "w");
  if (file_ == nullptr)
    stop("cannot create " + detail::quoted(name_) + ": " + std::strerror(errno != 0 ? errno : EIO), 1);
}

void OutputFile::write(std::string_view text) {
  if (file_ == nullptr) detail::misuse("write to " + detail::quoted(name_) + ", which is not open");
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    const int error = errno != 0 ? errno : EIO;
    // file_ is cleared before stop, so close or the destructor, reached during exit, neither
    // closes it again nor reports a second failure.
    std::fclose(std::exchange(file_, nullptr));
    stop("cannot write " + detail::quoted(name_) + ": " + std::strerror(error), 1);
  }
}

void OutputFile::close() {
  if (file_ == nullptr) return;
  std::FILE* f = std::exchange(file_, nullptr);
  errno = 0;
  // ferror has to be read before fclose, because the stream cannot be used after fclose.
  const bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0 || failed)
    stop("cannot write " + detail::quoted(name_) + ": " + std::strerror(errno != 0 ? errno : EIO), 1);
}

}  // namespace textio
