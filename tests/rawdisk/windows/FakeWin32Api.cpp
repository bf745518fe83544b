/*
 * Scripts a Windows API for tests: drives, files, mount points, DOS devices, error messages and
 * the version are members a test fills in, and the calls answer from them, reporting failure by
 * setting LastError through Fail. Most calls also append a line to Calls, which tests inspect.
 * Opening a file or a \\.\X: device hands out a handle from NextHandle, kept in Handles with its
 * own read position; SetFilePointer moves that position, and ReadFile copies from Files or from
 * the drive's bytes. On the PlatformWindows version, VWIN32 handles route DeviceIoControl into
 * DosCall, which finds its packet and destination only through addresses handed out by
 * FlatAddress, so both must be registered before the call. The volume-name calls answer from
 * MountPoints and DosDevices unless LacksVolumeCalls is set.
 */
#include "FakeWin32Api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t ErrorPathNotFound = 3;
constexpr uint32_t KernelModule = 0x7C800000;
constexpr uint8_t DosSectorNotFound = 8;
constexpr uint8_t DosUnknownCommand = 1;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

uint64_t DeviceSize(const TFakeDrive& drive) {
  // A DeviceSize of 0 means the device is exactly as large as its scripted bytes.
  return drive.DeviceSize != 0 ? drive.DeviceSize : drive.Bytes.size();
}

// Copies what the volume has of `length` bytes from `position` on; returns how many bytes
// the device delivers (all of them up to its size, even beyond the scripted bytes).
uint64_t ReadVolume(const TFakeDrive& drive, uint64_t position, uint64_t length, void* buffer) {
  const uint64_t size = DeviceSize(drive);
  // With a size of 2048, position 1536 and length 1024, 512 bytes are delivered; from the end
  // onwards nothing is.
  const uint64_t delivered = position >= size ? 0 : std::min(length, size - position);
  // Only the scripted bytes are copied, and the rest of the delivered range leaves the buffer as
  // it was: with 1000 bytes and a DeviceSize of 4096, reading 4096 from 0 delivers 4096 but copies
  // 1000.
  if (position < drive.Bytes.size()) {
    const uint64_t copied = std::min<uint64_t>(delivered, drive.Bytes.size() - position);
    std::memcpy(buffer, drive.Bytes.data() + position, copied);
  }
  return delivered;
}

constexpr uint32_t ErrorCallNotImplemented = 120;
constexpr uint32_t ErrorInsufficientBuffer = 122;

// Only ASCII letters are folded, which is all the tests' paths need.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithIgnoringCase(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  return true;
}

bool CopyOut(const std::u16string& text, char16_t* buffer, uint32_t length) {
  // length counts characters including the terminating zero, so "E:\" needs 4.
  if (text.size() + 1 > length) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = u'\0';
  return true;
}
}  // namespace

TFakeWin32Api::TFakeWin32Api()
    : Folders{CurrentDirectory},
      Messages{{Win32::ErrorAccessDenied, "Access is denied."},
               {Win32::ErrorOutOfMemory,
                "Not enough memory resources are available to complete this operation."},
               {ErrorPathNotFound, "The system cannot find the path specified."},
               {Win32::ErrorNotReady, "The device is not ready."}} {
  SetVersion(Win32::PlatformNT, 10, 0, 19045);
}

const TFakeDrive* TFakeWin32Api::FindDrive(const std::string& root) const {
  for (const TFakeDrive& drive : Drives)
    if (drive.Root == root) return &drive;
  return nullptr;
}

bool TFakeWin32Api::Fail(uint32_t errorCode) {
  LastError = errorCode;
  return false;
}

