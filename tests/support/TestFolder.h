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
             ("diruruzuz-" + what + "-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~TTestFolder() { std::filesystem::remove_all(Path); }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::filesystem::path Path;
};

}  // namespace fixtures
