#include "read_obs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "projection.h"
#include "steps.h"

read_obs_values_t obs_reader = [] {
  read_obs_values_t v{};
  v.fnamnc.assign(BEDMAP_FILE);
  return v;
}();

textio::OutputFile& count_log() {
  static textio::OutputFile log;
  return log;
}

namespace {

// Offset from a plane coordinate in km to the centre index of the 1-km grid centred on the pole.
constexpr float CENTRE_OFFSET = 3333.5f;
constexpr float SEARCH_RADIUS = 5.0f;  // km
constexpr int WINDOW = 5;              // cells on each side of the centre

// Finds the Bedmap2 cell for (x, y). Returns false when the centre cell lies off the grid, a
// position not a number included, so that no index is ever formed outside it.
bool find_cell(float x, float y, int& pi, int& pj) {
  const float cx = x + CENTRE_OFFSET;
  const float cy = y + CENTRE_OFFSET;
  const float upper = static_cast<float>(NBM + 1);
  if (!(cx >= 1.0f && cx < upper && cy >= 1.0f && cy < upper)) return false;
  const int ic = static_cast<int>(cx);
  const int jc = static_cast<int>(cy);
  const int i1 = std::max(ic - WINDOW, 1), i2 = std::min(ic + WINDOW, NBM);
  const int j1 = std::max(jc - WINDOW, 1), j2 = std::min(jc + WINDOW, NBM);
  pi = ic;
  pj = jc;
  float best = SEARCH_RADIUS;
  for (int i = i1; i <= i2; ++i) {
    for (int j = j1; j <= j2; ++j) {
      // The mask tested is that of the cell chosen so far: once a cell without ice is chosen
      // (or the centre has none), the rest of the window is passed over.
      if (bedmap.icemask_bm(pi, pj) >= 0.0f) {
        const float dx = x - bedmap.x_bm(i);
        const float dy = y - bedmap.y_bm(j);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
          best = d;
          pi = i;
          pj = j;
        }
      }
    }
  }
  return true;
}

// Cut toward zero; a mask that is not a number or beyond the integer range gives the neutral 0.
int flag_of(float v) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int>(v);
}

// One record of the observation table as read, before it is kept or dropped.
struct Record {
  int num = 0;
  std::string name = std::string(80, ' ');
  float lat = 0.0f, lon = 0.0f, sh = 0.0f, obs = 0.0f;
  std::string method = std::string(80, ' ');
  int yr1 = 0, mm1 = 0, yr2 = 0, mm2 = 0;
};

}  // namespace

float research_sh(float x, float y) {
  int i, j;
  if (!find_cell(x, y, i, j)) return MISSING;
  return bedmap.sh_bm(i, j);
}

float research_shelf(float x, float y) {
  int i, j;
  if (!find_cell(x, y, i, j)) return 0.0f;
  const float m = bedmap.icemask_bm(i, j);
  return m == 0.0f ? -1.0f : m;
}

void read_obs() {
  auto& t = indic_25_5;
  auto& log = count_log();
  log.open(COUNT_LOG);

  const std::string_view fname = obs_reader.fnamnc.view();
  textio::print({"lecture ", textio::trim_right(fname)});
  // Its 356 MB are filled in one go: faulting them in 4-KB pages costs more than inflating the
  // file on some machines (virtual ones above all).
  advise_large_pages(&bedmap, sizeof bedmap);
  cf_read2d(fname, "x", 1, NBM, 1, 1, bedmap.x_bm.span());
  cf_read2d(fname, "y", 1, NBM, 1, 1, bedmap.y_bm.span());
  cf_read2d(fname, "sh", 1, NBM, NBM, 1, bedmap.sh_bm.span());
  cf_read2d(fname, "icemask", 1, NBM, NBM, 1, bedmap.icemask_bm.span());

  t.shelf_flag.fill(0);

  textio::RecordReader in(OBS_FILE);
  in.skip_line();

  using Target = textio::RecordReader::Target;
  Record r;
  const std::array<Target, 11> targets = {
      Target::integer(r.num), Target::text(r.name),    Target::real(r.lat),     Target::real(r.lon),
      Target::real(r.sh),     Target::real(r.obs),     Target::text(r.method),  Target::integer(r.yr1),
      Target::integer(r.mm1), Target::integer(r.yr2), Target::integer(r.mm2),
  };

  int k = 1;
  for (;;) {
    // Every record starts from a cleared slot: a null value or an early slash leaves a zero
    // (a blank text), never a value of the record dropped before.
    r = Record{};
    if (!in.read(targets)) break;
    obs_reader.method.assign(r.method);

    if (!(YEAR_FIRST <= r.yr1 && r.yr1 <= r.yr2 && r.yr2 <= YEAR_LAST)) continue;
    if (r.mm1 < 0) r.mm1 = 1;
    if (r.mm2 < 0) r.mm2 = 12;

    float x, y;
    stereosouth_inverse(r.lon, r.lat, 90.0f, x, y);
    if (r.sh == MISSING) {
      r.sh = research_sh(x, y);
      if (r.sh == MISSING) continue;
    }
    const int flag = flag_of(research_shelf(x, y));

    if (k > NSTA) {
      std::string message = "\"";
      message += OBS_FILE;
      message += "\": more than ";
      message += std::to_string(NSTA);
      message += " observation records to keep, the capacity of the station table";
      textio::stop(message, 1);
    }
    obs_reader.num(k) = r.num;
    t.a_name(k).assign(r.name);
    t.a_lat(k) = r.lat;
    t.a_lon(k) = r.lon;
    t.a_sh(k) = r.sh;
    t.a_obs(k) = r.obs;
    t.a_yr1(k) = r.yr1;
    t.a_mm1(k) = r.mm1;
    t.a_yr2(k) = r.yr2;
    t.a_mm2(k) = r.mm2;
    t.a_dd1(k) = 1;
    t.a_dd2(k) = 31;
    t.shelf_flag(k) = flag;
    textio::print({k, r.num, textio::trim_right(t.a_name(k).view()), flag});
    ++k;
  }

  t.nobs = k - 1;
  textio::print({"nbr obs :", t.nobs, "vs obs dep: ", NSTA});
  log.free_line({"nbr obs apres lecture :", t.nobs, "vs obs dep: ", NSTA});
}