uint32_t TFakeWin32Api::GetLogicalDriveStringsA(uint32_t bufferLength, char* buffer) {
  if (DriveStringsFail) return 0;
  std::string strings;
  // Each root is followed by a zero: two drives "C:\" and "E:\" give 8 characters, 9 with the
  // final zero, so 9 is returned when the buffer is too small and 8 after copying.
  for (const TFakeDrive& drive : Drives) strings += drive.Root + '\0';
  if (strings.empty()) return 0;
  strings += '\0';
  if (strings.size() > bufferLength) return static_cast<uint32_t>(strings.size());
  std::memcpy(buffer, strings.data(), strings.size());
  return static_cast<uint32_t>(strings.size() - 1);
}

uint32_t TFakeWin32Api::GetDriveTypeA(const char* rootPathName) {
  const TFakeDrive* drive = FindDrive(rootPathName);
  return drive ? drive->Type : Win32::DriveNoRootDir;
}

uint32_t TFakeWin32Api::SetErrorMode(uint32_t mode) {
  uint32_t previous = ErrorMode;
  ErrorMode = mode;
  return previous;
}

uint32_t TFakeWin32Api::GetCurrentDirectoryA(uint32_t bufferLength, char* buffer) {
  if (CurrentDirectoryFails) return Fail(*CurrentDirectoryFails);
  const uint32_t length = static_cast<uint32_t>(CurrentDirectory.size());
  // A buffer that is too small gets the needed size including the zero; on success the length
  // without it is returned.
  if (length + 1 > bufferLength) return length + 1;
  std::memcpy(buffer, CurrentDirectory.c_str(), length + 1);
  return length;
}

bool TFakeWin32Api::SetCurrentDirectoryA(const char* pathName) {
  const std::string path = pathName;
  DirectoryChanges.push_back(path);
  // Refusing is checked first, and every attempt is recorded in DirectoryChanges, even one that
  // fails.
  if (auto refusing = Refusing.find(path); refusing != Refusing.end())
    return Fail(refusing->second);
  if (const TFakeDrive* drive = FindDrive(path)) {
    if (!drive->HasMedium) {
      // Without SEM_FAILCRITICALERRORS Windows stops and asks for a disk.
      if ((ErrorMode & Win32::SemFailCriticalErrors) == 0) ++MediumPrompts;
      return Fail(Win32::ErrorNotReady);
    }
  } else if (Folders.count(path) == 0) {
    return Fail(ErrorPathNotFound);
  }
  // The current directory changes only on success.
  CurrentDirectory = path;
  return true;
}

std::string TFakeWin32Api::SystemErrorMessage(uint32_t errorCode) {
  auto message = Messages.find(errorCode);
  // Unknown codes give an empty message.
  return message == Messages.end() ? std::string() : message->second;
}

void TFakeWin32Api::SetVersion(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build,
                               const std::string& csd) {
  // Resetting the whole struct first leaves the last byte of szCSDVersion zero, which strncpy does
  // not write when csd is too long.
  Version = Win32::TOsVersionInfoA{};
  Version.dwPlatformId = platformId;
  Version.dwMajorVersion = major;
  Version.dwMinorVersion = minor;
  Version.dwBuildNumber = build;
  std::strncpy(Version.szCSDVersion, csd.c_str(), sizeof Version.szCSDVersion - 1);
}

int TFakeWin32Api::CallsOf(const std::string& prefix) const {
  return static_cast<int>(std::count_if(Calls.begin(), Calls.end(), [&](const std::string& call) {
    // rfind at position 0 is a starts-with test.
    return call.rfind(prefix, 0) == 0;
  }));
}

bool TFakeWin32Api::GetVersionExA(Win32::TOsVersionInfoA& info) {
  // The caller must set dwOSVersionInfoSize to the struct's size beforehand, or the call fails.
  if (VersionFails || info.dwOSVersionInfoSize != sizeof info) return Fail(87);
  info = Version;
  info.dwOSVersionInfoSize = sizeof info;
  return true;
}

Win32::HANDLE_ TFakeWin32Api::GetModuleHandleA(const char* moduleName) {
  // Only the exact, case-sensitive name kernel32.dll gets a module handle.
  return std::string(moduleName) == "kernel32.dll" ? KernelModule : 0;
}

