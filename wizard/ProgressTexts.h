#pragma once
// The words that tell the user where they stand: how far a scan has got, and which page of
// how many finds is on show.

#include <cstddef>
#include <cstdint>
#include <string>

// "1.2 GB of 31.9 GB, 45 MB/s, about 11 minutes left": sizes in decimal units, as cards
// are sold. The speed and the time left are left out until a moment of reading has passed.
std::string ScanProgressText(int64_t readBytes, int64_t totalBytes, double elapsedSeconds);

// "Looking for the rest of photos in pieces: 40 %", once the whole card was read.
std::string PiecesSearchText(size_t done, size_t total);

// "393 photos, page 3 of 50"; `page` counts from 1. A scan without finds says so.
std::string PhotoCountText(size_t photos, size_t page, size_t pages);

// A size in bytes, KB, MB, GB or TB (powers of 1000), one decimal above bytes.
std::string ByteSizeText(int64_t bytes);
