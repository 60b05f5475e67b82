#include "platform/linux/IcuLanguageDisplayNames.h"

#include <unicode/uloc.h>

#include <QByteArray>

namespace tarnwick {

namespace {

// The ICU locale ID of a BCP-47 tag ("zh-Hant-HK" → "zh_Hant_HK"); empty when it does not
// parse. POSIX-style "fr_FR" is accepted too.
QByteArray icuLocaleId(const QString& tag) {
    const QByteArray bcp47 = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).toUtf8();
    char id[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_forLanguageTag(bcp47.constData(), id, sizeof id, &parsed, &status);
    if (U_FAILURE(status) || length <= 0 || parsed != bcp47.size()) return {};
    return QByteArray(id, length);
}

using DisplayFunction = int32_t (*)(const char*, const char*, UChar*, int32_t, UErrorCode*);

QString display(DisplayFunction function, const QByteArray& locale, const QByteArray& inLocale) {
    UChar text[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = function(locale.constData(), inLocale.constData(), text, 256, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), std::min<int32_t>(length, 256));
}

}  // namespace

QString IcuLanguageDisplayNames::displayName(const QString& code, const QString& displayLanguage) const {
    const QByteArray locale = icuLocaleId(code);
    if (locale.isEmpty()) return {};
    char language[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t languageLength = uloc_getLanguage(locale.constData(), language, sizeof language, &status);
    if (U_FAILURE(status) || languageLength <= 0) return {};
    const QString bareCode = QString::fromLatin1(language, languageLength);

    // ICU names a language it does not know by its code.
    const QByteArray english("en");
    if (display(uloc_getDisplayLanguage, locale, english) == bareCode) return {};
    // A display language without locale data names everything by code too: use English then.
    QByteArray inLocale = icuLocaleId(displayLanguage);
    if (inLocale.isEmpty() || display(uloc_getDisplayLanguage, locale, inLocale) == bareCode) inLocale = english;
    return display(uloc_getDisplayName, locale, inLocale);
}

}  // namespace tarnwick
