// Station files: the name list, the value table and the label script, one line per station.
#include "reports.h"

#include <climits>

#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

std::string report_name(std::string_view prefix, std::string_view suffix) {
  std::string name(prefix);
  name += run.dom.view();
  name += suffix;
  return name;
}

int truncate_to_int(float v) {
  // 2^31 is exactly representable; anything at or beyond it (or NaN) cannot convert safely.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(v);
}

void write_station_files() {
  const int nobs = indic_25_5.nobs;
  std::string text;

  {
    textio::OutputFile f(report_name("ZORdata_", ".dat1"));
    for (int k = 1; k <= nobs; ++k)
      text += textio::fixed_form("(A40)", {textio::trim_right(indic_25_5.a_name(k).view())});
    f.write(text);
    f.close();
  }
  text.clear();
  {
    textio::OutputFile f(report_name("ZORdata_", ".dat2"));
    for (int k = 1; k <= nobs; ++k)
      text += textio::fixed_form("(I5,3F8.3)", {k, indic_25_5.a_obs(k), indic_25_5.a_mod(k), 1.0f});
    f.write(text);
    f.close();
  }
  text.clear();
  {
    textio::OutputFile f(report_name("ZORdata_", ".jnl"));
    for (int k = 1; k <= nobs; ++k)
      text += textio::fixed_form("(A6,I6,A1,I6,A1,3(F4.1,A1),A6)",
                                 {"label ", truncate_to_int(run.a_xx(k)), ",", truncate_to_int(run.a_yy(k)), ",",
                                  -1.0f, ",", 0.0f, ",", 0.1f, ",", "\"@P1x\""});
    f.write(text);
    f.close();
  }
}
