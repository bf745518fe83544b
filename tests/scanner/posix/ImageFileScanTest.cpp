// A card image file named as the drive, as the POSIX road opens it.

#include "scanner/ScanHardDisk.h"

#include <gtest/gtest.h>

#include <fstream>

#include "scanner/FileIO.h"
#include "scanner/ScanFixture.h"
#include "scanner/StoredForm.h"

namespace {

using fixtures::FindsOf;
using fixtures::ScanTest;
using fixtures::TFind;

// Signature, then `size` - 4 bytes in all up to and including a final FF D9.
std::vector<uint8_t> PhotoWithEndAt(size_t size) {
  // size must be at least 4; every byte between the signature and the end marker stays zero.
  std::vector<uint8_t> bytes(size, 0x00);
  bytes[0] = 0xFF;
  bytes[1] = 0xD8;
  bytes[2] = 0xFF;
  bytes[3] = 0xE0;
  bytes[size - 2] = 0xFF;
  bytes[size - 1] = 0xD9;
  return bytes;
}

TEST_F(ScanTest, AnUnreadableDriveFailsTheScannersCreation) {
  const std::string missing = (Folder / "no-such-card.img").string();
  try {
    TScanHardDisk scanner(missing, Bar, List, Pump, Settings());
    FAIL() << "a drive that cannot be opened was accepted";
  } catch (const EDriveUnreadable& error) {
    // The reason after the colon is the system's text for a missing file.
    EXPECT_EQ(std::string(error.what()),
              "Cannot read drive " + missing + ": No such file or directory");
  }
}

TEST_F(ScanTest, PhotosBeyondFourGibibytesAreFoundAtTheirTrueOffsets) {
  const std::string image = (Folder / "large.img").string();
  // Past 4 GiB, so the offset needs more than 32 bits, and seven 512-byte sectors in, so it stays
  // sector-aligned.
  const int64_t offset = (int64_t{4} << 30) + 7 * 512;
  const std::vector<uint8_t> photo = PhotoWithEndAt(2000);
  {
    std::ofstream out(image, std::ios::binary);
    out.seekp(offset);
    out.write(reinterpret_cast<const char*>(photo.data()),
              static_cast<std::streamsize>(photo.size()));
    // Writing one byte here sets the image's size to 4 GiB plus 1 MiB, leaving the region before
    // the photo as a hole.
    out.seekp((int64_t{4} << 30) + (1 << 20) - 1);
    out.put(0);
  }
  TScanHardDisk scanner(image, Bar, List, Pump, Settings());
  TRecoveredFiles found;
  scanner.Scan(found);
  // One find, at the full 64-bit offset and with all 2000 bytes up to FF D9.
  ASSERT_EQ(FindsOf(found), (std::vector<TFind>{{offset, 2000}}));
  TBuffData stored = ReadWholeFile(found[0].FileName);
  // The stored copy keeps its top bits flipped; flipping them again gives back the bytes written
  // to the image.
  FlipTopBits(stored.data(), stored.size());
  EXPECT_EQ(stored, photo);
}

}  // namespace
