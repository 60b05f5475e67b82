// The phrase settings of FTUserDefaults: formats and custom templates per category, the name
// spoken for a timer and the reminder language.

#include "settings/FTUserDefaults.h"
#include "core/Localization.h"
#include "settings/ReminderText.h"

namespace tarnwick {

namespace {

// These are the storage keys of the two custom templates. customTemplateKey maps the initial
// category to the second key and every other category to the first, so a read never fails for an
// unknown category.
const QString kCustomRegularKey = QStringLiteral("CustomReminderFormat");
const QString kCustomInitialKey = QStringLiteral("customInitialReminderFormat");

const QString& customTemplateKey(FTReminderCategory category) {
    return category == FTReminderCategoryInitial ? kCustomInitialKey : kCustomRegularKey;
}

}  // namespace

// A read maps the initial category to its own setting and every other category to the regular one,
// whereas the setters below write only for the regular and initial categories.
uint64_t FTUserDefaults::reminderFormatForCategory(FTReminderCategory category) const {
    return category == FTReminderCategoryInitial ? initialReminderFormat() : reminderFormat();
}

// A category other than regular or initial writes nothing. The call inside is the single-argument
// setter of the typed property.
void FTUserDefaults::setReminderFormat(uint64_t format, FTReminderCategory category) {
    if (category == FTReminderCategoryRegular)
        setReminderFormat(format);
    else if (category == FTReminderCategoryInitial)
        setInitialReminderFormat(format);
}

QString FTUserDefaults::customReminderFormatForCategory(FTReminderCategory category) const {
    return category == FTReminderCategoryInitial ? customInitialReminderFormat() : customReminderFormat();
}

// As with the format setter, an unknown category leaves storage unchanged, although reads of that
// category still return the regular template.
void FTUserDefaults::setCustomReminderFormat(const QString& format, FTReminderCategory category) {
    if (category == FTReminderCategoryRegular)
        setCustomReminderFormat(format);
    else if (category == FTReminderCategoryInitial)
        setCustomInitialReminderFormat(format);
}

// An empty stored name counts as unset, so clearing the name falls back to a localized default
// title. isSimple chooses between the quick-timer title and the unnamed-timer title.
QString FTUserDefaults::timerNameForRemindersIsSimple(bool isSimple) const {
    const QString name = timerName();
    if (!name.isEmpty()) return name;
    return isSimple ? localizedString(QStringLiteral("SimpleTimerFullTitle"), QStringLiteral("Quick Timer"))
                    : localizedString(QStringLiteral("DefaultTimerName"), QStringLiteral("Unnamed Timer"));
}

// The raw value is read with an invalid default rather than through the typed getter, so that a
// missing key can be told apart. Example: the template "%3$@: %1$@ at %2$@" with phrase "5
// minutes", clock "3:05" and name "Tea" gives "Tea: 5 minutes at 3:05".
QString FTUserDefaults::customReminderTextWithPhrase(const QString& phrase, const QString& clockTimeString,
                                                     const QString& timerNameString,
                                                     FTReminderCategory category) const {
    // Absent and empty differ: no template means the bare phrase, an empty one silence.
    const QVariant stored = objectForKey(customTemplateKey(category), QVariant());
    const QString text = stored.isValid() ? stored.toString() : QStringLiteral("%1$@");
    return fillPlaceholders(text, {{u"%1$@", phrase}, {u"%2$@", clockTimeString}, {u"%3$@", timerNameString}});
}

QString FTUserDefaults::customReminderTemplateWithClockTimeString(const QString& clockTimeString,
                                                                  const QString& timerNameString,
                                                                  FTReminderCategory category) const {
    // Passing "%1$@" as the phrase makes that placeholder reproduce itself. The result is the
    // template with only the clock and the name filled in.
    return customReminderTextWithPhrase(QStringLiteral("%1$@"), clockTimeString, timerNameString, category);
}

QString FTUserDefaults::customReminderTemplateWithClockTimeString(const QString& clockTimeString,
                                                                  FTReminderCategory category,
                                                                  bool isSimpleTimer) const {
    // The name is resolved first, so an empty timerName yields the localized default title.
    return customReminderTemplateWithClockTimeString(clockTimeString, timerNameForRemindersIsSimple(isSimpleTimer),
                                                     category);
}

QString FTUserDefaults::customReminderFormatDisplayStringForDate(const QDateTime& date,
                                                                 FTReminderCategory category) const {
    // The clock face is taken from the date's local time of day. The two symbol strings take the
    // place of the phrase and the name, so a template can be previewed without a real reminder.
    return customReminderTextWithPhrase(QStringLiteral("⏲"), clockFaceEmoji(date.toLocalTime().time()),
                                        QStringLiteral("🔠"), category);
}

QString FTUserDefaults::resolveUserPreferredVoiceLanguage() const {
    const QString preferred = userPreferredVoiceLanguage();
    return preferred.isEmpty() ? firstInterfaceLanguage() : preferred;
}

}  // namespace tarnwick
