#include "IcuLanguageDisplayNames.h"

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

}  // namespace

QString IcuLanguageDisplayNames::displayName(const QString& code, const QString& displayLanguage) const {
    const QByteArray locale = icuLocaleId(code);
    if (locale.isEmpty()) return {};
    QByteArray language(ULOC_LANG_CAPACITY, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t languageLength = uloc_getLanguage(locale.constData(), language.data(), language.size(), &status);
    if (U_FAILURE(status) || languageLength <= 0) return {};
    language.truncate(languageLength);

    const QByteArray inLocale = icuLocaleId(displayLanguage.isEmpty() ? QStringLiteral("en") : displayLanguage);
    // An unknown language comes back as its own code, with a warning: no name for it.
    UChar name[256];
    status = U_ZERO_ERROR;
    int32_t length = uloc_getDisplayLanguage(locale.constData(), inLocale.constData(), name, 256, &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0 ||
        QString::fromUtf16(reinterpret_cast<const char16_t*>(name), length) == QString::fromLatin1(language))
        return {};
    status = U_ZERO_ERROR;
    length = uloc_getDisplayName(locale.constData(), inLocale.constData(), name, 256, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), std::min<int32_t>(length, 256));
}

}  // namespace tarnwick
