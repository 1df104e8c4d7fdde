#include "pause.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "textio.h"

namespace {

constexpr std::size_t MAX_ANSWER = 79;

volatile std::sig_atomic_t termination_caught = 0;

extern "C" void on_termination(int) { termination_caught = 1; }

bool interactive_input() {
  if (isatty(STDIN_FILENO) == 1) return true;
  struct stat st {};
  return fstat(STDIN_FILENO, &st) == 0 && S_ISSOCK(st.st_mode);
}

// One answer: characters up to a line end or a NUL, at most MAX_ANSWER of them. Read one byte
// at a time so that the rest of a longer line stays unread for the next pause. False at the
// end of the input (or on a read error) before a line end.
bool read_answer(std::string& answer) {
  answer.clear();
  while (answer.size() < MAX_ANSWER) {
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return false;
    if (c == '\n' || c == '\0') return true;
    answer.push_back(c);
  }
  return true;
}

bool resumes(std::string answer) {
  for (char& c : answer)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view a = answer;
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
  constexpr std::string_view word = "CONTINUE";
  return a.empty() || (a.size() <= word.size() && word.starts_with(a));
}

void wait_for_termination_signal() {
  // Block the signal before the hint goes out: one sent as soon as the hint is seen stays
  // pending until the wait below, instead of ending the process.
  sigset_t term, previous_mask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &previous_mask);

  textio::print_raw("To continue from background, execute 'kill -15 " + std::to_string(getpid()) + "'\n");
  textio::flush();

  struct sigaction action {}, previous_action {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGTERM, &action, &previous_action);

  sigset_t waiting = previous_mask;
  sigdelset(&waiting, SIGTERM);
  termination_caught = 0;
  while (termination_caught == 0) sigsuspend(&waiting);

  // Give the signal back its former handling, so the run can still be stopped later.
  sigaction(SIGTERM, &previous_action, nullptr);
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

}  // namespace

void operator_pause() {
  textio::print({"PAUSE: the run waits for the operator"});
  textio::print_raw("PAUSE prompt> ");
  textio::flush();

  if (!interactive_input()) {
    wait_for_termination_signal();
    return;
  }
  std::string answer;
  if (!read_answer(answer) || !resumes(answer)) textio::stop("", 0);
}
