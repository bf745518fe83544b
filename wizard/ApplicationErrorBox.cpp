#include "wizard/ApplicationErrorBox.h"

#include <exception>

std::string ErrorBoxText(const std::string& message) {
  // Compared as unsigned bytes, so a message ending in a non-ASCII byte gets its stop too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + '.';
  }
  return message;
}

void RunHandler(const std::function<void()>& handler, const TShowErrorBox& showErrorBox) {
  try {
    handler();
  } catch (const std::exception& error) {
    showErrorBox(ErrorBoxText(error.what()));
  } catch (...) {
    // Nothing may escape into Qt's event loop; an error without a message still shows.
    showErrorBox(ErrorBoxText("An unknown error occurred"));
  }
}
