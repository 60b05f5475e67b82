#pragma once

#include <QString>
#include <variant>
#include <vector>

namespace tarnwick {

using FormatArgument = std::variant<QString, qint64, double>;

// Fills a text template of the application's string tables: "%@", "%1$@" … positional
// objects, "%d", "%02d", "%lld", "%llx", "%.1lf" and the like, and "%%". Arguments are only
// ever substituted: a "%" inside an argument is copied as it stands. A directive that does not
// parse, or that names an argument that was not given, is copied literally.
QString formatTemplate(const QString& text, const std::vector<FormatArgument>& arguments);

// Convenience for the common all-strings case.
QString formatTemplate(const QString& text, const QStringList& arguments);

}  // namespace tarnwick
