// Fixed-field lines from a layout such as "(I4,A20,I2,3I6,5F8.2)".
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "textio.h"
#include "textio_internal.h"

namespace textio {
namespace {

// One position of a parsed layout, groups and repeat counts already unrolled.
struct Field {
  enum class Kind : unsigned char { Integer, Fixed, Text, Skip };
  Kind kind;
  int width;
  int decimals;
};

struct Layout {
  std::vector<Field> fields;
  bool has_data = false;
  std::size_t width = 0;  // columns of one full line
};

class LayoutParser {
 public:
  explicit LayoutParser(std::string_view text) : text_(text) {}

  Layout parse() {
    Layout layout;
    skip_blanks();
    expect('(');
    list(layout.fields, 0);
    expect(')');
    skip_blanks();
    if (pos_ != text_.size()) fail("text after the closing parenthesis");
    for (const Field& f : layout.fields) {
      if (f.kind != Field::Kind::Skip) layout.has_data = true;
      layout.width += static_cast<std::size_t>(f.width);
    }
    return layout;
  }

 private:
  [[noreturn]] void fail(std::string_view why) {
    detail::misuse("bad layout \"" + std::string(text_) + "\": " + std::string(why));
  }
  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  char peek() {
    skip_blanks();
    return pos_ < text_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_])))
                               : '\0';
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  bool has_number() {
    skip_blanks();
    return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
  }
  int number() {
    if (!has_number()) fail("expected a number");
    int v = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      v = v * 10 + (text_[pos_] - '0');
      if (v > 10000) fail("number too large");
      ++pos_;
    }
    return v;
  }

  // item {, item}  where  item := [count] ( '(' list ')' | descriptor )
  void list(std::vector<Field>& out, int depth) {
    if (depth > 8) fail("groups nested too deep");
    do {
      int count = has_number() ? number() : 1;
      std::vector<Field> item;
      const char c = peek();
      if (c == '(') {
        ++pos_;
        list(item, depth + 1);
        expect(')');
      } else if (c == 'I' || c == 'A') {
        ++pos_;
        const int w = number();
        item.push_back({c == 'I' ? Field::Kind::Integer : Field::Kind::Text, w, 0});
      } else if (c == 'F') {
        ++pos_;
        const int w = number();
        expect('.');
        const int d = number();
        if (d >= w) fail("no room for the decimals");
        item.push_back({Field::Kind::Fixed, w, d});
      } else if (c == 'X') {
        // nX: the count is the number of blanks.
        ++pos_;
        item.push_back({Field::Kind::Skip, count, 0});
        count = 1;
      } else if (c == 'T') {
        ++pos_;
        expect('R');
        item.push_back({Field::Kind::Skip, number(), 0});
      } else {
        fail("unknown field");
      }
      if (count < 1) fail("zero repeat count");
      for (const Field& f : item) {
        if (f.width < 1 && f.kind != Field::Kind::Skip) fail("zero width");
      }
      for (int k = 0; k < count; ++k) out.insert(out.end(), item.begin(), item.end());
      if (out.size() > 100000) fail("too many fields");
    } while (peek() == ',' && (++pos_, true));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Layouts are parsed once: the grid dumps write hundreds of thousands of lines with one layout.
// Single-threaded program, so a plain cache suffices.
const Layout& layout_for(std::string_view text) {
  static std::unordered_map<std::string, std::unique_ptr<Layout>, StringHash, std::equal_to<>> cache;
  static std::string last_text;
  static const Layout* last = nullptr;
  if (last != nullptr && text == last_text) return *last;
  auto it = cache.find(text);
  if (it == cache.end()) {
    auto parsed = std::make_unique<Layout>(LayoutParser(text).parse());
    it = cache.emplace(std::string(text), std::move(parsed)).first;
  }
  last_text.assign(text);
  last = it->second.get();
  return *last;
}

void fill_asterisks(std::string& out, int width) { out.append(static_cast<std::size_t>(width), '*'); }

void append_integer_field(std::string& out, int v, int width) {
  char digits[16];
  auto res = std::to_chars(digits, digits + sizeof digits, v);
  const auto n = static_cast<std::size_t>(res.ptr - digits);
  if (n > static_cast<std::size_t>(width))
    fill_asterisks(out, width);
  else
    detail::append_right(out, std::string_view(digits, n), static_cast<std::size_t>(width));
}

constexpr std::uint64_t kPow10[] = {1ULL,         10ULL,         100ULL,         1000ULL,
                                    10000ULL,     100000ULL,     1000000ULL,     10000000ULL,
                                    100000000ULL, 1000000000ULL};

// round(|x| * 10^d), from the exact binary value with halfway cases to the even digit, when
// it can be done in 64-bit integers (d <= 9 and |x| < 2^23); false otherwise.
bool scaled_exactly(float x, int d, std::uint64_t& n) {
  if (d > 9) return false;
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const auto biased = static_cast<int>((bits >> 23) & 0xffu);
  const std::uint64_t fraction = bits & 0x7fffffu;
  // |x| = m / 2^shift
  const std::uint64_t m = biased == 0 ? fraction : (fraction | 0x800000u);
  const int shift = biased == 0 ? 149 : 150 - biased;
  if (shift <= 0) return false;
  n = 0;
  if (m == 0 || shift >= 64) return true;  // below 2^-40: far less than half of 10^-9
  const std::uint64_t scaled = m * kPow10[d];  // < 2^24 * 10^9 < 2^54
  n = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (n & 1) != 0)) ++n;
  return true;
}

