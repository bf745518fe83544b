/*
 * Reads a DHT segment's body into canonical Huffman tables and builds their lookups: a 9-bit one
 * that gives each short code's length and symbol, and, for AC tables only, an 11-bit one that also
 * holds the coefficient's value bits. ParseHuffmanTables fills the codes' bounds per length, then
 * calls the builders before storing each table by its class and id.
 */
#include "scanner/HuffmanBits.h"

namespace HuffmanBits {

namespace {

void BuildFastLookup(THuffmanTable& table) {
  for (int length = 1; length <= kLookBits; ++length) {
    if (table.MaxCode[length] < 0) continue;
    // A code of `length` bits fills the 2^(9 - length) entries that begin with it: the 3-bit code
    // 101 fills entries 320 to 383. The zero check keeps a shorter code's entry where codes
    // overlap.
    for (int code = table.MinCode[length]; code <= table.MaxCode[length]; ++code) {
      const int first = code << (kLookBits - length);
      const int count = 1 << (kLookBits - length);
      const size_t value = static_cast<size_t>(table.ValuePointer[length] + code - table.MinCode[length]);
      for (int entry = first; entry < first + count && entry < (1 << kLookBits); ++entry) {
        if (table.Fast[size_t(entry)] == 0)
          table.Fast[size_t(entry)] = static_cast<uint16_t>(length << 8 | table.Values[value]);
      }
    }
  }
}

TFastAc FastAcOf(uint8_t symbol, int length, int extra) {
  const int run = symbol >> 4;
  const int bits = symbol & 15;
  TFastAc fast;
  fast.Bits = static_cast<uint8_t>(length + bits);
  if (bits == 0) {
    // No value bits means a run of 16 zeros for run 15 and an end of block otherwise; Value stays
    // 0, which DecodeAc reads as the 16-zero skip.
    fast.Run = run == 15 ? 15 : kEndOfBlock;
  } else {
    fast.Run = static_cast<uint8_t>(run);
    fast.Value = static_cast<int16_t>(ExtendedValue(extra, bits));
  }
  return fast;
}

// Shorter codes first, and a longer code never where a shorter one lies: as DecodeSymbol
// reads a table whose codes are not all told apart.
void BuildFastAc(THuffmanTable& table) {
  std::array<bool, 1 << kAcLookBits> taken{};
  for (int length = 1; length <= kAcLookBits; ++length) {
    if (table.MaxCode[length] < 0) continue;
    for (int code = table.MinCode[length]; code <= table.MaxCode[length]; ++code) {
      const uint8_t symbol = table.Values[static_cast<size_t>(table.ValuePointer[length] + code -
                                                              table.MinCode[length])];
      const int first = code << (kAcLookBits - length);
      const int count = 1 << (kAcLookBits - length);
      const int bits = symbol & 15;
      const bool fits = length + bits <= kAcLookBits;
      for (int entry = first; entry < first + count && entry < (1 << kAcLookBits); ++entry) {
        if (taken[size_t(entry)]) continue;
        taken[size_t(entry)] = true;
        // The entry is still marked taken but keeps Bits 0, so DecodeAc decodes that code through
        // DecodeSymbol instead.
        if (!fits) continue;
        // The value bits follow the code within the entry: for a 3-bit code with 2 value bits,
        // shift right by 6 and keep 2 bits.
        const int extra = (entry >> (kAcLookBits - length - bits)) & ((1 << bits) - 1);
        table.FastAc[size_t(entry)] = FastAcOf(symbol, length, extra);
      }
    }
  }
}


}  // namespace

bool ParseHuffmanTables(const uint8_t* segment, size_t length, std::array<THuffmanTable, 4>& dc,
                        std::array<THuffmanTable, 4>& ac) {
  size_t at = 0;
  while (at < length) {
    if (at + 17 > length) return false;
    const int kind = segment[at] >> 4;
    const int id = segment[at] & 15;
    if (kind > 1 || id > 3) return false;
    THuffmanTable table;
    int total = 0;
    std::array<int, 17> counts{};
    for (int bits = 1; bits <= 16; ++bits) total += counts[bits] = segment[at + bits];
    at += 17;
    // The total is checked against the bytes left before they are copied.
    if (total > 256 || at + static_cast<size_t>(total) > length) return false;
    table.Values.assign(segment + at, segment + at + total);
    at += static_cast<size_t>(total);
    int code = 0;
    int pointer = 0;
    for (int bits = 1; bits <= 16; ++bits) {
      table.ValuePointer[bits] = pointer;
      table.MinCode[bits] = code;
      table.MaxCode[bits] = counts[bits] > 0 ? code + counts[bits] - 1 : -1;
      pointer += counts[bits];
      // Canonical codes: each length's first code is one past the last code of the length before,
      // doubled. For counts 0, 2, 1, length 2 has codes 0 to 1 and length 3 begins at 4.
      code = (code + counts[bits]) << 1;
    }
    BuildFastLookup(table);
    if (kind == 1) BuildFastAc(table);
    table.Defined = true;
    (kind == 0 ? dc : ac)[static_cast<size_t>(id)] = std::move(table);
  }
  return true;
}

}  // namespace HuffmanBits
