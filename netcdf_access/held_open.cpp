// Reading by file name through one held-open file: cf_read2d, cf_read3d, cf_open, cf_close.
#include <string>

#include "libQX_fast.h"
#include "qx_internal.h"
#include "textio.h"

namespace {

// Title and units that the reads receive and do not use.
std::string FILETITLE(31, ' ');
std::string VAR_UNITS(31, ' ');

void forget_held() {
  cf_file_creati.OPENid = 0;
  cf_file_creatc.OPENname.c.fill('\0');  // matches no file name
}

// Closes the held file, if any; a held file never leaves the entry unclosed.
void close_held() {
  if (cf_file_creati.OPENid >= 1) {
    qx::close_file(cf_file_creati.OPENid);
    forget_held();
  }
}

void hold(std::string_view fname, int ncid) {
  cf_file_creati.OPENid = ncid;
  cf_file_creatc.OPENname.assign(fname);
}

// The id of the file to read: the held one when the name is the same, else the named file,
// opened read-only in its place.
int reading_id(std::string_view routine, std::string_view fname) {
  if (qx::is_held(fname)) return cf_file_creati.OPENid;
  qx::check_holdable_name(routine, fname);
  close_held();
  const int ncid = qx::open_for_reading(fname, FILETITLE);
  hold(fname, ncid);
  return ncid;
}

}  // namespace

void cf_read2d(std::string_view fname, std::string_view var, int itime, int Ni, int Nj, int ilev,
               std::span<float> field) {
  const int ncid = reading_id("cf_read2d", fname);
  QXsread(ncid, var, itime, ilev, 1, 1, Ni, Nj, 1, VAR_UNITS, field);
}

void cf_read3d(std::string_view fname, std::string_view var, int itime, int Ni, int Nj, int Nlev,
               std::span<float> field) {
  const int ncid = reading_id("cf_read3d", fname);
  QXsread(ncid, var, itime, 0, 1, 1, Ni, Nj, Nlev, VAR_UNITS, field);
}

void cf_open(std::string_view fname, int& fileid) {
  qx::check_holdable_name("cf_open", fname);
  close_held();
  const int ncid = qx::open_for_writing(fname);
  hold(fname, ncid);
  fileid = ncid;
}

void cf_close(std::string_view fname) {
  if (!qx::is_held(fname)) textio::print({std::string(fname) + " not opened"});
  close_held();
  cf_file_creati.OPENid = 0;
  cf_file_creatc.OPENname.assign("");
}
