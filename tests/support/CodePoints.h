#pragma once

#include <QString>
#include <initializer_list>
#include <string>

namespace tarnwick::testing {

// The text of the given Unicode code points, for emoji and other characters that read poorly as
// literals in the source.
inline QString fromCodePoints(std::initializer_list<char32_t> codePoints) {
    const std::u32string text(codePoints);
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

}  // namespace tarnwick::testing
