#pragma once
// The records that the VWIN32 device of the 9x family reads and writes, under their
// published names, laid out byte for byte as the device expects them.

#include <cstddef>
#include <cstdint>

// The register block of one VWIN32 device call: the same block goes in and comes back
// with what the DOS function returned. Bit 0 of reg_Flags is the carry flag, set when the
// DOS function failed.
struct DIOC_REGISTERS {
  uint32_t reg_EBX;
  uint32_t reg_EDX;
  uint32_t reg_ECX;
  uint32_t reg_EAX;
  uint32_t reg_EDI;
  uint32_t reg_ESI;
  uint32_t reg_Flags;
};
static_assert(sizeof(DIOC_REGISTERS) == 28, "DIOC_REGISTERS is seven 32-bit registers");
static_assert(offsetof(DIOC_REGISTERS, reg_EBX) == 0 && offsetof(DIOC_REGISTERS, reg_EDX) == 4 &&
                  offsetof(DIOC_REGISTERS, reg_ECX) == 8 &&
                  offsetof(DIOC_REGISTERS, reg_EAX) == 12 &&
                  offsetof(DIOC_REGISTERS, reg_EDI) == 16 &&
                  offsetof(DIOC_REGISTERS, reg_ESI) == 20 &&
                  offsetof(DIOC_REGISTERS, reg_Flags) == 24,
              "DIOC_REGISTERS keeps the device's register order");

inline constexpr uint32_t CarryFlag = 1;

// The DOS disk-I/O packet of INT 25h and INT 21h function 7305h: 10 bytes with no gaps.
#pragma pack(push, 1)
struct DISKIO {
  uint32_t dwStartSector;  // first sector of the run
  uint16_t wSectors;       // number of sectors
  uint32_t dwBuffer;       // 32-bit flat address of the destination
};
#pragma pack(pop)
static_assert(sizeof(DISKIO) == 10, "DISKIO is 10 bytes with no gaps");
static_assert(offsetof(DISKIO, dwStartSector) == 0 && offsetof(DISKIO, wSectors) == 4 &&
                  offsetof(DISKIO, dwBuffer) == 6,
              "DISKIO keeps the DOS packet's field order");
