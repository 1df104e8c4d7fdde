// The operator pause: answers on a terminal or a socket, the termination signal otherwise.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "pause.h"
#include "runner.h"
#include "textio.h"

namespace {

using testrun::Input;

const std::string BANNER = " PAUSE: the run waits for the operator\n";
const std::string PROMPT = "PAUSE prompt> ";
constexpr int RESUMED = 7;

std::string hint(pid_t pid) {
  return "To continue from background, execute 'kill -15 " + std::to_string(pid) + "'\n";
}

int pause_once() {
  operator_pause();
  textio::print({"resumed"});
  textio::flush();
  return RESUMED;
}

int pause_twice() {
  operator_pause();
  textio::print({"resumed 1"});
  operator_pause();
  textio::print({"resumed 2"});
  textio::flush();
  return RESUMED;
}

struct AnswerCase {
  const char* typed;
  bool resumes;
};

TEST(OperatorPause, AnswersTypedOnATerminal) {
  const AnswerCase cases[] = {
      {"\n", true},           {"     \n", true},         {"c\n", true},           {"C\n", true},
      {"  Cont  \n", true},   {"CONTINUE\n", true},     {"continue\n", true},    {"cOnTiN\n", true},
      {"continue now\n", false}, {"q\n", false},        {"yes\n", false},        {"continues\n", false},
      {"CONTINUEE\n", false}, {"co ntinue\n", false},   {"x c\n", false},        {"\x04", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    const auto r = testrun::run_in_child(pause_once, Input::Terminal, c.typed);
    EXPECT_EQ(r.status, c.resumes ? RESUMED : 0);
    EXPECT_EQ(r.out, BANNER + PROMPT + (c.resumes ? " resumed\n" : ""));
    EXPECT_EQ(r.err, "");
  }
}

TEST(OperatorPause, AnswersReadFromASocket) {
  struct SocketCase {
    std::string input;
    std::string out_after_prompts;  // what follows the first prompt
    int status;
  };
  const std::string second = BANNER + PROMPT;
  const SocketCase cases[] = {
      // Each pause reads one line.
      {"c\n\n", " resumed 1\n" + second + " resumed 2\n", RESUMED},
      {"c\nq\n", " resumed 1\n" + second, 0},
      // A NUL ends an answer like a line end.
      {std::string("c\0q\n", 4), " resumed 1\n" + second, 0},
      // At most 79 characters: the rest of a longer line is the next answer.
      {std::string(79, ' ') + "q\n", " resumed 1\n" + second, 0},
      {std::string(79, ' ') + "c\n", " resumed 1\n" + second + " resumed 2\n", RESUMED},
      {std::string(78, ' ') + "q\n", "", 0},
      // The end of the input ends the run, also after an unfinished answer.
      {"", "", 0},
      {"c", "", 0},
      {"\n", " resumed 1\n" + second, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    const auto r = testrun::run_in_child(pause_twice, Input::Socket, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, BANNER + PROMPT + c.out_after_prompts);
    EXPECT_EQ(r.err, "");
  }
}

// Sends the termination signal once for every kill hint seen on the child's output.
struct SignalOnHint {
  int sent = 0;
  pid_t child = 0;
  void operator()(pid_t pid, const std::string& out) {
    child = pid;
    int hints = 0;
    for (auto p = out.find(hint(pid)); p != std::string::npos; p = out.find(hint(pid), p + 1)) ++hints;
    for (; sent < hints; ++sent) kill(pid, SIGTERM);
  }
};

TEST(OperatorPause, WithoutATerminalEachPauseWaitsForTheTerminationSignal) {
  const Input inputs[] = {Input::Null, Input::Pipe, Input::File};
  for (Input in : inputs) {
    SCOPED_TRACE(static_cast<int>(in));
    SignalOnHint on_hint;
    // Whatever the input holds, it is not read.
    const auto r = testrun::run_in_child(pause_twice, in, "q\n", std::ref(on_hint));
    EXPECT_EQ(r.status, RESUMED);
    EXPECT_EQ(on_hint.sent, 2);
    const std::string pause = BANNER + PROMPT + hint(on_hint.child);
    EXPECT_EQ(r.out, pause + " resumed 1\n" + pause + " resumed 2\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(OperatorPause, AfterTheSignalPauseATerminationSignalEndsTheProcessAgain) {
  auto body = []() -> int {
    sigset_t usr1, before, after;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &before);
    operator_pause();
    sigprocmask(SIG_SETMASK, nullptr, &after);
    // The mask is the one from before the pause.
    if (sigismember(&after, SIGTERM) != 0 || sigismember(&after, SIGUSR1) != 1) return 3;
    textio::print({"resumed"});
    textio::flush();
    for (int i = 0; i < 200; ++i) usleep(25000);  // a caught signal would only cut a sleep short
    return 9;
  };
  SignalOnHint on_hint;
  bool killed_again = false;
  const auto r = testrun::run_in_child(body, Input::Null, {}, [&](pid_t pid, const std::string& out) {
    on_hint(pid, out);
    if (!killed_again && out.find("resumed") != std::string::npos) {
      killed_again = true;
      kill(pid, SIGTERM);
    }
  });
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.out, BANNER + PROMPT + hint(on_hint.child) + " resumed\n");
}

TEST(OperatorPause, AnIgnoredTerminationSignalStaysIgnoredAfterThePause) {
  auto body = []() -> int {
    std::signal(SIGTERM, SIG_IGN);
    operator_pause();
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    return now.sa_handler == SIG_IGN ? RESUMED : 3;
  };
  SignalOnHint on_hint;
  const auto r = testrun::run_in_child(body, Input::Null, {}, std::ref(on_hint));
  EXPECT_EQ(r.status, RESUMED);
}

// Stand-in for varnok when the runner tool is tested: with this variable set, this program
// pauses twice, writes a line on the error stream and exits with status 7 before any test runs.
constexpr const char* STAND_IN = "PAUSE_TEST_STAND_IN";
const bool stand_in_ran = [] {
  if (std::getenv(STAND_IN) == nullptr) return false;
  const int status = pause_twice();
  std::fputs("stand-in done\n", stderr);
  std::exit(status);
}();

testrun::Result through_runner(const char* mode) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return testrun::run_in_child([&]() -> int {
    setenv(STAND_IN, "1", 1);
    execl(RUNNER_BIN, RUNNER_BIN, mode, self.c_str(), ".", static_cast<char*>(nullptr));
    return 125;
  });
}

TEST(RunnerTool, AnswersBothPausesWithTheTerminationSignal) {
  const auto r = through_runner("--signal");
  EXPECT_EQ(r.status, RESUMED);
  const auto kill_at = r.out.find("'kill -15 ");
  ASSERT_NE(kill_at, std::string::npos) << r.out;
  const pid_t pid = std::stoi(r.out.substr(kill_at + 10));
  const std::string pause = BANNER + PROMPT + hint(pid);
  EXPECT_EQ(r.out, pause + " resumed 1\n" + pause + " resumed 2\n");
  EXPECT_EQ(r.err, "stand-in done\n");
}

TEST(RunnerTool, AnswersBothPausesOnAPseudoTerminal) {
  const auto r = through_runner("--pty");
  EXPECT_EQ(r.status, RESUMED);
  EXPECT_EQ(r.out, BANNER + PROMPT + " resumed 1\n" + BANNER + PROMPT + " resumed 2\n");
  EXPECT_EQ(r.err, "stand-in done\n");
}

}  // namespace