std::uintptr_t TFakeWin32Api::GetProcAddress(Win32::HANDLE_ module, const char* procName) {
  // GetDiskFreeSpaceExA is found only when HasDiskFreeSpaceEx is set; any other name gives 0.
  const bool found = module == KernelModule && HasDiskFreeSpaceEx &&
                     std::string(procName) == "GetDiskFreeSpaceExA";
  return found ? 0x7C810000 : 0;
}

bool TFakeWin32Api::GetDiskFreeSpaceA(const char* rootPathName, uint32_t* sectorsPerCluster,
                                      uint32_t* bytesPerSector, uint32_t* numberOfFreeClusters,
                                      uint32_t* totalNumberOfClusters) {
  Calls.push_back(std::string("GetDiskFreeSpaceA ") + rootPathName);
  const TFakeDrive* drive = FindDrive(rootPathName);
  if (!drive) return Fail(ErrorPathNotFound);
  if (!drive->HasMedium) return Fail(Win32::ErrorNotReady);
  *sectorsPerCluster = drive->SectorsPerCluster;
  *bytesPerSector = drive->BytesPerSector;
  *numberOfFreeClusters = drive->FreeClusters;
  *totalNumberOfClusters = drive->TotalClusters;
  return true;
}

bool TFakeWin32Api::GetDiskFreeSpaceExA(const char* rootPathName, uint64_t* freeBytesAvailable,
                                        uint64_t* totalNumberOfBytes,
                                        uint64_t* totalNumberOfFreeBytes) {
  Calls.push_back(std::string("GetDiskFreeSpaceExA ") + rootPathName);
  const TFakeDrive* drive = FindDrive(rootPathName);
  if (!drive) return Fail(ErrorPathNotFound);
  if (!drive->HasMedium) return Fail(Win32::ErrorNotReady);
  // Free bytes come from the cluster counts, for example 1000 × 8 × 512 = 4096000, while the total
  // is taken from TotalBytes independently.
  const uint64_t freeBytes =
      uint64_t{drive->FreeClusters} * drive->SectorsPerCluster * drive->BytesPerSector;
  *freeBytesAvailable = freeBytes;
  *totalNumberOfBytes = drive->TotalBytes;
  *totalNumberOfFreeBytes = freeBytes;
  return true;
}

const TFakeDrive* TFakeWin32Api::DriveOfDevice(const std::string& deviceName) const {
  // Only the six-character form \\.\X: names a drive.
  if (deviceName.size() != 6 || deviceName.rfind("\\\\.\\", 0) != 0 || deviceName[5] != ':')
    return nullptr;
  // "\\.\E:" gives "E:" plus a backslash, the drive's root; a drive without a medium cannot be
  // opened.
  const TFakeDrive* drive = FindDrive(deviceName.substr(4, 2) + "\\");
  return drive && drive->HasMedium ? drive : nullptr;
}

Win32::HANDLE_ TFakeWin32Api::CreateFileA(const char* fileName, uint32_t desiredAccess,
                                          uint32_t shareMode, uint32_t creationDisposition,
                                          uint32_t flagsAndAttributes) {
  const std::string name = fileName;
  // Arguments are logged in hex, which is the form tests compare against.
  Calls.push_back("CreateFileA " + name + " " + Hex(desiredAccess) + " " + Hex(shareMode) + " " +
                  Hex(creationDisposition) + " " + Hex(flagsAndAttributes));
  // A scripted OpenFails entry wins even for a file or drive that exists.
  if (auto refused = OpenFails.find(name); refused != OpenFails.end()) {
    Fail(refused->second);
    return Win32::InvalidHandleValue;
  }
  // VWIN32 opens only when the version's platform is PlatformWindows.
  const bool vwin32 = name == "\\\\.\\VWIN32" && Version.dwPlatformId == Win32::PlatformWindows;
  if (!vwin32 && !DriveOfDevice(name) && Files.count(name) == 0) {
    Fail(Win32::ErrorFileNotFound);
    return Win32::InvalidHandleValue;
  }
  // Handles only count up, so a closed handle is never handed out again.
  const Win32::HANDLE_ handle = NextHandle++;
  Handles[handle] = TOpenFile{name};
  return handle;
}

