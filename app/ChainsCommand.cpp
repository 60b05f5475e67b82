/*
 * Runs the command-line chain commands: listing, importing and exporting timer chains. Listing and
 * export build an FTUserDefaults over a ScratchOverlayStorage that wraps the given store. Import
 * builds it over the real store, so the new chain and its timers' profiles are written there. Each
 * command reloads an FTChainList, counts the chains without a trailing chain that has no timers,
 * and formats chains with linesOfChain. Results come back as CommandResult values holding the exit
 * code, the output text and the error text.
 */
#include "app/ChainsCommand.h"

#include "app/AdvancedTimersCommand.h"
#include "app/ScratchOverlayStorage.h"
#include "collections/FTChain.h"
#include "core/Clock.h"
#include "settings/FTPerTimerDefaultsStorage.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

// Exit 2 with the message after the program name, plus a pointer to --help, for badly formed
// arguments.
CommandResult usage(const QString& line) {
    return {2, QString(),
            QStringLiteral("tarnwick: ") + line + QStringLiteral(" (see tarnwick --help)")};
}

// Exit 2 like usage but with no --help hint, for arguments that are well formed but whose input is
// rejected.
CommandResult refused(const QString& line) {
    return {2, QString(), QStringLiteral("tarnwick: ") + line};
}

// The chains the user sees: the list without its empty slot chain.
qsizetype listedChainCount(const FTChainList& list) {
    const auto& chains = list.timerChains();
    // Only the last chain is checked, so an empty chain anywhere else is still counted. Example:
    // three chains, the last with no timers, gives 2; an empty list gives 0.
    const bool endsWithSlot = !chains.isEmpty() && chains.last()->timerUUIDs.isEmpty();
    return chains.size() - (endsWithSlot ? 1 : 0);
}

QStringList linesOfChain(int position, const FTChain& chain, FTUserDefaults& global) {
    // Example: a chain at position 1 with repeats 3 and two timers gives "Chain 1\trepeats 3\t2
    // timers", then lines starting "1.1\t" and "1.2\t"; repeats -1 prints "forever".
    const QString repeats =
        chain.repeats() < 0 ? QStringLiteral("forever") : QString::number(chain.repeats());
    QStringList lines{QStringLiteral("Chain %1\trepeats %2\t%3 timers")
                          .arg(position)
                          .arg(repeats)
                          .arg(chain.timerUUIDs.size())};
    // Each timer's settings are looked up by UUID in global and formatted with global's clock.
    for (qsizetype i = 0; i < chain.timerUUIDs.size(); ++i)
        lines << QStringLiteral("%1.%2\t").arg(position).arg(i + 1) +
                     advancedTimerLine(*global.timerUserDefaultsForUUID(chain.timerUUIDs.at(i)),
                                       *global.clock());
    return lines;
}

}  // namespace

QStringList chainListingLines(const FTUserDefaultsStorage& storage,
                              std::shared_ptr<const Clock> clock) {
    // The overlay wraps the store, so loading the list here leaves the store itself untouched.
    auto global = FTUserDefaults::initWithStorage(std::make_shared<ScratchOverlayStorage>(storage),
                                                  std::move(clock));
    FTChainList list(global);
    list.reloadAllChains();
    QStringList lines;
    // Numbers run from 1 and stop before the trailing empty chain, the same range exportChain
    // accepts.
    for (qsizetype i = 0; i < listedChainCount(list); ++i)
        lines << linesOfChain(int(i + 1), *list.timerChains().at(i), *global);
    return lines;
}

