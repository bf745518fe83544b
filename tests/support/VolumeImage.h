#pragma once
// Builds volume images for tests and benchmarks: photos and filler placed at chosen offsets
// in an otherwise zero volume, kept as a list of stretches so that a volume of gigabytes
// costs only what is placed in it. Written to disk as a sparse file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fixtures {

enum class TFillPattern {
    Zeros,
    Counter,  // byte = low 8 bits of its offset: 0xFF is always followed by 0x00
    Noise,    // pseudo-random, but never a JPEG signature (FF D8 FF E0/E1/FE) at a sector's start
};

class TVolumeImageBuilder {
public:
    // Throws std::invalid_argument unless both are positive and the size is whole sectors.
    TVolumeImageBuilder(int64_t sizeBytes, int sectorSize = 512);

    int64_t Size() const { return SizeBytes; }
    int SectorSize() const { return SectorBytes; }

    // Later placements and fills win where they overlap earlier ones. Throws
    // std::out_of_range when the bytes do not fit inside the volume.
    void Place(int64_t offset, std::span<const uint8_t> bytes);
    // Places the bytes at the start of the sector and returns that byte offset.
    int64_t PlaceAtSector(int64_t sector, std::span<const uint8_t> bytes);
    void Fill(int64_t offset, int64_t length, TFillPattern pattern, unsigned seed = 1);

    // The whole volume in memory; meant for volumes of a few hundred megabytes at most.
    std::vector<uint8_t> Bytes() const;
    // Creates or truncates the file, sets its length and writes only the placed and filled
    // stretches, leaving the rest as holes. Throws std::runtime_error on a failed write.
    void WriteTo(const std::string& path) const;

private:
    struct TStretch {
        int64_t Offset = 0;
        int64_t Length = 0;
        TFillPattern Pattern = TFillPattern::Zeros;  // used when Bytes is empty
        unsigned Seed = 0;
        std::vector<uint8_t> Bytes;
    };

    void CheckInside(int64_t offset, int64_t length) const;
    // The stretch's bytes at [from, from + out.size()), an absolute range inside it.
    void Render(const TStretch& stretch, int64_t from, std::span<uint8_t> out) const;

    int64_t SizeBytes;
    int SectorBytes;
    std::vector<TStretch> Stretches;
};

// Byte offset of the first sector whose start holds exactly these bytes, if any.
std::optional<int64_t> FindAtSectorStart(std::span<const uint8_t> volume, std::span<const uint8_t> bytes,
                                         int sectorSize);

}  // namespace fixtures
