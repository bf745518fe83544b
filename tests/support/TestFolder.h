#pragma once
// A fresh folder for one test, named after it, removed with everything in it afterwards.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fixtures {

class TTestFolder {
 public:
  explicit TTestFolder(const std::string& what)
      : Path(std::filesystem::temp_directory_path() /
             ("diruruzuz-" + what + "-" + std::to_string(::getpid()) + "-" + TestName())) {
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~TTestFolder() { std::filesystem::remove_all(Path); }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::filesystem::path Path;

 private:
  // One folder level: a parameterised test's name ("Walk/3") would leave its parent behind.
  static std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    return name;
  }
};

}  // namespace fixtures
