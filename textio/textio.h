// Every console line and every text file of the system is written through this module,
// and the observation table is read through it, so the column rules live in one place.
//
//  - free-form lines: integers in 12 columns, reals in 15, texts after one blank, 80-column wrap;
//  - fixed-field lines from a layout such as "(I5,3F8.3)";
//  - free-form records read value by value from a text file.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace textio {

// One item of an output line: a 32-bit integer, a single-precision real or a text.
// A double is written as the single-precision value nearest to it.
class Value {
 public:
  enum class Kind { Integer, Real, Text };
  Value(int v) : kind_(Kind::Integer), i_(v) {}
  Value(float v) : kind_(Kind::Real), r_(v) {}
  Value(double v) : kind_(Kind::Real), r_(static_cast<float>(v)) {}
  Value(std::string_view t) : kind_(Kind::Text), t_(t) {}
  Value(const char* t) : kind_(Kind::Text), t_(t) {}
  Value(const std::string& t) : kind_(Kind::Text), t_(t) {}

  Kind kind() const { return kind_; }
  int integer() const { return i_; }
  float real() const { return r_; }
  std::string_view text() const { return t_; }

 private:
  Kind kind_;
  int i_ = 0;
  float r_ = 0.0f;
  std::string_view t_;
};

// The text of one free-form record (one output statement): one or more lines, each ending in '\n'.
std::string free_form(std::initializer_list<Value> values);
std::string free_form(std::span<const Value> values);

// The text of one fixed-field record for a layout such as "(I4,A20,I2,3I6,5F8.2)": one or more
// lines, each ending in '\n'. A layout given more values than fields starts again on a new line.
std::string fixed_form(std::string_view layout, std::initializer_list<Value> values);
std::string fixed_form(std::string_view layout, std::span<const Value> values);

// Free-form line on standard output.
void print(std::initializer_list<Value> values);
// Fixed-field line on standard output.
void print_fixed(std::string_view layout, std::initializer_list<Value> values);
// Raw text on standard output (a prompt without a line end, for instance).
void print_raw(std::string_view text);
// Flushes standard output.
void flush();

// The text without its trailing blanks.
std::string_view trim_right(std::string_view text);

// A text output file, created or emptied when opened. A file that cannot be opened or written
// ends the run with a diagnostic naming it on the error stream and a non-zero exit status.
class OutputFile {
 public:
  OutputFile() = default;
  explicit OutputFile(std::string_view name);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();  // closes (and checks) the file if still open

  void open(std::string_view name);
  bool is_open() const { return file_ != nullptr; }
  void write(std::string_view text);  // text already formatted, line ends included
  void free_line(std::initializer_list<Value> values) { write(free_form(values)); }
  void fixed_line(std::string_view layout, std::initializer_list<Value> values) {
    write(fixed_form(layout, values));
  }
  void close();
  const std::string& name() const { return name_; }

 private:
  std::FILE* file_ = nullptr;
  std::string name_;
};

// Ends the run: flushes standard output, writes the message (if any) as one line on the error
// stream, exits with the status.
[[noreturn]] void stop(std::string_view message, int status);

// Reads free-form records from a text file.
//   - values separated by commas, blanks or both; a text may be quoted with ' or ";
//   - an unquoted text ends at a blank, comma or slash; a slash ends the record early;
//   - a record continues over lines; blank lines are passed over; the rest of the last line
//     is ignored;
//   - a null value (nothing between two commas) and values cut off by a slash leave their
//     targets untouched.
// A value that cannot be read as its target's type ends the run with a diagnostic that names
// the file and a non-zero exit status.
class RecordReader {
 public:
  // One target of a record: where a value goes and what it must be.
  struct Target {
    enum class Kind { Integer, Real, Text };
    Kind kind;
    int* i = nullptr;
    float* r = nullptr;
    std::string* t = nullptr;  // receives the text cut or blank-filled to its current length
    static Target integer(int& v) { return {Kind::Integer, &v, nullptr, nullptr}; }
    static Target real(float& v) { return {Kind::Real, nullptr, &v, nullptr}; }
    static Target text(std::string& v) { return {Kind::Text, nullptr, nullptr, &v}; }
  };

  // Opens the file; a file that cannot be opened ends the run with a diagnostic naming it.
  explicit RecordReader(std::string_view name);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader();

  // Skips one line; the end of the file ends the run with a diagnostic naming the file.
  void skip_line();
  // Reads one record into the targets. Returns false at the end of the file (a record that the
  // end of the file cuts short is ignored).
  bool read(std::span<const Target> targets);

 private:
  bool next_line(std::string& line);
  std::FILE* file_ = nullptr;
  std::string name_;
};

}  // namespace textio
