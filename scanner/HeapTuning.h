#pragma once
// How the process's heap hands out large blocks during a scan.

// Blocks of a few megabytes and more (a photo's bytes, a progressive photo's coefficients
// while it is decoded) are mapped on their own and given back to the system when freed. The
// C library otherwise raises that bound as such blocks are freed and carves them from the
// heap, where a small block kept after them (a photo's decoding kept for the next break
// tried) holds the pages freed below it: the scan's peak memory then grows with how its
// blocks came and went, not with what it holds. Where the C library has no such setting,
// this does nothing.
void MapLargeBlocksApart();
