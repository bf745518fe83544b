#pragma once
// The application's error box: how an error that escapes an event handler is shown.

#include <functional>
#include <string>

// The box's text for an error message: a full stop is appended when the message's last
// character comes after "." in character order; "abc." and "abc!" stay as they are.
std::string ErrorBoxText(const std::string& message);

// Shows one error message (already in its box's wording) to the user.
using TShowErrorBox = std::function<void(const std::string& text)>;

// Runs one event handler. An error that escapes it is shown with `showErrorBox`; the rest
// of the handler is skipped and the program carries on.
void RunHandler(const std::function<void()>& handler, const TShowErrorBox& showErrorBox);