CommandResult importChain(std::shared_ptr<FTUserDefaultsStorage> storage,
                          std::shared_ptr<const Clock> clock, const QStringList& arguments) {
    // Anything but exactly one argument is a usage error, and the file is never opened.
    if (arguments.size() != 1) return usage(QStringLiteral("--import-chain takes one file"));
    const QString& path = arguments.first();
    QString reason;
    // When readChainDocumentFile returns nothing, the reason it filled in becomes the refusal
    // text.
    const auto bytes = readChainDocumentFile(path, &reason);
    if (!bytes) return refused(QStringLiteral("cannot import %1").arg(reason));

    // Unlike listing and export, this works on the real store, so decoding and inserting the chain
    // write there directly.
    auto global = FTUserDefaults::initWithStorage(storage, std::move(clock));
    FTChainDecodeError error;
    auto chain = FTChain::chainWithJsonData(*bytes, *global, &error);
    if (!chain)
        return refused(QStringLiteral("%1 is not a chain document: %2").arg(path, error.reason));

    FTChainList list(global);
    list.reloadAllChains();
    StorageWriteResult saved;
    // The returned position is a zero-based index, hence position + 1 for the displayed number;
    // saved records whether the list's own write succeeded.
    const int position = list.didFinishImportingChain(chain, &saved);
    // Every write went straight to the store; a profile that holds keys must be there.
    bool profilesStored = true;
    // A timer whose settings dictionary is empty needs no stored profile. Any other timer must be
    // readable back from the store under its profile key, or the import counts as failed.
    for (const QString& uuid : chain->timerUUIDs)
        profilesStored =
            profilesStored &&
            (global->timerUserDefaultsForUUID(uuid)->dictionaryRepresentation().isEmpty() ||
             storage->objectForKey(FTPerTimerDefaultsStorage::profileKeyForUUID(uuid)).isValid());
    // On either failure, every imported timer's profile key is cleared with an empty QVariant and
    // the exit code is 1. If saved is true, the failing check was a profile, so a fixed reason is
    // given; otherwise the store's error text is used.
    if (!saved || !profilesStored) {
        for (const QString& uuid : chain->timerUUIDs)
            storage->setObject(QVariant(), FTPerTimerDefaultsStorage::profileKeyForUUID(uuid));
        const QString why =
            saved ? QStringLiteral("a timer's settings were not stored") : saved.error;
        return {1, QString(),
                QStringLiteral("tarnwick: the chain could not be stored in the settings: ") + why};
    }
    return {0, linesOfChain(position + 1, *chain, *global).join(u'\n'), QString()};
}

CommandResult exportChain(const FTUserDefaultsStorage& storage, std::shared_ptr<const Clock> clock,
                          const QStringList& arguments) {
    if (arguments.size() != 2)
        return usage(QStringLiteral("--export-chain takes a chain number and a file"));
    // The number is checked only after the list is loaded, because the valid range 1 to count
    // depends on it. Text that is not a number, zero and numbers past the count all get the same
    // message, or the "no chains" message when count is 0.
    bool isNumber = false;
    const int number = arguments.at(0).toInt(&isNumber);
    auto global = FTUserDefaults::initWithStorage(std::make_shared<ScratchOverlayStorage>(storage),
                                                  std::move(clock));
    FTChainList list(global);
    list.reloadAllChains();
    const qsizetype count = listedChainCount(list);
    if (!isNumber || number < 1 || number > count)
        return usage(count == 0 ? QStringLiteral("there are no chains to export")
                                : QStringLiteral("\"%1\" is not a chain number: give 1 to %2")
                                      .arg(arguments.at(0))
                                      .arg(count));
    // number - 1 turns the 1-based screen number into a list index; the trailing empty chain is
    // never reached, because count leaves it out.
    const auto& chain = list.timerChains().at(number - 1);
    // The document is built from the chain together with global's settings; an empty result means
    // the chain cannot be encoded.
    const auto document = chain->jsonDataToShareWithGlobalUserDefaults(*global);
    if (!document)
        return {1, QString(),
                QStringLiteral("tarnwick: chain %1 cannot be written as a document").arg(number)};
    // writeChainDocumentFile returns a failure message on error and nothing on success.
    if (auto failure = writeChainDocumentFile(arguments.at(1), *document))
        return {1, QString(), QStringLiteral("tarnwick: cannot write ") + *failure};
    return {0,
            QStringLiteral("Chain %1 (%2 timers) written to %3")
                .arg(number)
                .arg(chain->timerUUIDs.size())
                .arg(arguments.at(1)),
            QString()};
}

}  // namespace tarnwick
