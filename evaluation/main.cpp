#include <csignal>

#include "steps.h"
#include "textio.h"

int main() {
  // A reader of standard output that went away is a failed write like any other: reported on
  // the error stream with status 1, not a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  run_varnok();
  textio::flush();
  return 0;
}
