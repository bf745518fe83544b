// The plain words and advice added to the system's reason for a failed write or read.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "wizard/FailureAdvice.h"

namespace {

// Builds the "what: reason" form the wizard passes on; the system writes the strerror wording, so
// the tests never spell that wording out.
std::string Failed(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

TEST(FailureAdviceTest, WriteFailuresSayWhatWentWrongAndWhatToDo) {
  const struct {
    int Error;
    const char* Advice;
  } cases[] = {
      {ENOSPC, "The disk is full: make room there, or choose a folder on another disk."},
      {ENOENT, "The folder is gone (was its drive taken out?): choose another folder."},
      {EROFS, "That drive cannot be written to (it is read-only)"},
      {ENOSYS, "That drive's file system cannot take the photos"},
  };
  for (const auto& c : cases) {
    const std::string message = Failed("Cannot create file /media/x/RECOVEREDPHOTO3.jpg", c.Error);
    const std::string text = WriteFailureText(message);
    // rfind at position 0 matches only when the text begins with the untouched message plus ". ",
    // so the advice is appended after it.
    EXPECT_EQ(text.rfind(message + ". ", 0), 0u) << text;
    // This is a search rather than an equality check, since some expected advice (EROFS, ENOSYS)
    // is only the start of a longer sentence.
    EXPECT_NE(text.find(c.Advice), std::string::npos) << text;
  }
}

TEST(FailureAdviceTest, ReadFailuresSayTheCardIsGoneOrStoppedAnswering) {
  EXPECT_NE(ReadFailureText(Failed("Cannot read drive /dev/sdb1", ENOENT))
                .find("The card is no longer there"),
            std::string::npos);
  // The same ENOENT that means a missing folder on a write means a vanished card on a read.
  EXPECT_NE(ReadFailureText(Failed("Cannot read drive /dev/sdb1", EIO))
                .find("The card stopped answering"),
            std::string::npos);
}

TEST(FailureAdviceTest, AReasonWithoutAdviceIsLeftAsItIs) {
  const std::string message = Failed("Cannot create file /x/RECOVEREDPHOTO0.jpg", EMFILE);
  EXPECT_EQ(WriteFailureText(message), message);
  // ENOSPC has advice for writes but none for reads, so the advice depends on the direction as
  // well as the error.
  EXPECT_EQ(ReadFailureText(Failed("Cannot read drive /x", ENOSPC)),
            Failed("Cannot read drive /x", ENOSPC));
}

}  // namespace
