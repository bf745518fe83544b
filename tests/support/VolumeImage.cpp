/*
 * Keeps a volume as an ordered list of stretches, each either copied bytes or a fill pattern with
 * a seed. The stretches are rendered in list order, so later ones overwrite earlier ones, whether
 * into a zeroed buffer or into a sparse file. Noise is a pure function of seed and offset, with
 * one hash per aligned 8-byte word, so any subrange renders as the whole would.
 */
#include "tests/support/VolumeImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace fixtures {
namespace {

uint64_t SplitMix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// Raw noise depends only on the seed and the byte's offset, so any range renders alike.
uint8_t RawNoise(unsigned seed, int64_t offset)
{
    // Offset 13 is byte 5 of word 1, taken from bits 40 to 47 of that word's hash. The seed is
    // shifted high so that it stays clear of small word indices.
    const uint64_t word = SplitMix((uint64_t(seed) << 40) ^ uint64_t(offset / 8));
    return uint8_t(word >> (8 * (offset % 8)));
}

bool IsJpegSignature(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return b0 == 0xFF && b1 == 0xD8 && b2 == 0xFF && (b3 == 0xE0 || b3 == 0xE1 || b3 == 0xFE);
}

uint8_t PatternByte(TFillPattern pattern, unsigned seed, int64_t offset, int sectorSize)
{
    switch (pattern) {
    case TFillPattern::Zeros: return 0;
    case TFillPattern::Counter: return uint8_t(offset);
    case TFillPattern::Noise:
        // Only a sector's first byte is replaced, with 0, which is enough to break the signature;
        // the three bytes after it stay raw noise.
        if (offset % sectorSize == 0
            && IsJpegSignature(RawNoise(seed, offset), RawNoise(seed, offset + 1),
                               RawNoise(seed, offset + 2), RawNoise(seed, offset + 3)))
            return 0;
        return RawNoise(seed, offset);
    }
    return 0;
}

// Same bytes as PatternByte(Noise, ...), one hash per 8 bytes instead of one per byte:
// benchmarks fill gigabytes with it.
void RenderNoise(unsigned seed, int64_t from, std::span<uint8_t> out, int sectorSize)
{
    size_t i = 0;
    // Bytes before the first 8-aligned offset go one by one, then whole words share one hash each,
    // then the tail goes one by one.
    for (; i < out.size() && (from + int64_t(i)) % 8 != 0; ++i)
        out[i] = RawNoise(seed, from + int64_t(i));
    for (; i + 8 <= out.size(); i += 8) {
        const uint64_t word = SplitMix((uint64_t(seed) << 40) ^ uint64_t((from + int64_t(i)) / 8));
        for (int k = 0; k < 8; ++k)
            out[i + k] = uint8_t(word >> (8 * k));
    }
    for (; i < out.size(); ++i)
        out[i] = RawNoise(seed, from + int64_t(i));
    // Rounds from up to a sector start: from 1000 with 512-byte sectors gives 1024. The signature
    // rule is then reapplied at each sector start in range, so the output equals PatternByte's
    // byte for byte.
    const int64_t firstSector = (from + sectorSize - 1) / sectorSize * sectorSize;
    for (int64_t sector = firstSector; sector < from + int64_t(out.size()); sector += sectorSize)
        out[size_t(sector - from)] = PatternByte(TFillPattern::Noise, seed, sector, sectorSize);
}

void WriteAll(int file, const uint8_t* data, size_t length, int64_t offset, const std::string& path)
{
    while (length > 0) {
        const ssize_t written = ::pwrite(file, data, length, offset);
        // A write interrupted by a signal is retried. A short write advances data, length and
        // offset and writes the rest.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        data += written;
        length -= size_t(written);
        offset += written;
    }
}

}  // namespace

TVolumeImageBuilder::TVolumeImageBuilder(int64_t sizeBytes, int sectorSize)
    : SizeBytes(sizeBytes), SectorBytes(sectorSize)
{
    if (sizeBytes <= 0 || sectorSize <= 0 || sizeBytes % sectorSize != 0)
        throw std::invalid_argument("a volume is a positive whole number of sectors");
}

