/*
 * Makes a folder before each test and removes it with its contents afterwards; files are read and
 * written as raw bytes, and only the fixture's read turns line ends into line feeds.
 */
#include "support/temporary_folder.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "support/process.h"

namespace zabs_test {

void TemporaryFolder::SetUp() {
  folder_ = make_temporary_directory();
  // A fatal failure here keeps the test body from running.
  ASSERT_FALSE(folder_.empty()) << "no temporary folder";
}

void TemporaryFolder::TearDown() {
  std::error_code ignored;
  // The error code keeps a failed removal from throwing.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void TemporaryFolder::write(const std::string& name, const std::string& bytes) const {
  write_file(folder_ / name, bytes);
}

std::string TemporaryFolder::read(const std::string& name) const { return as_lines(read_file(folder_ / name)); }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string as_lines(std::string text) {
  const std::string line_end = text_line_end();
  if (line_end == "\n") return text;
  for (std::size_t at = text.find(line_end); at != std::string::npos; at = text.find(line_end, at + 1)) {
    // Erases all but the final line feed: in "a\r\nb" the match at 1 loses one character, and the
    // search resumes at 2.
    text.erase(at, line_end.size() - 1);
  }
  return text;
}

}  // namespace zabs_test
