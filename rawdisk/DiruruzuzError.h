#pragma once
// The base of every error the program raises on purpose. Its message is a plain sentence for
// the user ("Cannot read drive E:\: ..."), shown as it is by whichever front end catches it,
// so a front end catches this one class and no new error can slip past its handler.

#include <stdexcept>

class EDiruruzuzError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