uint32_t TFakeWin32Api::SetFilePointer(Win32::HANDLE_ file, int32_t distanceToMove,
                                       int32_t* distanceToMoveHigh, uint32_t moveMethod) {
  const uint32_t high = distanceToMoveHigh ? static_cast<uint32_t>(*distanceToMoveHigh) : 0;
  Calls.push_back("SetFilePointer " + Hex(static_cast<uint32_t>(distanceToMove)) + " " + Hex(high) +
                  " " + Hex(moveMethod));
  auto open = Handles.find(file);
  // Only positioning from the file's start is supported.
  if (open == Handles.end() || moveMethod != Win32::FileBegin) {
    Fail(6);
    return 0xFFFFFFFF;
  }
  // The high and low halves are joined: a high part of 1 and a low part of 0x200 give position
  // 0x100000200; only the low half is returned.
  open->second.Position = (uint64_t{high} << 32) | static_cast<uint32_t>(distanceToMove);
  return static_cast<uint32_t>(distanceToMove);
}

bool TFakeWin32Api::ReadFile(Win32::HANDLE_ file, void* buffer, uint32_t numberOfBytesToRead,
                             uint32_t* numberOfBytesRead) {
  Calls.push_back("ReadFile " + std::to_string(numberOfBytesToRead));
  *numberOfBytesRead = 0;
  auto open = Handles.find(file);
  if (open == Handles.end()) return Fail(6);
  if (ReadFileFails) return Fail(Win32::ErrorNotReady);
  // Files take precedence over device names of the same spelling.
  if (auto file = Files.find(open->second.Name); file != Files.end()) {
    const std::vector<uint8_t>& bytes = file->second;
    // A position past the end is clamped, so such a read succeeds with 0 bytes.
    const uint64_t position = std::min<uint64_t>(open->second.Position, bytes.size());
    const uint64_t delivered = std::min<uint64_t>(numberOfBytesToRead, bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, delivered);
    open->second.Position += delivered;
    *numberOfBytesRead = static_cast<uint32_t>(delivered);
    return true;
  }
  const TFakeDrive* drive = DriveOfDevice(open->second.Name);
  if (!drive) return Fail(6);
  // Device reads deliver up to DeviceSize even beyond the scripted bytes.
  const uint64_t delivered = ReadVolume(*drive, open->second.Position, numberOfBytesToRead, buffer);
  open->second.Position += delivered;
  *numberOfBytesRead = static_cast<uint32_t>(delivered);
  return true;
}

bool TFakeWin32Api::CloseHandle(Win32::HANDLE_ object) {
  Calls.push_back("CloseHandle");
  // An unknown or already closed handle fails.
  return Handles.erase(object) == 1 ? true : Fail(6);
}

bool TFakeWin32Api::DeviceIoControl(Win32::HANDLE_ device, uint32_t ioControlCode, void* inBuffer,
                                    uint32_t inBufferSize, void* outBuffer, uint32_t outBufferSize,
                                    uint32_t* bytesReturned) {
  Calls.push_back("DeviceIoControl " + Hex(ioControlCode));
  *bytesReturned = 0;
  auto open = Handles.find(device);
  if (open == Handles.end()) return Fail(6);
  if (open->second.Name == "\\\\.\\VWIN32") {
    // VWIN32 calls must pass one DIOC_REGISTERS buffer as both input and output.
    if (DeviceIoControlFails || inBufferSize != sizeof(DIOC_REGISTERS) ||
        outBufferSize != sizeof(DIOC_REGISTERS) || inBuffer != outBuffer)
      return Fail(Win32::ErrorInvalidFunction);
    DIOC_REGISTERS registers;
    std::memcpy(&registers, inBuffer, sizeof registers);
    DosCall(ioControlCode, registers);
    std::memcpy(outBuffer, &registers, sizeof registers);
    *bytesReturned = sizeof registers;
    return true;
  }
  const TFakeDrive* drive = DriveOfDevice(open->second.Name);
  // Drive handles answer only the length query, and only when the drive has a scripted Length.
  if (ioControlCode != Win32::IoctlDiskGetLengthInfo || !drive || !drive->Length)
    return Fail(Win32::ErrorInvalidFunction);
  // 122 is the same value as ErrorInsufficientBuffer above.
  if (outBufferSize < sizeof(int64_t)) return Fail(122);
  std::memcpy(outBuffer, &*drive->Length, sizeof(int64_t));
  *bytesReturned = sizeof(int64_t);
  return true;
}

