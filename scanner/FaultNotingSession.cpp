#include "scanner/FaultNotingSession.h"

#include "picture/DecodeWork.h"

namespace {

// Memory libjpeg may take for one photo: a progressive photo keeps all its coefficients.
constexpr long kDecodeMemory = 512L << 20;

void NoteWarning(j_common_ptr info, int level) {
  auto* check = reinterpret_cast<TFaultNotingSession*>(info);
  if (level < 0 && check->FirstFault < 0) check->FirstFault = InputPosition(*check);
  check->CountMessage(info, level);
}

}  // namespace

TFaultNotingSession::~TFaultNotingSession() {
  if (Created) JpegDestroy(&Session);
}

bool OpenFaultNoting(TFaultNotingSession& check, const uint8_t* photo, size_t size) {
  check.Photo = photo;
  if (!JpegCreate(&check.Session)) return false;
  check.Created = true;
  check.CountMessage = check.Session.Error.Pub.emit_message;
  check.Session.Error.Pub.emit_message = NoteWarning;
  check.Session.Info.mem->max_memory_to_use = kDecodeMemory;
  LimitDecodeWork(check.Session, size);
  if (!JpegUseMemorySource(&check.Session, photo, size) || !JpegReadHeader(&check.Session))
    return false;
  // Its data ends long before the picture it claims would: nothing to decode, and no memory
  // taken for rows or coefficients it cannot fill.
  if (BlocksClaimed(check.Session.Info) > DecodeBlockBudget(size)) {
    check.FirstFault = static_cast<int64_t>(size);
    return false;
  }
  return true;
}

int64_t InputPosition(const TFaultNotingSession& check) {
  const jpeg_source_mgr* source = check.Session.Info.src;
  return source ? source->next_input_byte - check.Photo : 0;
}

void NoteFaultUnlessNoted(TFaultNotingSession& check) {
  if (check.Created && check.FirstFault < 0) check.FirstFault = InputPosition(check);
}

bool ReadCleanly(const TFaultNotingSession& check) {
  return check.FirstFault < 0 && check.Session.Error.Pub.num_warnings == 0 &&
         check.Session.Info.src != nullptr && check.Session.Info.src->bytes_in_buffer == 0;
}
