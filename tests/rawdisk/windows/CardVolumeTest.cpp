// The destination check by volume, and the disk image road, against a scripted Windows.

#include <gtest/gtest.h>

#include "FakeWin32Api.h"
#include "rawdisk/DiskBuffer.h"
#include "rawdisk/windows/CardVolume.h"
#include "rawdisk/windows/ImageFileVolume.h"

namespace {

// A machine whose card E: is also mounted into C:\mnt\card, and whose X: is a `subst`
// letter for a folder of the card, Y: one for a folder of C:.
TFakeWin32Api MachineWithCard() {
  TFakeWin32Api api;
  api.MountPoints = {{u"C:\\", u"\\\\?\\Volume{c0}\\"},
                     {u"E:\\", u"\\\\?\\Volume{e0}\\"},
                     {u"C:\\mnt\\card\\", u"\\\\?\\Volume{e0}\\"},
                     {u"D:\\", u"\\\\?\\Volume{d0}\\"}};
  api.DosDevices = {{u"X:", u"\\??\\E:\\DCIM"}, {u"Y:", u"\\??\\C:\\Users\\ann"}};
  return api;
}

TEST(CardVolume, FindsTheCardUnderEveryNameAndNothingElse) {
  struct TCase {
    const char* Destination;
    bool OnCard;
  };
  const TCase cases[] = {
      {"e:\\photos", true},
      {"C:\\mnt\\card\\photos", true},             // a folder mounted from the card
      {"c:\\MNT\\Card", true},                     // names are compared regardless of case
      {"X:\\saved", true},                         // subst of a folder on the card
      {"X:", true},
      {"\\\\?\\E:\\photos", true},                 // the long-path form
      {"\\\\?\\Volume{e0}\\photos", true},         // the volume's own name
      {"C:\\Users\\ann\\Recovered", false},
      {"C:\\mnt\\cardboard", false},               // not under the mount point
      {"Y:\\Recovered", false},                    // subst of a folder on C:
      {"\\\\server\\share\\photos", false},        // a volume the system cannot name
      {"", false},
  };
  TFakeWin32Api api = MachineWithCard();
  for (const TCase& c : cases) {
    EXPECT_EQ(DestinationOnCardVolume(api, c.Destination, "E:\\"), c.OnCard) << c.Destination;
  }
}

TEST(CardVolume, AnImageFileIsNoVolumeToProtect) {
  // An image on C: with its destination on C: is fine: the image is a file, not the card.
  TFakeWin32Api api = MachineWithCard();
  EXPECT_FALSE(DestinationOnCardVolume(api, "C:\\Recovered", "C:\\cards\\card.img"));
  EXPECT_FALSE(DestinationOnCardVolume(api, "C:\\cards", "C:\\cards\\card.img"));
}

TEST(CardVolume, WindowsWithoutTheVolumeCallsLeavesTheLetterToDecide) {
  TFakeWin32Api api = MachineWithCard();
  api.LacksVolumeCalls = true;
  EXPECT_FALSE(DestinationOnCardVolume(api, "C:\\mnt\\card\\photos", "E:\\"));
  EXPECT_TRUE(VolumeHolding(api, "E:\\").empty());
}

std::vector<uint8_t> NumberedSectors(size_t sectors) {
  std::vector<uint8_t> bytes(sectors * 512);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512 * 7 + i);
  return bytes;
}

TEST(ImageFileVolume, ScansTheWholeFileByteForByteAndClosesIt) {
  TFakeWin32Api api;
  api.Files["C:\\cards\\card.img"] = NumberedSectors(300);
  {
    TDiskBuffer buffer("C:\\cards\\card.img", 64 * 1024,
                       std::make_unique<TImageFileVolume>(api, "C:\\cards\\card.img", 0));
    EXPECT_EQ(buffer.GetSectorCount(), 300);
    TBuffData last;
    buffer.ReadBytes(1024, last, 298 * 512);
    const auto& bytes = api.Files["C:\\cards\\card.img"];
    EXPECT_EQ(last, TBuffData(bytes.end() - 1024, bytes.end()));
  }
  EXPECT_EQ(api.OpenHandles(), 0);
  // Opened read-only, shared with a program that may still write it.
  EXPECT_EQ(api.Calls.front(), "CreateFileA C:\\cards\\card.img 80000000 3 3 80");
}

TEST(ImageFileVolume, AFileThatCannotBeOpenedHasNoGeometryAndSaysWhy) {
  TFakeWin32Api api;
  api.OpenFails["C:\\cards\\locked.img"] = Win32::ErrorAccessDenied;
  TImageFileVolume volume(api, "C:\\cards\\locked.img", 0);
  TVolumeGeometry geometry;
  geometry.BytesPerSector = 512;
  volume.GetVolumeGeometry("C:\\cards\\locked.img", geometry);
  EXPECT_EQ(geometry.BytesPerSector, 0);
  EXPECT_EQ(geometry.TotalBytes, 0);
  EXPECT_EQ(volume.FailureReason(), "Access is denied.");
  EXPECT_EQ(api.OpenHandles(), 0);
}

TEST(ImageFileVolume, AReadPastTheEndFailsWithAReason) {
  TFakeWin32Api api;
  api.Files["card.img"] = NumberedSectors(4);
  TImageFileVolume volume(api, "card.img", 0);
  std::vector<uint8_t> sectors(2 * 512);
  EXPECT_TRUE(volume.ReadSectors(0, 2, 2, sectors.data()));
  EXPECT_FALSE(volume.ReadSectors(0, 3, 2, sectors.data()));
  EXPECT_EQ(volume.FailureReason(), "the volume ends before the sectors asked for");
  api.ReadFileFails = true;
  EXPECT_FALSE(volume.ReadSectors(0, 0, 1, sectors.data()));
  EXPECT_EQ(volume.FailureReason(), "The device is not ready.");
}

}  // namespace