// Carries out one DOS call the way the 9x family does, reporting failure by the carry flag.
bool TFakeWin32Api::DosCall(uint32_t controlCode, DIOC_REGISTERS& registers) {
  // The registers are recorded as they arrive, with a copy of the packet when its address is
  // known, so tests can check what was asked.
  TDosCall call{controlCode, registers, {}};
  auto packet = FlatAddresses.find(registers.reg_EBX);
  if (packet != FlatAddresses.end()) std::memcpy(&call.Packet, packet->second, sizeof call.Packet);
  DosCalls.push_back(call);

  uint32_t drive = 0;
  bool supported = false;
  if (controlCode == Win32::Vwin32DiocDosDriveInfo && registers.reg_EAX == 0x7305) {
    supported = !Lacks7305 && registers.reg_ESI == 0 && registers.reg_ECX == 0xFFFFFFFF;
    drive = registers.reg_EDX;
  } else if (controlCode == Win32::Vwin32DiocDosInt25) {
    supported = registers.reg_ECX == 0xFFFFFFFF;
    drive = registers.reg_EAX + 1;
  }
  uint8_t error = DosUnknownCommand;
  // A scripted Int25Error overrides the read entirely.
  if (supported && controlCode == Win32::Vwin32DiocDosInt25 && Int25Error) {
    error = *Int25Error;
  } else if (supported && packet != FlatAddresses.end()) {
    error = DosRead(drive, call.Packet) ? 0 : DosSectorNotFound;
  }
  if (error == 0) {
    registers.reg_Flags &= ~CarryFlag;
    return true;
  }
  // The error code replaces only the low byte of EAX.
  registers.reg_EAX = (registers.reg_EAX & 0xFFFFFF00) | error;
  registers.reg_Flags |= CarryFlag;
  return false;
}

bool TFakeWin32Api::DosRead(uint32_t driveNumber, const DISKIO& packet) {
  // Drive numbers start at 1 for A:, so 5 is E:\.
  const std::string root = std::string(1, static_cast<char>('A' + driveNumber - 1)) + ":\\";
  const TFakeDrive* drive = FindDrive(root);
  const uint32_t buffer = packet.dwBuffer;  // a copy: the packed field is not aligned
  auto destination = FlatAddresses.find(buffer);
  if (!drive || !drive->HasMedium || destination == FlatAddresses.end()) return false;
  // Sector 10 on a drive of 512-byte sectors starts at byte 5120.
  const uint64_t position = uint64_t{packet.dwStartSector} * drive->BytesPerSector;
  const uint64_t length = uint64_t{packet.wSectors} * drive->BytesPerSector;
  // The read succeeds only when the whole requested length is delivered, so a range running past
  // the device's size fails.
  return ReadVolume(*drive, position, length, const_cast<void*>(destination->second)) == length;
}

// Hands out made-up 32-bit addresses and remembers what each stands for, so that the DOS
// calls above find the packet and the destination whatever the width of the test's pointers.
bool TFakeWin32Api::FlatAddress(const void* memory, uint32_t& address) {
  if (AddressesBeyond4GiB) return false;
  // Addresses are handed out as 0x00400000, 0x00400010 and so on in call order;
  // AddressesBeyond4GiB makes every request fail instead.
  address = 0x00400000 + static_cast<uint32_t>(FlatAddresses.size()) * 0x10;
  FlatAddresses[address] = memory;
  return true;
}

