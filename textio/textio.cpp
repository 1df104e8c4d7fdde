// Placeholder until the module is built.
#include "textio.h"
namespace textio {
void flush() { std::fflush(stdout); }
}  // namespace textio
