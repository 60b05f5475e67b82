#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/api/FTUserDefaultsStorage.h"

namespace tarnwick {

class FTUserDefaults;

// A chain document larger than this is refused before it is parsed (bytes).
inline constexpr qint64 kMaxChainDocumentBytes = 1024 * 1024;
// Arrays and objects nested deeper than this (the document's own object is level 1) make a
// document invalid; a real profile nests four levels deep.
inline constexpr int kMaxChainDocumentDepth = 16;

// Why a chain document was refused, in one readable line ("timers" is not an array …).
struct FTChainDecodeError {
    QString reason;
};

// An ordered list of timers that run one after another and may repeat as a whole. The chain
// holds only the timers' UUIDs; each timer's settings live in its own profile of the global
// store. Compared by identity (a chain is shared).
//
// The chain document is compact UTF-8 JSON {"repeats": n, "timers": [profile, …]}: each
// profile as stored, minus "expectedEndingTime", in chain order; UUIDs are not written.
// Thread: the main thread.
class FTChain {
  public:
    // `repeats`: negative repeats forever (the program writes -1), 0 runs once, n > 0 runs the
    // whole chain n + 1 times.
    static constexpr int32_t kRepeatsForever = -1;

    FTChain() = default;

    // Running order; edited in place (insert, remove, move).
    QStringList timerUUIDs;

    int32_t repeats() const { return repeats_; }
    void setRepeats(int32_t repeats) { repeats_ = repeats; }
    // Passes completed since the user last started one of the chain's timers; never stored.
    int32_t repeatedCyclesSoFar() const { return repeatedCyclesSoFar_; }
    void setRepeatedCyclesSoFar(int32_t cycles) { repeatedCyclesSoFar_ = cycles; }

    // The chain document of this chain, profiles read through `globalUserDefaults`; none (and
    // the log line "Error encoding dictionary: …") when a profile holds a value JSON cannot
    // carry.
    std::optional<QByteArray> jsonDataToShareWithGlobalUserDefaults(
        FTUserDefaults& globalUserDefaults) const;

    // A new chain with new timers from a chain document: every timer gets a freshly minted
    // UUID and a profile seeded with its object, so a document can be imported any number of
    // times. The whole document is checked first; when it is not a chain document nothing is
    // created, the failure is logged ("Failed to decode JSON: …" for text that is not JSON,
    // "Unexpected data: …" otherwise) and the reason is returned. Keys no profile knows are
    // kept as they are; keys it knows must have their kind (a number for "TimerFaceValue" …),
    // and "expectedEndingTime" is refused.
    static std::shared_ptr<FTChain> chainWithJsonData(const QByteArray& json,
                                                      FTUserDefaults& globalUserDefaults,
                                                      FTChainDecodeError* error = nullptr);

    // The check chainWithJsonData() makes, creating nothing: the reason, or none when valid.
    static std::optional<QString> validationErrorForJsonData(const QByteArray& json);

  private:
    int32_t repeats_ = 0;
    int32_t repeatedCyclesSoFar_ = 0;
};

// The name of an export file made at the local time `date`:
// "Timer-Chain-yyyy-MM-dd-hh-mm-ss.json", the hour on the 12-hour clock (01–12, no marker).
QString chainExportFileName(const QDateTime& date);

// Reads a chain document from `path`. A file over kMaxChainDocumentBytes is refused before it
// is read. On failure the log gets "Error reading file: " and the reason, which is returned.
std::optional<QByteArray> readChainDocumentFile(const QString& path, QString* error = nullptr);

// Writes `document` to `path`, replacing any file there at once (a reader sees the old file
// or the new one, never a part). On failure the log gets "Error writing file: " and the
// reason, which is returned; any old file is left as it was.
std::optional<QString> writeChainDocumentFile(const QString& path, const QByteArray& document);

// The list of chains as the chains screen holds it, mirrored to "TimerChains" and
// "ChainRepeatCounts" of the global store. The list normally ends with an empty chain, the
// slot in which the user starts a new chain: the empty-slot rule adds one when the list is
// empty, or when its last chain has timers and fewer than kMaxChainsFromScreen chains exist.
// Thread: the main thread.
class FTChainList {
  public:
    // Chains the screen lets the user start; import is not limited.
    static constexpr int kMaxChainsFromScreen = 30;

    explicit FTChainList(std::shared_ptr<FTUserDefaults> globalUserDefaults);

    // Screen order, the empty slot chain (when there is one) last.
    const QList<std::shared_ptr<FTChain>>& timerChains() const { return timerChains_; }
    QList<std::shared_ptr<FTChain>>& timerChains() { return timerChains_; }

    // Reads the list from the store: one chain per element of "TimerChains" (elements that
    // are not strings inside a chain are left out), its repeats from the same position of
    // "ChainRepeatCounts" (0 when missing), then the empty-slot rule. Runtime state (passes
    // so far) starts again.
    void reloadAllChains();

    // Applies the empty-slot rule, then writes both keys in one pass over the list. When the
    // store refuses a write, neither key changes and the reason is returned.
    StorageWriteResult saveChains();

    // Places an imported chain before the empty slot chain (at the end when the list is
    // empty), then saves. Its position in the list.
    int didFinishImportingChain(const std::shared_ptr<FTChain>& chain,
                                StorageWriteResult* saved = nullptr);

    // Whether the list as it stands needs an empty slot chain at its end.
    static bool needsEmptySlot(const QList<std::shared_ptr<FTChain>>& chains);

  private:
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    QList<std::shared_ptr<FTChain>> timerChains_;
};

}  // namespace tarnwick
