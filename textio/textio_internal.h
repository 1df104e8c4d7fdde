// Helpers shared by the parts of the text module; not for use outside textio/.
#pragma once

#include <string>
#include <string_view>

namespace textio::detail {

// A call the module cannot serve (a malformed layout, a value of the wrong kind for its field):
// a fault of the calling code, not of the data, so it aborts with a message.
[[noreturn]] void misuse(std::string_view what);

// The name between double quotes, for diagnostics.
std::string quoted(std::string_view name);

// Appends text right-justified in a field of width columns (text not longer than width).
inline void append_right(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

// Writes to standard output; a failed write ends the run.
void write_stdout(std::string_view text);

}  // namespace textio::detail
