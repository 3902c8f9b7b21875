#pragma once
// Whole files as strings, for tests that read what a program wrote or write
// what it is to read.
//
//   write_text(dir.path("keys.pub"), key);
//   EXPECT_NE(read_text(log).find("connection from"), std::string::npos);

#include <string>

namespace test_support {

// Everything in the file, byte for byte; empty if it cannot be read.
std::string read_text(const std::string& path);

// Replaces the file's contents with text; false if that failed.
bool write_text(const std::string& path, const std::string& text);

}  // namespace test_support
