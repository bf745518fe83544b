/*
 * Copies the photo, turns the copy into its stored form with FlipTopBits and writes it, leaving
 * the caller's bytes as given.
 */
#include "tests/support/StoredFile.h"

#include "scanner/StoredForm.h"

#include <fstream>
#include <stdexcept>

namespace fixtures {

void WriteStoredFile(const std::string& path, const std::vector<uint8_t>& photo)
{
    std::vector<uint8_t> stored = photo;
    FlipTopBits(stored.data(), stored.size());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    // A failed write leaves the stream failed, so flush reports it here as well.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

}  // namespace fixtures
