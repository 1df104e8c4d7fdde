// Free-form lines: integers in 12 columns, reals in 15, texts after one blank, 80-column wrap.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "textio.h"
#include "textio_internal.h"

namespace textio {
namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kIntegerWidth = 12;
constexpr std::size_t kRealWidth = 15;

void append_integer(std::string& out, int v) {
  char digits[16];
  auto res = std::to_chars(digits, digits + sizeof digits, v);
  detail::append_right(out, std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)),
                       kIntegerWidth);
}

// A magnitude that rounds (to 7 significant digits) into [0.1, 1e7) is written with those
// 7 digits in 11 columns and 4 trailing blanks; everything else, zero included, as
// d.dddddddE+xx in 15 columns. A float's decimal exponent lies within -45..38, so the
// exponent always has two digits. The decimal digits come from the exact binary value,
// halfway cases to the even digit (the C library's conversion is exact).
void append_free_real(std::string& out, float x) {
  if (std::isnan(x)) {
    detail::append_right(out, "NaN", kRealWidth);
    return;
  }
  const bool negative = std::signbit(x);
  if (std::isinf(x)) {
    detail::append_right(out, negative ? "-Infinity" : "Infinity", kRealWidth);
    return;
  }
  const double a = std::fabs(static_cast<double>(x));
  char buf[40];  // a float's %e forms hold at most 15 characters
  std::string field;
  field.reserve(kRealWidth);
  if (negative) field.push_back('-');
  if (a != 0.0) {
    // "d.dddddde+xx": the 7 significant digits and the exponent after rounding.
    std::snprintf(buf, sizeof buf, "%.6e", a);
    const int e = std::atoi(buf + 9);
    if (e >= -1 && e <= 6) {
      const char d[7] = {buf[0], buf[2], buf[3], buf[4], buf[5], buf[6], buf[7]};
      if (e == -1) {
        field.append("0.");
        field.append(d, 7);
      } else {
        field.append(d, static_cast<std::size_t>(e) + 1);
        field.push_back('.');
        field.append(d + e + 1, static_cast<std::size_t>(6 - e));
      }
      detail::append_right(out, field, kRealWidth - 4);
      out.append(4, ' ');
      return;
    }
  }
  const int n = std::snprintf(buf, sizeof buf, "%.7e", a);
  for (int k = 0; k < n; ++k) {
    if (buf[k] == 'e') buf[k] = 'E';
  }
  field.append(buf, static_cast<std::size_t>(n));
  detail::append_right(out, field, kRealWidth);
}

}  // namespace

std::string free_form(std::initializer_list<Value> values) {
  return free_form(std::span<const Value>(values.begin(), values.size()));
}

std::string free_form(std::span<const Value> values) {
  std::string out;
  std::size_t line_start = 0;
  bool at_line_start = true;
  bool after_number = false;
  auto new_line = [&] {
    out.push_back('\n');
    line_start = out.size();
    at_line_start = true;
    after_number = false;
  };
  for (const Value& v : values) {
    const std::size_t column = out.size() - line_start;
    if (v.kind() == Value::Kind::Text) {
      const std::string_view t = v.text();
      std::size_t width = t.size() + ((at_line_start || after_number) ? 1 : 0);
      // A text that starts a line is written whole, however long.
      if (!at_line_start && column + width > kLineWidth) new_line();
      if (at_line_start || after_number) out.push_back(' ');
      out.append(t);
      after_number = false;
    } else {
      const std::size_t width = v.kind() == Value::Kind::Integer ? kIntegerWidth : kRealWidth;
      if (!at_line_start && column + width > kLineWidth) new_line();
      if (v.kind() == Value::Kind::Integer)
        append_integer(out, v.integer());
      else
        append_free_real(out, v.real());
      after_number = true;
    }
    at_line_start = false;
  }
  out.push_back('\n');
  return out;
}

}  // namespace textio
