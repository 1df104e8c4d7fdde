// Free-form records read value by value from a text file.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "textio.h"
#include "textio_internal.h"

namespace textio {
namespace {

constexpr std::size_t kChunk = 1 << 16;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_unquoted(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A value as it stands in the file, safe to show in a diagnostic: control bytes become '?',
// and a very long value is cut.
std::string shown(std::string_view token) {
  constexpr std::size_t kMax = 40;
  std::string s = "\"";
  for (std::size_t k = 0; k < token.size() && k < kMax; ++k) {
    const auto c = static_cast<unsigned char>(token[k]);
    s.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
  }
  if (token.size() > kMax) s += "...";
  s += '"';
  return s;
}

// Integer: an optional sign and digits, nothing else.
bool parse_integer(std::string_view t, int& v, bool& out_of_range) {
  out_of_range = false;
  std::size_t k = 0;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
  if (k == t.size()) return false;
  for (std::size_t j = k; j < t.size(); ++j) {
    if (!is_digit(t[j])) return false;
  }
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  const auto res = std::from_chars(first, t.data() + t.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    out_of_range = true;
    return false;
  }
  return res.ec == std::errc() && res.ptr == t.data() + t.size();
}

// Real: [sign] (digits [. [digits]] | . digits) [(e|E|d|D) [sign] digits], rounded once to
// the nearest single-precision value. A value too small for single precision reads as zero;
// one too large is an error.
bool parse_real(std::string_view t, float& v, bool& out_of_range) {
  out_of_range = false;
  std::string s;  // the number in the form from_chars takes
  std::size_t k = 0;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) {
    if (t[k] == '-') s.push_back('-');
    ++k;
  }
  std::size_t mantissa_digits = 0;
  while (k < t.size() && is_digit(t[k])) s.push_back(t[k++]), ++mantissa_digits;
  if (k < t.size() && t[k] == '.') {
    s.push_back(t[k++]);
    while (k < t.size() && is_digit(t[k])) s.push_back(t[k++]), ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E' || t[k] == 'd' || t[k] == 'D')) {
    s.push_back('e');
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) s.push_back(t[k++]);
    std::size_t exponent_digits = 0;
    while (k < t.size() && is_digit(t[k])) s.push_back(t[k++]), ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (k != t.size()) return false;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike; tell them apart.
    const double d = std::strtod(s.c_str(), nullptr);
    if (std::isinf(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
      out_of_range = true;
      return false;
    }
    v = std::copysign(0.0f, static_cast<float>(d));
    return true;
  }
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

struct Parsed {
  std::size_t target = 0;
  int i = 0;
  float r = 0.0f;
  std::string t;
};

}  // namespace

RecordReader::RecordReader(std::string_view name) : name_(trim_right(name)) {
  errno = 0;
  file_ = std::fopen(name_.c_str(), "rb");
  if (file_ == nullptr)
    stop("cannot open " + detail::quoted(name_) + ": " + std::strerror(errno != 0 ? errno : EIO), 1);
  buffer_.resize(kChunk);
}

RecordReader::~RecordReader() {
  if (file_ != nullptr) std::fclose(file_);
}

// The next line without its line end ("\n", "\r\n" or a lone "\r"); false at the end of the
// file. Lines of any length and any bytes: the line grows as needed.
bool RecordReader::next_line(std::string& line) {
  line.clear();
  bool got = false;
  while (true) {
    if (buffer_pos_ == buffer_end_) {
      if (at_end_) return got;
      errno = 0;
      buffer_end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      buffer_pos_ = 0;
      if (buffer_end_ == 0) {
        if (std::ferror(file_))
          stop("cannot read " + detail::quoted(name_) + ": " + std::strerror(errno != 0 ? errno : EIO), 1);
        at_end_ = true;
        if (got) ++line_number_;
        return got;
      }
    }
    if (after_cr_) {
      after_cr_ = false;
      if (buffer_[buffer_pos_] == '\n') {
        ++buffer_pos_;
        continue;
      }
    }
    const char* begin = buffer_.data() + buffer_pos_;
    const char* end = buffer_.data() + buffer_end_;
    const char* p = begin;
    while (p != end && *p != '\n' && *p != '\r') ++p;
    line.append(begin, p);
    got = true;
    if (p != end) {
      after_cr_ = *p == '\r';
      buffer_pos_ = static_cast<std::size_t>(p - buffer_.data()) + 1;
      ++line_number_;
      return true;
    }
    buffer_pos_ = buffer_end_;
  }
}

void RecordReader::skip_line() {
  std::string line;
  if (!next_line(line))
    stop(detail::quoted(name_) + ", line " + std::to_string(line_number_ + 1) + ": unexpected end of file", 1);
}

bool RecordReader::next_record_line() {
  pos_ = 0;
  return next_line(line_);
}

void RecordReader::bad_value(std::string_view why) const {
  stop(detail::quoted(name_) + ", line " + std::to_string(line_number_) + ": " + std::string(why), 1);
}

// Values are kept aside and stored only when the record is complete, so that a record cut
// short by the end of the file leaves every target as it was.
bool RecordReader::read(std::span<const Target> targets) {
  if (!next_record_line()) return false;
  std::vector<Parsed> values;
  values.reserve(targets.size());
  std::size_t next = 0;
  bool after_value = false;  // a comma after a value separates; any other comma is a null value
  while (next < targets.size()) {
    // Blanks and line ends separate values; blank lines are passed over.
    while (true) {
      while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
      if (pos_ < line_.size()) break;
      if (!next_record_line()) return false;
    }
    const char c = line_[pos_];
    if (c == ',') {
      ++pos_;
      if (!after_value) ++next;  // null value: the target keeps its value
      after_value = false;
      continue;
    }
    if (c == '/') break;  // the record ends here; the remaining targets keep their values

    const Target& target = targets[next];
    Parsed v;
    v.target = next;
    std::string_view token;
    if (c == '\'' || c == '"') {
      const std::size_t start = pos_++;
      while (true) {
        const std::size_t close = line_.find(c, pos_);
        if (close == std::string::npos) bad_value("quoted text not closed on its line");
        v.t.append(line_, pos_, close - pos_);
        pos_ = close + 1;
        if (pos_ < line_.size() && line_[pos_] == c) {  // a doubled quote stands for one
          v.t.push_back(c);
          ++pos_;
          continue;
        }
        break;
      }
      token = std::string_view(line_).substr(start, pos_ - start);
      if (pos_ < line_.size() && !ends_unquoted(line_[pos_]))
        bad_value("no separator after the quoted text " + shown(token));
      if (target.kind != Target::Kind::Text)
        bad_value("cannot read " + shown(token) + (target.kind == Target::Kind::Integer ? " as an integer" : " as a real"));
    } else {
      const std::size_t start = pos_;
      while (pos_ < line_.size() && !ends_unquoted(line_[pos_])) ++pos_;
      token = std::string_view(line_).substr(start, pos_ - start);
      bool out_of_range = false;
      switch (target.kind) {
        case Target::Kind::Integer:
          if (!parse_integer(token, v.i, out_of_range))
            bad_value(out_of_range ? "integer " + shown(token) + " out of range"
                                   : "cannot read " + shown(token) + " as an integer");
          break;
        case Target::Kind::Real:
          if (!parse_real(token, v.r, out_of_range))
            bad_value(out_of_range ? "real " + shown(token) + " out of range"
                                   : "cannot read " + shown(token) + " as a real");
          break;
        case Target::Kind::Text:
          v.t.assign(token);
          break;
      }
    }
    values.push_back(std::move(v));
    ++next;
    after_value = true;
  }

  for (Parsed& v : values) {
    const Target& target = targets[v.target];
    switch (target.kind) {
      case Target::Kind::Integer: *target.i = v.i; break;
      case Target::Kind::Real: *target.r = v.r; break;
      case Target::Kind::Text: {
        // The target keeps its length: a longer text is cut, a shorter one blank-filled.
        const std::size_t length = target.t->size();
        v.t.resize(length, ' ');
        target.t->swap(v.t);
        break;
      }
    }
  }
  return true;
}

}  // namespace textio