uint32_t TFakeWin32Api::GetFileSize(Win32::HANDLE_ file, uint32_t* fileSizeHigh) {
  Calls.push_back("GetFileSize");
  auto open = Handles.find(file);
  auto bytes = open == Handles.end() ? Files.end() : Files.find(open->second.Name);
  // Only handles on scripted files have a size, and device handles fail; the comma sets LastError,
  // then 0xFFFFFFFF is returned.
  if (bytes == Files.end()) return Fail(6), 0xFFFFFFFF;
  const uint64_t size = bytes->second.size();
  *fileSizeHigh = static_cast<uint32_t>(size >> 32);
  return static_cast<uint32_t>(size);
}

// The tests' texts are ASCII: each byte is one character.
std::u16string TFakeWin32Api::MultiByteToWideChar(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// The deepest mount point over the path, as a volume's paths go down from its mount point.
bool TFakeWin32Api::GetVolumePathNameW(const char16_t* fileName, char16_t* volumePathName,
                                       uint32_t bufferLength) {
  if (LacksVolumeCalls) return Fail(ErrorCallNotImplemented);
  std::u16string path = fileName;
  // A trailing backslash is added so that "X:" and "C:\mnt\card" match mount points written with
  // one, while "C:\mnt\cardboard\" does not start with "C:\mnt\card\" and falls back to C:\.
  if (path.empty() || path.back() != u'\\') path += u'\\';
  const std::u16string* deepest = nullptr;
  for (const auto& [mountPoint, volume] : MountPoints) {
    for (const std::u16string* name : {&mountPoint, &volume}) {
      // Either a mount point or a volume name may match, and the longest match wins.
      if (StartsWithIgnoringCase(path, *name) && (!deepest || name->size() > deepest->size()))
        deepest = name;
    }
  }
  if (!deepest) return Fail(ErrorPathNotFound);
  return CopyOut(*deepest, volumePathName, bufferLength) ? true : Fail(ErrorInsufficientBuffer);
}

bool TFakeWin32Api::GetVolumeNameForVolumeMountPointW(const char16_t* volumeMountPoint,
                                                      char16_t* volumeName, uint32_t bufferLength) {
  if (LacksVolumeCalls) return Fail(ErrorCallNotImplemented);
  const std::u16string point = volumeMountPoint;
  for (const auto& [mountPoint, volume] : MountPoints) {
    // Equal length plus a case-blind prefix is case-blind equality for mount points, while volume
    // names must match exactly.
    const bool same = point.size() == mountPoint.size() && StartsWithIgnoringCase(point, mountPoint);
    if (!same && point != volume) continue;
    return CopyOut(volume, volumeName, bufferLength) ? true : Fail(ErrorInsufficientBuffer);
  }
  return Fail(87);
}

uint32_t TFakeWin32Api::QueryDosDeviceW(const char16_t* deviceName, char16_t* targetPath,
                                        uint32_t maxLength) {
  if (LacksVolumeCalls) return Fail(ErrorCallNotImplemented), 0;
  std::u16string name = deviceName;
  // Names are upper-cased, so "x:" finds the X: entry.
  for (char16_t& c : name) c = Upper(c);
  auto target = DosDevices.find(name);
  const std::u16string answer =
      target != DosDevices.end() ? target->second : u"\\Device\\HarddiskVolume" + name.substr(0, 1);
  // The list of targets ends with a second zero.
  if (answer.size() + 2 > maxLength) return Fail(ErrorInsufficientBuffer), 0;
  CopyOut(answer, targetPath, maxLength);
  // CopyOut wrote the first zero, and this writes the second; the count returned includes both.
  targetPath[answer.size() + 1] = u'\0';
  return static_cast<uint32_t>(answer.size() + 2);
}
