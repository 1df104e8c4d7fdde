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
#include <vector>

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
//   - integer: 12 columns, right-justified;
//   - real: 15 columns; a magnitude that rounds (7 significant digits) into [0.1, 1e7) as those
//     digits in 11 columns plus 4 blanks ("   2.000000    "), anything else, zero included, as
//     "  1.0000000E-06"; -0.0 keeps its sign; NaN as "NaN" without sign, infinities as
//     "Infinity" / "-Infinity", all right-justified in 15 columns. Digits come from the exact
//     binary value, halfway cases to even. A float's exponent always has two digits.
//   - text: unchanged, after one blank when it starts a line or follows a number;
//   - a value that would end beyond column 80 starts a new line; a text that starts a line is
//     written whole. No values: one empty line.
std::string free_form(std::initializer_list<Value> values);
std::string free_form(std::span<const Value> values);

// The text of one fixed-field record for a layout such as "(I4,A20,I2,3I6,5F8.2)": one or more
// lines, each ending in '\n'. A layout given more values than fields starts again on a new line.
//   - fields: Iw, Fw.d, Aw, nX and TRn (blanks, written only when a value follows), k(...) groups
//     and repeat counts (3F8.3); blanks in the layout and lower case are accepted; layouts are
//     parsed once and kept;
//   - a value too wide fills its field with asterisks; Fw.d rounds the exact binary value,
//     halfway cases to even, keeps the leading zero below 1 when there is room and the minus
//     sign of a negative value (or -0.0) that rounds to zero; NaN is "NaN", infinities
//     "Infinity"/"-Infinity" or, when narrower, "Inf"/"-Inf", right-justified, asterisks when
//     even that does not fit; Aw right-justifies a shorter text and keeps the first w
//     characters of a longer one;
//   - the line ends before the first field left without a value;
//   - a malformed layout, or a value of the wrong kind for its field (an integer in an F field,
//     a real in an I field, ...), is a fault of the calling code: the run aborts with a message.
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
// A failed write to standard output (here, at a flush, at a stop or at the normal end of the
// process) ends the run: "cannot write standard output: <reason>" on the error stream, status 1.

// The text without its trailing blanks.
std::string_view trim_right(std::string_view text);

// A text output file, created or emptied when opened. A file that cannot be opened or written
// ends the run with a diagnostic naming it on the error stream and a non-zero exit status.
// Names lose their trailing blanks (the system's names are blank-padded texts). Diagnostics:
// 'cannot create "<name>": <reason>' and 'cannot write "<name>": <reason>' (a failure found
// when the buffered text is written at close counts as a write), status 1.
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
// stream, exits with the status. (A failed flush of standard output turns status 0 into 1.)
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
//   - blanks are ' ' and tab; a line ends at "\n", "\r\n" or a lone "\r"; lines may be of any
//     length and hold any bytes;
//   - in a quoted text a doubled quote stands for one; the closing quote must be followed by a
//     separator or the line end; a quote left open at the end of its line is an error (a name
//     never spans lines, and running on would swallow the records that follow);
//   - a comma at the start of a record, or after another comma, is a null value;
//   - integer: an optional sign and digits, within 32 bits; real: an optional sign, digits with
//     or without a decimal point, and an optional exponent written with e, E, d or D; rounded
//     once to single precision; a value too small for single precision reads as zero, one too
//     large is an error; "NaN", "Inf" and a quoted number are errors;
//   - a text target keeps its current length: a longer text is cut, a shorter one blank-filled;
//   - values are stored only when the whole record has been read.
// Diagnostics, status 1: 'cannot open "<name>": <reason>', 'cannot read "<name>": <reason>',
// '"<name>", line <n>: cannot read "<value>" as an integer' (or "as a real"),
// '"<name>", line <n>: integer "<value>" out of range' (or real), '"<name>", line <n>: quoted text
// not closed on its line', '"<name>", line <n>: no separator after the quoted text "<value>"',
// '"<name>", line <n>: unexpected end of file' (skip_line). A value is shown with its control
// bytes as '?' and cut to 40 characters.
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

  bool next_record_line();
  [[noreturn]] void bad_value(std::string_view why) const;
  std::vector<char> buffer_;      // raw bytes read ahead from the file
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_end_ = 0;
  bool at_end_ = false;           // the file has no more bytes
  bool after_cr_ = false;         // the last line ended with '\r': a '\n' right after it belongs to it
  long line_number_ = 0;          // of the line in line_
  std::string line_;              // the line being read
  std::size_t pos_ = 0;           // read position in line_
};

// Test hook for code that must survive a stop (fuzz targets): when set, stop() flushes standard
// output and hands the message and status to the hook instead of writing them and exiting. The
// hook is expected to leave by an exception; if it returns, stop() ends the run as usual.
using StopHook = void (*)(std::string_view message, int status);
void set_stop_hook(StopHook hook);

// Work that every stop does before it ends the run, after standard output is flushed: the
// netCDF library closes the files it has open for writing, whose buffered data would otherwise
// be lost.
using StopAction = void (*)();
void before_stop(StopAction action);

}  // namespace textio
