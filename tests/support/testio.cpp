/*
 * Helps the tests by capturing what a callable writes on standard output, turning a text into an
 * anchored regex that matches only it, and reading a file's lines.
 */
#include "testio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>

#include "textio.h"

namespace testio {

std::string output_of(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  body();
  // Text still buffered in the text module must reach standard output before the capture ends, or
  // it would be missing from the result.
  textio::flush();
  return testing::internal::GetCapturedStdout();
}

std::string exactly(const std::string& text) {
  std::string re = "^";
  for (char c : text) {
    // For example, "a.b" becomes "^a\.b$".
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) re += '\\';
    re += c;
  }
  return re + "$";
}

std::vector<std::string> file_lines(const std::filesystem::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path, std::ios::binary);
  // Read in binary mode, so a "\r" before a line end stays in the line.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace testio
