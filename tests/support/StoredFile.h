#pragma once
// Writes a photo as a find's temporary file holds it, for tests and benchmarks of what
// reads such files.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// Creates or truncates the file and writes the bytes in their stored form. Throws
// std::runtime_error when the file cannot be written whole.
void WriteStoredFile(const std::string& path, const std::vector<uint8_t>& photo);

}  // namespace fixtures
