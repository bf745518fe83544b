#pragma once
// A libjpeg session over a photo in memory that notes where the decoder met its first
// fault. libjpeg reports corrupt data as warnings and carries on, so the first warning says
// where the data stopped being the photo's.

#include <cstddef>
#include <cstdint>

#include "picture/JpegGuardedCalls.h"

struct TFaultNotingSession {
  TFaultNotingSession() = default;
  ~TFaultNotingSession();
  TFaultNotingSession(const TFaultNotingSession&) = delete;
  TFaultNotingSession& operator=(const TFaultNotingSession&) = delete;

  // First, so that libjpeg's pointer to its state is a pointer to this too.
  TJpegSession Session{};
  const uint8_t* Photo = nullptr;
  int64_t FirstFault = -1;
  void (*CountMessage)(j_common_ptr, int) = nullptr;
  bool Created = false;
};

// Sets the session up over `photo`, within the memory and the work a check may take, and
// reads the photo's header; false when either fails, or when the header claims far more
// picture than the photo's bytes can carry (its fault is then noted at its end).
bool OpenFaultNoting(TFaultNotingSession& check, const uint8_t* photo, size_t size);

// How far into the photo the decoder has read.
int64_t InputPosition(const TFaultNotingSession& check);

// A decode that stopped short: the fault is where it stopped, unless one was noted earlier.
void NoteFaultUnlessNoted(TFaultNotingSession& check);

// No fault and no warning met, and every byte of the photo read.
bool ReadCleanly(const TFaultNotingSession& check);
