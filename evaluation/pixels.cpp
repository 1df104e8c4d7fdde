// Station pass (class tables, pixel sums), pixel pass (means, pixel tables, pixel count) and
// the two whole-grid dumps.
#include "pixels.h"

#include "read_obs.h"

#include <array>
#include <string>

#include "reports.h"
#include "steps.h"
#include "textio.h"
#include "varnok_mod.h"

int elevation_class(bool shelf, float elevation) {
  if (shelf) return 0;
  // Each test written as a bound check so that NaN satisfies none.
  if (elevation < 1200.0f) return 1;
  if (elevation >= 1200.0f && elevation < 2200.0f) return 2;
  if (elevation >= 2200.0f && elevation < 2800.0f) return 3;
  if (elevation >= 2800.0f && elevation < 3400.0f) return 4;
  if (elevation >= 3400.0f) return 5;
  return -1;
}

namespace {

// Six files named prefix + domain letter + class suffix, created together.
struct ClassFiles {
  std::array<textio::OutputFile, NCLASS> file;
  std::array<std::string, NCLASS> text;
  explicit ClassFiles(std::string_view prefix) {
    for (int c = 0; c < NCLASS; ++c) file[c].open(report_name(prefix, CLASS_SUFFIX[c]));
  }
  void add(int c, const std::string& line) {
    if (c >= 0) text[c] += line;
  }
  void write_and_close() {
    for (int c = 0; c < NCLASS; ++c) {
      file[c].write(text[c]);
      file[c].close();
    }
  }
};

}  // namespace

void station_pass() {
  auto& st = indic_25_5;
  auto& ps = para_stat;
  ps.s_nb.fill(0.0f);
  ps.s_bias.fill(0.0f);
  ps.s_mod.fill(0.0f);
  ps.s_obs.fill(0.0f);
  run.s_flag.fill(0.0f);
  ps.s_sh.fill(0.0f);

  ClassFiles tables("Obsbin_");
  for (int k = 1; k <= st.nobs; ++k) {
    const int i = st.i_stat(1, k);
    const int j = st.j_stat(1, k);
    ps.s_bias(i, j) += st.a_mod(k) - st.a_obs(k);
    ps.s_nb(i, j) += 1.0f;
    run.s_flag(i, j) += static_cast<float>(st.shelf_flag(k));
    ps.s_mod(i, j) += st.a_mod(k);
    ps.s_obs(i, j) += st.a_obs(k);
    ps.s_sh(i, j) += st.a_sh(k);
    tables.add(elevation_class(st.shelf_flag(k) == 1, st.a_sh(k)),
               textio::fixed_form("(I5,3F10.3)", {k, st.a_obs(k), st.a_mod(k), st.a_sh(k)}));
  }
  // Nothing else writes to these tables: they are complete now.
  tables.write_and_close();
}

void pixel_pass() {
  auto& ps = para_stat;
  textio::OutputFile table(report_name("ZORdata_", ".dat3"));
  textio::OutputFile bias(report_name("ZORbias_", "2.dat"));
  ClassFiles classes("Pixbin_");
  std::string table_text;
  std::string bias_text;

  run.npix = 0;
  // First index in the outer loop: the tables list pixel (1, 2) before (2, 1), unlike the dumps.
  for (int i = 1; i <= NS1; ++i) {
    for (int j = 1; j <= NS2; ++j) {
      if (ps.s_nb(i, j) >= 1.0f) {
        const float nb = ps.s_nb(i, j);
        ps.s_bias(i, j) /= nb;
        ps.s_mod(i, j) /= nb;
        ps.s_obs(i, j) /= nb;
        ps.s_sh(i, j) /= nb;
        ++run.npix;
        table_text += textio::fixed_form("(I5,I4,I4,6F8.3)", {run.npix, i, j, ps.s_obs(i, j), ps.s_mod(i, j), 1.0f,
                                                               nb, ps.s_lon(i, j), ps.s_lat(i, j)});
        bias_text += textio::fixed_form("(F8.3,F8.3,I4,I6,I6)",
                                        {ps.s_bias(i, j), ps.s_obs(i, j), truncate_to_int(nb),
                                         truncate_to_int(ps.s_x(i)), truncate_to_int(ps.s_y(j))});
        if (ps.s_mask(i, j) == 1.0f)
          classes.add(elevation_class(run.s_flag(i, j) > 0.0f, ps.s_sh(i, j)),
                      textio::fixed_form("(I5,2F8.3,I1,I3,F10.3)", {run.npix, ps.s_obs(i, j), ps.s_mod(i, j), 1,
                                                                    truncate_to_int(nb), ps.s_sh(i, j)}));
      } else {
        ps.s_bias(i, j) = 0.0f;
        ps.s_mod(i, j) = 0.0f;
        ps.s_obs(i, j) = 0.0f;
        ps.s_nb(i, j) = 0.0f;
        ps.s_sh(i, j) = 0.0f;
      }
    }
  }
  table.write(table_text);
  bias.write(bias_text);
  classes.write_and_close();
  table.close();
  bias.close();  // complete: nothing else writes to it

  textio::print({run.npix});
  count_log().free_line({"nb pix vs obs", run.npix});
  count_log().close();
}

namespace {

// One grid, storage order, one (F8.2) value a line, written in large blocks.
void dump_grid(std::string_view prefix, const Grid<float, NS1, NS2>& g) {
  textio::OutputFile f(report_name(prefix, ".dat"));
  constexpr std::size_t BLOCK = 1 << 20;
  std::string text;
  text.reserve(BLOCK + 64);
  for (float v : g.v) {
    text += textio::fixed_form("(F8.2)", {v});
    if (text.size() >= BLOCK) {
      f.write(text);
      text.clear();
    }
  }
  f.write(text);
  f.close();
}

}  // namespace

void grid_dumps() {
  dump_grid("bias_", para_stat.s_bias);
  dump_grid("nbobs_", para_stat.s_nb);
}
