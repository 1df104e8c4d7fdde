// Console capture, scratch folders and file texts, shared by the test programs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testio {

// What the body writes on standard output (the text module flushed before the capture ends).
std::string output_of(const std::function<void()>& body);

// A regex that matches exactly the text (a whole stream of a death test).
std::string exactly(const std::string& text);

// The lines of a file without their ends (none when it cannot be read).
std::vector<std::string> file_lines(const std::filesystem::path& path);

// A fresh empty folder made the current one while the object lives; then the previous current
// folder is restored and the folder removed with its contents.
class InTempFolder {
 public:
  InTempFolder();
  ~InTempFolder();
  InTempFolder(const InTempFolder&) = delete;
  InTempFolder& operator=(const InTempFolder&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path old_, dir_;
};

}  // namespace testio
