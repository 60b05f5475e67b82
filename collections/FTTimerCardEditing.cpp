/*
 * Implements the three card editors on top of the subclass's lookups. Each edit first passes
 * mayEdit, then writes one profile field, normalized by FTTimerEditingRules where a rule applies.
 */
#include "collections/FTTimerCardEditing.h"

#include "collections/FTTimerEditingRules.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

FTEditResult FTTimerCardEditing::mayEdit(const QString& uuid) const {
    // Listing is checked first, so a timer gone from the collection reports NoSuchTimer even while
    // a model is still attached.
    if (!listsTimer(uuid)) return FTEditResult::NoSuchTimer;
    if (!isEditingAllowed(uuid)) return FTEditResult::RefusedWhileRunning;
    return FTEditResult::Stored;
}

FTEditResult FTTimerCardEditing::setName(const QString& uuid, const QString& typedName) {
    if (const FTEditResult refused = mayEdit(uuid); refused != FTEditResult::Stored) return refused;
    profileForUUID(uuid)->setTimerName(FTTimerEditingRules::storedName(typedName));
    return FTEditResult::Stored;
}

FTEditResult FTTimerCardEditing::setEmoji(const QString& uuid, const QString& emoji) {
    if (const FTEditResult refused = mayEdit(uuid); refused != FTEditResult::Stored) return refused;
    // The emoji check runs only after the edit is allowed, so a running timer reports
    // RefusedWhileRunning, not Invalid.
    if (!FTTimerEditingRules::isSingleEmoji(emoji)) return FTEditResult::Invalid;
    profileForUUID(uuid)->setTimerEmoji(emoji);
    return FTEditResult::Stored;
}

FTEditResult FTTimerCardEditing::setTimeFaceValue(const QString& uuid, const QString& fieldText) {
    if (const FTEditResult refused = mayEdit(uuid); refused != FTEditResult::Stored) return refused;
    auto profile = profileForUUID(uuid);
    // Any mode other than by-ending-time is parsed as a duration, so the field text is always read
    // by one of the two rules.
    const auto mode = profile->timingMode() == FTTimingModeByEndingTime ? FTTimingModeByEndingTime
                                                                        : FTTimingModeByDuration;
    profile->setTimerFaceValue(FTTimerEditingRules::faceValueForFieldText(fieldText, mode));
    return FTEditResult::Stored;
}

}  // namespace tarnwick
