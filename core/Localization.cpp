#include "core/Localization.h"

#include <QtGlobal>
#include <mutex>

namespace tarnwick {

namespace {

QString posixLocaleToBcp47(QString locale) {
    locale = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (locale.isEmpty()) return {};
    if (locale == QLatin1String("C") || locale == QLatin1String("POSIX")) return QStringLiteral("en");
    return locale.replace(QLatin1Char('_'), QLatin1Char('-'));
}

struct InterfaceState {
    std::mutex mutex;
    QString overrideCode;
    bool chosen = false;
    QString language;
    std::shared_ptr<const StringTable> table;
};

InterfaceState& interfaceState() {
    static InterfaceState state;
    return state;
}

void chooseLocked(InterfaceState& state) {
    if (state.chosen) return;
    state.language = state.overrideCode.isEmpty() ? Localization::systemFirstLanguage() : state.overrideCode;
    state.table = StringTable::bestMatching(state.language);
    if (!state.table) state.table = StringTable::named(QStringLiteral("en"));
    state.chosen = true;
}

}  // namespace

QStringList Localization::systemPreferredLanguages() {
    QStringList languages;
    // LANGUAGE, a list of preferences, comes first; then the first locale variable set.
    const QString lcAll = qEnvironmentVariable("LC_ALL");
    const QString lcMessages = qEnvironmentVariable("LC_MESSAGES");
    const QString lang = qEnvironmentVariable("LANG");
    for (const QString& entry : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        QString code = posixLocaleToBcp47(entry);
        if (!code.isEmpty() && !languages.contains(code)) languages << code;
    }
    for (const QString& value : {lcAll, lcMessages, lang}) {
        QString code = posixLocaleToBcp47(value);
        if (!code.isEmpty()) {
            if (!languages.contains(code)) languages << code;
            break;
        }
    }
    if (languages.isEmpty()) languages << QStringLiteral("en-US");
    return languages;
}

void Localization::setInterfaceLanguageOverride(const QString& code) {
    auto& state = interfaceState();
    std::lock_guard lock(state.mutex);
    if (!state.chosen) state.overrideCode = code;
}

QString Localization::interfaceLanguage() {
    auto& state = interfaceState();
    std::lock_guard lock(state.mutex);
    chooseLocked(state);
    return state.language;
}

std::shared_ptr<const StringTable> Localization::interfaceTable() {
    auto& state = interfaceState();
    std::lock_guard lock(state.mutex);
    chooseLocked(state);
    return state.table;
}

QString localizedString(const QString& key, const QString& englishDefault) {
    return localizedString(nullptr, key, englishDefault);
}

QString localizedString(const std::shared_ptr<const StringTable>& table, const QString& key,
                        const QString& englishDefault) {
    const auto& source = table ? table : Localization::interfaceTable();
    return source ? source->text(key, englishDefault) : englishDefault;
}

}  // namespace tarnwick
