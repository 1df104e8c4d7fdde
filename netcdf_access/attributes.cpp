// Attribute writing: one text attribute (QXwcatt) or one number attribute (QXwratt).
#include <netcdf.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "libQX_fast.h"
#include "qx_internal.h"
#include "textio.h"

namespace {

// Looks the variable up; prints the routine's not-found line and returns false when it fails.
bool find_or_report(int ncid, std::string_view routine, std::string_view var, int& varid) {
  const std::string name(qx::significant(var));
  if (nc_inq_varid(ncid, name.c_str(), &varid) == NC_NOERR) return true;
  textio::print(
      {std::string(routine) + " -ERROR : Variable " + name + " not found -> not written."});
  return false;
}

}  // namespace

void QXwcatt(int fileid, std::string_view var, std::string_view attname, std::string_view text) {
  int varid = NC_GLOBAL;
  if (qx::significant(var) != "GLOBAL_ATT" && !find_or_report(fileid, "QXwcatt", var, varid))
    return;
  const std::string name(qx::significant(attname));
  const std::string_view value = qx::significant(text);
  qx::check(nc_redef(fileid), "QXwcatt");
  qx::check(nc_put_att_text(fileid, varid, name.c_str(), value.size(), value.data()), "QXwcatt");
  qx::check(nc_enddef(fileid), "QXwcatt");
}

void QXwratt(int fileid, std::string_view var, std::string_view attname, int n,
             std::span<const float> values) {
  int varid = 0;
  if (!find_or_report(fileid, "QXwratt", var, varid)) return;
  if (n < 0 || static_cast<std::size_t>(n) > values.size()) {
    // Never read past the caller's values.
    textio::print({"QXwratt -ERROR : number of values ?", n});
    qx::end_run();
  }
  const std::string name(qx::significant(attname));
  qx::check(nc_put_att_float(fileid, varid, name.c_str(), NC_FLOAT, static_cast<std::size_t>(n),
                             values.data()),
            "QXwratt");
}
