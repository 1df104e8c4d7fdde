// Steps shared by the routines of the library; not part of its public interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

// The room of the held-open entry's file name.
inline constexpr std::size_t kHeldNameLength = 200;

// Asks for the first-call reset of the parameter table ("RESET_PARAMS_" with 0.0): it resets the
// table only while no reset has happened yet. Every routine that opens or creates a file calls it
// before it opens or creates.
void request_reset();

// True when the two texts are equal after the shorter one is filled with blanks: trailing blanks
// never count, case and every other character do. The rule for parameter keys and for file names
// of the convenience layer.
bool same_padded(std::string_view a, std::string_view b);

// True when the file name is the one held open (OPENname), by the rule above.
bool is_held(std::string_view fname);

// Ends the run when the file name has more significant characters than the held-open entry can
// keep (a cut name could later match another file); `routine` names the caller in the diagnostic.
void check_holdable_name(std::string_view routine, std::string_view fname);

// The error exit taken in place: "IN ROUTINE " and the label, the netCDF message, then "Stopped"
// on the error stream and exit status 1.
[[noreturn]] void error_exit(std::string_view label, int status);

// The error exit when the status is not 0; returns otherwise.
inline void check(int status, std::string_view label) {
  if (status != 0) error_exit(label, status);
}

// The opening steps of QXwopen: the reset request, nc_open in write mode, and on failure the
// "Error opening file: " line and the error exit "QXwopen". Returns the netCDF id.
int open_for_writing(std::string_view fname);

// The opening steps of QXropen: the reset request, the read-only open (failure: the message and
// the error exit "QXropen"), then the global "title" into `title` (blank-filled, never grown;
// a missing title is silent). Returns the netCDF id.
int open_for_reading(std::string_view fname, std::string& title);

// What netCDF does not check when it opens a classic-format file. Before the open, the header:
// every name within NC_MAX_NAME characters (else NC_EMAXNAME), the whole header within the file
// (else NC_ETRUNC), only types of the format (else NC_EBADTYPE), known tags (else NC_ENOTNC).
// NC_NOERR for a sound header, for any other format and for a file it cannot read (left to
// netCDF).
int check_header(const std::string& path);
// After an open for reading, the file long enough for its header and data (else NC_ETRUNC:
// netCDF would read the missing part as zeros); NC_NOERR for other formats.
int check_length(int ncid, const std::string& path);

// nc_close; a failure takes the error exit "QXclose".
void close_file(int ncid);

// A file open for writing is closed by any stop of the run, so that what was written reaches
// the disk; close_file forgets it.
void remember_written(int ncid);
void forget_written(int ncid);

// Blanks `text` over its whole length, then copies into it as many characters of the text
// attribute as fit. Returns the netCDF status of the inquiry or the read (0 on success); on a
// failure the text stays all blanks.
int read_text_attribute(int ncid, int varid, const char* name, std::string& text);

// Writes `value` into `text` cut or blank-filled to the text's current length.
void fill_text(std::string& text, std::string_view value);

}  // namespace qx

// ---------------------------------------------------------------------------------------------
// Shared by file creation, writing, attributes, lookup and file description (defined in
// create.cpp).
// ---------------------------------------------------------------------------------------------
namespace qx {

// The significant part of a text: its first varsize(text) characters.
std::string_view significant(std::string_view text);

// Ends the run without stop text, exit status 1: a request the library cannot serve, after its
// message lines have been printed.
[[noreturn]] void end_run();

}  // namespace qx
