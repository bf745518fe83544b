#pragma once
// Texts cross between the core (byte strings in the system's 8-bit encoding: paths,
// error messages) and the window (QString) only through these two.

#include <QString>

#include <string>

inline QString FromNative(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToNative(const QString& text) {
  return text.toLocal8Bit().toStdString();
}
