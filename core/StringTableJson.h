#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tarnwick {

// The texts of a string table file (":/strings/<code>.json"): a JSON object of key → text. A
// value that is not a string reads as ""; text that is not a JSON object holds no texts.
QHash<QString, QString> stringTableTextsFromJson(const QByteArray& json);

}  // namespace tarnwick
