// Standard output to /dev/null while a benchmark runs its iterations.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "textio.h"

namespace bench {

// Standard output is flushed on entry and exit, so that text written before goes to the real
// output and text written inside does not leak out after.
class QuietStdout {
 public:
  QuietStdout() {
    textio::flush();
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    textio::flush();
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace bench