void TVolumeImageBuilder::CheckInside(int64_t offset, int64_t length) const
{
    // Compares length with SizeBytes - offset instead of adding, so the sum cannot overflow. A
    // stretch may end exactly at the volume's end.
    if (offset < 0 || length < 0 || offset > SizeBytes || length > SizeBytes - offset)
        throw std::out_of_range("stretch at " + std::to_string(offset) + " of " + std::to_string(length)
                                + " bytes lies outside a volume of " + std::to_string(SizeBytes) + " bytes");
}

void TVolumeImageBuilder::Place(int64_t offset, std::span<const uint8_t> bytes)
{
    CheckInside(offset, int64_t(bytes.size()));
    // Empty bytes add no stretch, so a stretch with Bytes is always a placement, and Render tells
    // the two kinds apart by emptiness.
    if (!bytes.empty())
        Stretches.push_back({offset, int64_t(bytes.size()), TFillPattern::Zeros, 0, {bytes.begin(), bytes.end()}});
}

int64_t TVolumeImageBuilder::PlaceAtSector(int64_t sector, std::span<const uint8_t> bytes)
{
    const int64_t offset = sector * SectorBytes;
    Place(offset, bytes);
    return offset;
}

void TVolumeImageBuilder::Fill(int64_t offset, int64_t length, TFillPattern pattern, unsigned seed)
{
    CheckInside(offset, length);
    if (length > 0)
        Stretches.push_back({offset, length, pattern, seed, {}});
}

void TVolumeImageBuilder::Render(const TStretch& stretch, int64_t from, std::span<uint8_t> out) const
{
    if (!stretch.Bytes.empty()) {
        // from is absolute, so the copy starts from - Offset bytes into the placed data.
        std::copy_n(stretch.Bytes.begin() + (from - stretch.Offset), out.size(), out.begin());
        return;
    }
    if (stretch.Pattern == TFillPattern::Noise) {
        RenderNoise(stretch.Seed, from, out, SectorBytes);
        return;
    }
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = PatternByte(stretch.Pattern, stretch.Seed, from + int64_t(i), SectorBytes);
}

std::vector<uint8_t> TVolumeImageBuilder::Bytes() const
{
    std::vector<uint8_t> volume(size_t(SizeBytes), 0);
    for (const TStretch& stretch : Stretches)
        Render(stretch, stretch.Offset, std::span(volume).subspan(size_t(stretch.Offset), size_t(stretch.Length)));
    return volume;
}

void TVolumeImageBuilder::WriteTo(const std::string& path) const
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    try {
        // Setting the length first leaves every unwritten range a hole. Writing at absolute
        // offsets in list order lets later stretches overwrite earlier ones, as Bytes does.
        if (::ftruncate(file, SizeBytes) != 0)
            throw std::runtime_error("cannot size " + path + ": " + std::strerror(errno));
        constexpr int64_t ChunkBytes = 1 << 20;
        std::vector<uint8_t> chunk;
        for (const TStretch& stretch : Stretches) {
            for (int64_t done = 0; done < stretch.Length; done += ChunkBytes) {
                // At most 1 MiB is rendered at a time, so a gigabyte fill needs only one chunk of
                // memory.
                chunk.resize(size_t(std::min(ChunkBytes, stretch.Length - done)));
                Render(stretch, stretch.Offset + done, chunk);
                WriteAll(file, chunk.data(), chunk.size(), stretch.Offset + done, path);
            }
        }
    } catch (...) {
        ::close(file);
        // The descriptor is closed before any error leaves, and the original exception carries on.
        throw;
    }
    if (::close(file) != 0)
        throw std::runtime_error("cannot close " + path + ": " + std::strerror(errno));
}

std::optional<int64_t> FindAtSectorStart(std::span<const uint8_t> volume, std::span<const uint8_t> bytes,
                                         int sectorSize)
{
    if (bytes.empty() || sectorSize <= 0)
        return std::nullopt;
    // Steps by whole sectors and stops once the bytes would run past the end; empty bytes or a
    // non-positive sector size give nullopt.
    for (size_t offset = 0; offset + bytes.size() <= volume.size(); offset += size_t(sectorSize))
        if (std::memcmp(volume.data() + offset, bytes.data(), bytes.size()) == 0)
            return int64_t(offset);
    return std::nullopt;
}

}  // namespace fixtures
