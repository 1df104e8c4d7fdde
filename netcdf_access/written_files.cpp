// Files open for writing are closed by any stop of the run: netCDF keeps written data and
// header changes in its buffers until the file is closed, and a stop would otherwise lose them.
#include <netcdf.h>

#include <algorithm>
#include <vector>

#include "qx_internal.h"
#include "textio.h"

namespace qx {
namespace {

std::vector<int>& written_files() {
  static std::vector<int> ids;
  return ids;
}

void close_written_files() {
  std::vector<int> ids;
  ids.swap(written_files());
  for (int id : ids) nc_close(id);  // the run is ending: a failure here has nowhere to go
}

}  // namespace

void remember_written(int ncid) {
  static const bool registered = (textio::before_stop(close_written_files), true);
  (void)registered;
  written_files().push_back(ncid);
}

void forget_written(int ncid) { std::erase(written_files(), ncid); }

}  // namespace qx
