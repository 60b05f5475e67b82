#pragma once

#include <QString>
#include <ostream>

// Readable QStrings in test failures: GoogleTest finds this by argument-dependent lookup and
// prints the text in quotes instead of the object's bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
