/*
 * Runs the --timers and --add-timer command-line options against the settings store, with no
 * window. Both build an FTUserDefaults over the storage and an FTAdvancedTimersCollection over
 * store-only deps, then format each timer with advancedTimerLine(). Listing reads through a
 * ScratchOverlayStorage. Adding parses and checks every argument before it opens the store, then
 * reads the store back through a fresh FTUserDefaults to confirm the write.
 */
#include "app/AdvancedTimersCommand.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "app/HeadlessOptions.h"
#include "app/ScratchOverlayStorage.h"
#include "collections/FTAdvancedTimersCollection.h"
#include "collections/FTTimerEditingRules.h"
#include "core/Clock.h"
#include "core/TimeText.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

// Exit 2 with empty output; the message goes to stderr, after the program name and before a
// pointer to --help.
CommandResult usage(const QString& line) {
    return {2, QString(),
            QStringLiteral("tarnwick: ") + line + QStringLiteral(" (see tarnwick --help)")};
}

// The bundle the collection needs to list and add timers: the store, and a registry that runs
// nothing.
FTCommonDeps storeOnlyDeps(std::shared_ptr<FTUserDefaults> global) {
    FTCommonDeps deps;
    deps.globalUserDefaults = global;
    deps.clock = global->clock();
    deps.customTimersController = FTActiveTimersController::initWithPairFactory(nullptr, global);
    return deps;
}

}  // namespace

QString advancedTimerLine(const FTUserDefaults& profile, const Clock& clock) {
    const int64_t faceValue = profile.timerFaceValue();
    QString face;
    // An ending time's face value is seconds since midnight, clamped to 0..86399: 27000 gives "at
    // 7:30" and 27015 gives "at 7:30:15". The hour has no leading zero.
    if (profile.timingMode() == FTTimingModeByEndingTime) {
        const int64_t v = std::clamp<int64_t>(faceValue, 0, 86399);
        face = QStringLiteral("at %1:%2").arg(v / 3600).arg((v / 60) % 60, 2, 10, QLatin1Char('0'));
        if (v % 60) face += QStringLiteral(":%1").arg(v % 60, 2, 10, QLatin1Char('0'));
    } else {
        face = clockText(
            int32_t(std::clamp<int64_t>(faceValue, 0, std::numeric_limits<int32_t>::max())));
    }
    QString state = QStringLiteral("idle"), remaining = QStringLiteral("-");
    // When the profile reports a persisted unexpired timer, restoredTimeRemaining() computes the
    // remaining time from expectedEndingTime() against the clock's now.
    if (profile.hasPersistedUnexpiredTimer()) {
        state = QStringLiteral("running");
        remaining = clockText(FTTimerModel::restoredTimeRemaining(
            Clock::referenceSecondsFromDate(*profile.expectedEndingTime()), clock.now()));
    }
    return QStringList{profile.timerNameForRemindersIsSimple(false), profile.timerEmoji(), face,
                       state, remaining}
        .join(u'\t');
}

CommandResult listAdvancedTimers(const FTUserDefaultsStorage& storage,
                                 std::shared_ptr<const Clock> clock) {
    auto global =
        FTUserDefaults::initWithStorage(std::make_shared<ScratchOverlayStorage>(storage), clock);
    auto collection = FTAdvancedTimersCollection::initWithCommonDeps(storeOnlyDeps(global));
    QStringList lines;
    for (const QString& uuid : collection->timerUUIDs())
        lines << advancedTimerLine(*collection->profileForUUID(uuid), *global->clock());
    if (lines.isEmpty())
        return {0, QString(),
                QStringLiteral(
                    "No advanced timers yet; add one with tarnwick --add-timer NAME DURATION")};
    return {0, lines.join(u'\n'), QString()};
}

CommandResult addAdvancedTimer(std::shared_ptr<FTUserDefaultsStorage> storage,
                               std::shared_ptr<const Clock> clock, const QStringList& arguments) {
    QStringList positional;
    std::optional<QString> emoji;
    bool endingTime = false;
    // Options may appear anywhere among the arguments. Anything not starting with "--" is
    // positional, so a name cannot begin with "--".
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--emoji")) {
            // --emoji as the last argument has no value to take.
            if (i + 1 >= arguments.size())
                return usage(QStringLiteral("--emoji takes one emoji, e.g. --emoji 🍵"));
            emoji = arguments.at(++i).trimmed();
            if (!FTTimerEditingRules::isSingleEmoji(*emoji))
                return usage(QStringLiteral("\"%1\" is not one emoji").arg(*emoji));
        } else if (argument == QLatin1String("--ending-time")) {
            endingTime = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("unknown option %1 for --add-timer").arg(argument));
        } else {
            positional << argument;
        }
    }
    // Exactly a name and a time are accepted; a third word, such as an unquoted two-word name, is
    // rejected.
    if (positional.size() != 2)
        return usage(
            QStringLiteral("--add-timer takes a name and a duration, e.g. --add-timer Tea 3m"));
    const QString& name = positional.at(0);
    const QString& when = positional.at(1);
    int64_t faceValue = 0;
    if (endingTime) {
        const auto timeOfDay = clockTimeOfDay(when);
        if (!timeOfDay)
            return usage(
                QStringLiteral(
                    "\"%1\" is not a clock time: with --ending-time give H:MM, 00:00 to 23:59")
                    .arg(when));
        faceValue = *timeOfDay;
    } else {
        QString error;
        const auto seconds = parseDuration(when, &error);
        if (!seconds) return usage(error);
        // Checked before the store is opened, so an over-long duration leaves nothing behind.
        if (*seconds > FTTimerEditingRules::kLongestDurationFaceValue)
            return usage(
                QStringLiteral("\"%1\" is too long: an advanced timer lasts 1 second to 999:59:59")
                    .arg(when));
        faceValue = *seconds;
    }

    // The real storage is opened only after every argument has passed, so bad input exits 2 with
    // nothing stored.
    auto global = FTUserDefaults::initWithStorage(storage, std::move(clock));
    auto collection = FTAdvancedTimersCollection::initWithCommonDeps(storeOnlyDeps(global));
    const auto uuid = collection->addTimer(
        name, endingTime ? FTTimingModeByEndingTime : FTTimingModeByDuration, faceValue, emoji);
    // addTimer() returned no uuid, so the collection made no timer; this is reported like bad
    // input, with exit 2.
    if (!uuid) return usage(QStringLiteral("the timer could not be made"));
    // Every write above went straight to the store; read back what a later start will read.
    auto stored = FTUserDefaults::initWithStorage(storage, global->clock());
    // The timer must be listed and must keep the face value asked for; if either check fails, the
    // exit code is 1, not 2.
    if (!stored->customTimerUUIDs().contains(*uuid) ||
        stored->timerUserDefaultsForUUID(*uuid)->timerFaceValue() != faceValue)
        return {1, QString(),
                QStringLiteral("tarnwick: the timer could not be stored in the settings")};
    // Printed from the collection's profile: the same line --timers would show for this timer.
    return {0, advancedTimerLine(*collection->profileForUUID(*uuid), *global->clock()), QString()};
}

}  // namespace tarnwick
