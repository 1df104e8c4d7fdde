// Time and coordinate lookup: bisection and nearest value.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "libQX_fast.h"
#include "ncfix.h"

namespace {

using ncfix::error_exit_out;

// position is 1-based and -1 marks a miss. second is -1 when no next value exists. The member
// order follows the order of the lookup routines' output arguments.
struct Found {
  int position;
  float first;
  float second;
  // Defaulted equality lets EXPECT_EQ compare all three members, and operator<< prints them on a
  // failure.
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << "(" << f.position << ", " << f.first << ", " << f.second << ")";
}

class Lookup : public ::testing::Test {
 protected:
  // A file whose "time" and "lat" both hold the values.
  int open_with(const std::vector<double>& values, bool unlimited = false) {
    ncfix::File f;
    // With unlimited set, time is a record dimension holding values.size() records; otherwise it
    // has a fixed length.
    f.dim("time", unlimited ? 0 : values.size(), unlimited ? values.size() : 0);
    f.var("time", NC_FLOAT, {"time"}, values);
    // lat is written only when values is non-empty. The empty case in these tests always uses an
    // unlimited time.
    if (!values.empty()) f.dim("lat", values.size()).var("lat", NC_FLOAT, {"lat"}, values);
    f.write(dir.file("l.nc"));
    int id = 0;
    std::string title(5, ' ');
    QXropen(dir.file("l.nc"), id, title);
    return id;
  }
  ncfix::TempDir dir;
};

TEST_F(Lookup, Bisection) {
  struct Case {
    std::vector<double> x;
    float s;
    Found expected;
  };
  const std::vector<double> five = {1, 2, 4, 8, 16};
  // The result is the last position whose value is at most s, and it stays at 1 below the first
  // value. For example, s = 3 in {1, 2, 4, 8, 16} gives position 2, values 2 and 4. At N = 1 and s
  // below the value, second repeats the single value.
  const Case cases[] = {
      // N = 1
      {{3}, 2, {1, 3, 3}},
      {{3}, 3, {1, 3, -1}},
      {{3}, 9, {1, 3, -1}},
      // N = 2: no value probed
      {{3, 5}, 1, {1, 3, 5}},
      {{3, 5}, 3, {1, 3, 5}},
      {{3, 5}, 4, {1, 3, 5}},
      {{3, 5}, 5, {2, 5, -1}},
      {{3, 5}, 7, {2, 5, -1}},
      // N = 5: below, exact hits, between, the last position and beyond
      {five, 0, {1, 1, 2}},
      {five, 1, {1, 1, 2}},
      {five, 2, {2, 2, 4}},
      {five, 3, {2, 2, 4}},
      {five, 4, {3, 4, 8}},
      {five, 8, {4, 8, 16}},
      {five, 15.9f, {4, 8, 16}},
      {five, 16, {5, 16, -1}},
      {five, 1e30f, {5, 16, -1}},
      {five, -1e30f, {1, 1, 2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "N " << k.x.size() << " s " << k.s);
    const int id = open_with(k.x);
    Found t{}, c{};
    QXgtime(id, k.s, t.first, t.second, t.position);
    // QXgindx takes a blank-padded name and gives the same results on lat as QXgtime gives on
    // time.
    QXgindx(id, "lat   ", k.s, c.first, c.second, c.position);
    QXclose(id);
    EXPECT_EQ(t, k.expected);
    EXPECT_EQ(c, k.expected);
  }
}

TEST_F(Lookup, UnlimitedTimeReadsTheRecordsWritten) {
  const int id = open_with({10, 20, 30}, true);
  Found t{};
  QXgtime(id, 100, t.first, t.second, t.position);
  QXclose(id);
  // Only the 3 records written count, so s = 100 stops at position 3 with no next value.
  EXPECT_EQ(t, (Found{3, 30, -1}));
}

TEST_F(Lookup, NearestValue) {
  struct Case {
    std::vector<double> x;
    float s;
    Found expected;  // position, nearest, next
  };
  const Case cases[] = {
      {{1, 2, 3}, 1.5f, {1, 1, 2}},  // a tie goes to the first
      {{1, 2, 3}, 2.2f, {2, 2, 3}},
      {{1, 2, 3}, 2, {2, 2, 3}},          // exact hit
      {{1, 2, 3}, 2.9f, {3, 3, -1}},      // the last position has no next value
      {{5}, 5, {1, 5, -1}},               // N = 1
      {{3, 1, 3}, 3, {1, 3, 1}},          // first of equal values
      {{0, 1e9}, 5.0e9f, {-1, 1e9, -1}},  // beyond 1.0E9: the nearest value stays
      {{0, 1}, 2.0e10f, {-1, -1, -1}},    // nothing within 1.0E10
      {{1, 2}, -1.0e9f, {1, 1, 2}},       // exactly 1.0E9 + 1 is not above 1.0E9 in floats
  };
  // Each case writes a fresh file, opens it, looks it up and closes it before the checks run.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "s " << k.s);
    const int id = open_with(k.x);
    Found f{};
    QXfindx(id, "lat", k.s, f.first, f.second, f.position);
    QXclose(id);
    EXPECT_EQ(f, k.expected);
  }
}

TEST_F(Lookup, NearestValueInAnEmptyVariable) {
  const int id = open_with({}, true);
  Found f{};
  QXfindx(id, "time", 0, f.first, f.second, f.position);
  QXclose(id);
  // An empty variable returns -1 in all three outputs without stopping, unlike QXgtime on an empty
  // axis.
  EXPECT_EQ(f, (Found{-1, -1, -1}));
}

using LookupDeath = Lookup;

TEST_F(LookupDeath, Failures) {
  const int id = open_with({1, 2});
  float a = 0, b = 0;
  int p = 0;
  // The error labels are QXgindex and QXfindex, spelled as they stand. A missing variable gives
  // NC_ENOTVAR.
  ncfix::expect_stop([&] { QXgindx(id, "lon", 1, a, b, p); }, 1, error_exit_out("QXgindex", NC_ENOTVAR),
                     "Stopped\n");
  ncfix::expect_stop([&] { QXfindx(id, "lon", 1, a, b, p); }, 1, error_exit_out("QXfindex", NC_ENOTVAR),
                     "Stopped\n");
  QXclose(id);

  ncfix::File f;
  f.dim("x", 2).var("lat", NC_FLOAT, {"x"}, {1, 2});
  f.write(dir.file("notime.nc"));
  int nid = 0;
  std::string title(5, ' ');
  QXropen(dir.file("notime.nc"), nid, title);
  // A file with no time dimension makes QXgtime stop with NC_EBADDIM.
  ncfix::expect_stop([&] { QXgtime(nid, 1, a, b, p); }, 1, error_exit_out("QXgtime", NC_EBADDIM),
                     "Stopped\n");
  QXclose(nid);
}

TEST_F(LookupDeath, EmptyAxisEndsInTheErrorExit) {
  const int id = open_with({}, true);
  float a = 0, b = 0;
  int p = 0;
  // A time axis with zero records stops with NC_EINVALCOORDS instead of returning -1.
  ncfix::expect_stop([&] { QXgtime(id, 1, a, b, p); }, 1, error_exit_out("QXgtime", NC_EINVALCOORDS),
                     "Stopped\n");
  QXclose(id);
}

}  // namespace
