// A test fixture that gives each test a new, empty temporary folder and
// removes it afterwards, with the file operations the tests use in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zabs_test {

class TemporaryFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The path of `name` in the folder.
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const;
  // The file's text, with the line end of the platform's text files read
  // as a line feed.
  std::string read(const std::string& name) const;

  std::filesystem::path folder_;
};

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The text with the line end of the platform's text files ("\r\n" on
// Windows) read as a line feed.
std::string as_lines(std::string text);

}  // namespace zabs_test
