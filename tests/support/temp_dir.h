#pragma once
// A folder of its own under /tmp for one test, removed with everything in it
// when the object goes.
//
//   TempDir dir;
//   const std::string image = dir.file("image.img", bytes);  // written there
//   run_ketra({"check", dir.path("missing.img")});           // a name only

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "ketra-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // False when the folder could not be made (path() is then empty).
  bool ok() const { return !dir_.empty(); }
  const std::string& path() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes bytes to a file of that name in the folder and returns its path.
  std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::string dir_;
};

}  // namespace test_support