// Fw.d: |x| as "<integer part>.<d decimals>", rounded from the exact binary value, halfway
// cases to the even digit; the leading zero of a value below 1 goes when it alone does not
// fit; a negative value keeps its sign even when it rounds to zero.
void append_fixed_field(std::string& out, float x, int width, int d) {
  const auto w = static_cast<std::size_t>(width);
  const bool negative = std::signbit(x);
  if (std::isnan(x) || std::isinf(x)) {
    std::string_view t;
    if (std::isnan(x))
      t = "NaN";
    else if (!negative)
      t = w >= 8 ? "Infinity" : "Inf";
    else
      t = w >= 9 ? "-Infinity" : "-Inf";
    if (t.size() > w)
      fill_asterisks(out, width);
    else
      detail::append_right(out, t, w);
    return;
  }
  char buf[32];  // at most 17 integer digits, the point and 9 decimals
  std::string wide;
  std::string_view body;
  std::uint64_t n = 0;
  if (scaled_exactly(x, d, n)) {
    char* const end = buf + sizeof buf;
    char* p = end;
    std::uint64_t integer = n / kPow10[d];
    std::uint64_t decimals = n % kPow10[d];
    for (int k = 0; k < d; ++k, decimals /= 10) *--p = static_cast<char>('0' + decimals % 10);
    *--p = '.';
    do {
      *--p = static_cast<char>('0' + integer % 10);
      integer /= 10;
    } while (integer != 0);
    body = std::string_view(p, static_cast<std::size_t>(end - p));
  } else {
    // Large values or many decimals: the C library's conversion is exact as well.
    const double a = std::fabs(static_cast<double>(x));
    wide.resize(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%#.*f", d, a)) + 1);
    wide.resize(static_cast<std::size_t>(std::snprintf(wide.data(), wide.size(), "%#.*f", d, a)));
    body = wide;
  }
  const std::size_t sign = negative ? 1 : 0;
  if (sign + body.size() > w && d > 0 && body.size() > 1 && body[0] == '0' && body[1] == '.')
    body.remove_prefix(1);
  if (sign + body.size() > w) {
    fill_asterisks(out, width);
    return;
  }
  out.append(w - sign - body.size(), ' ');
  if (negative) out.push_back('-');
  out.append(body);
}

void append_text_field(std::string& out, std::string_view t, int width) {
  const auto w = static_cast<std::size_t>(width);
  if (t.size() >= w)
    out.append(t.substr(0, w));
  else
    detail::append_right(out, t, w);
}

const char* kind_name(Value::Kind k) {
  switch (k) {
    case Value::Kind::Integer: return "an integer";
    case Value::Kind::Real: return "a real";
    case Value::Kind::Text: return "a text";
  }
  return "?";
}

[[noreturn]] void wrong_kind(std::string_view layout, const Value& v, std::string_view field) {
  detail::misuse("layout \"" + std::string(layout) + "\": " + kind_name(v.kind()) + " given to " +
                 std::string(field) + " field");
}

}  // namespace

std::string fixed_form(std::string_view layout, std::initializer_list<Value> values) {
  return fixed_form(layout, std::span<const Value>(values.begin(), values.size()));
}

std::string fixed_form(std::string_view layout_text, std::span<const Value> values) {
  const Layout& layout = layout_for(layout_text);
  std::string out;
  out.reserve(layout.width + 1);
  if (!values.empty() && !layout.has_data)
    detail::misuse("layout \"" + std::string(layout_text) + "\" has no field for a value");
  std::size_t next = 0;      // the next field of the layout
  std::size_t pending = 0;   // blanks of skipped positions, written only before a value
  for (const Value& v : values) {
    while (true) {
      if (next == layout.fields.size()) {
        // More values than fields: the whole layout again, on a new line.
        out.push_back('\n');
        next = 0;
        pending = 0;
      }
      const Field& f = layout.fields[next++];
      if (f.kind == Field::Kind::Skip) {
        pending += static_cast<std::size_t>(f.width);
        continue;
      }
      out.append(pending, ' ');
      pending = 0;
      switch (f.kind) {
        case Field::Kind::Integer:
          if (v.kind() != Value::Kind::Integer) wrong_kind(layout_text, v, "an I");
          append_integer_field(out, v.integer(), f.width);
          break;
        case Field::Kind::Fixed:
          if (v.kind() != Value::Kind::Real) wrong_kind(layout_text, v, "an F");
          append_fixed_field(out, v.real(), f.width, f.decimals);
          break;
        case Field::Kind::Text:
          if (v.kind() != Value::Kind::Text) wrong_kind(layout_text, v, "an A");
          append_text_field(out, v.text(), f.width);
          break;
        case Field::Kind::Skip:
          break;
      }
      break;
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace textio
