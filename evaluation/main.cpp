#include "steps.h"
#include "textio.h"

int main() {
  run_varnok();
  textio::flush();
  return 0;
}
