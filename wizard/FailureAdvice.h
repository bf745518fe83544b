#pragma once
// The system's reason for a failed read or write ("No space left on device") is kept in a
// message, but a user cannot act on it alone: these add what went wrong in plain words and
// what to do.

#include <string>

// `message` naming a file or folder that could not be written, with plain words and advice
// added when the system's reason is one that the user can do something about.
std::string WriteFailureText(const std::string& message);

// `message` naming a card that could not be read, likewise.
std::string ReadFailureText(const std::string& message);
