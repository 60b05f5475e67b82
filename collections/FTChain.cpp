/*
 * Turns timer chains into compact JSON documents and back, and keeps the list of chains in the
 * global store. Export reads each timer's profile as a map, drops its expected ending time, and
 * refuses any value that has no JSON form. Import runs the bytes through decodeDocument, which
 * checks size, top-level shape, nulls, nesting, "repeats", "timers" and the kind of every known
 * settings key before anything is created; then each timer gets a newly minted UUID and profile.
 * The file helpers bound reads by kMaxChainDocumentBytes and write through QSaveFile. FTChainList
 * mirrors "TimerChains" and "ChainRepeatCounts" as two lists matched by index, and adds an empty
 * chain whenever the list is empty or its last chain has timers while under kMaxChainsFromScreen.
 */
#include "collections/FTChain.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QUuid>
#include <cmath>
#include <limits>
#include <variant>

#include "core/Log.h"
#include "settings/FTUserDefaults.h"
#include "settings/SettingsKey.h"

namespace tarnwick {

namespace {

const QString kRepeatsMember = QStringLiteral("repeats");
const QString kTimersMember = QStringLiteral("timers");
// The profile key that holds a running timer's end; export removes it, so a document carries no
// running state.
const QString kExpectedEndingTimeKey = QStringLiteral("expectedEndingTime");
// Log lines quote at most this many characters of a document.
constexpr qsizetype kQuotedCharacters = 200;

QString mintTimerUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A 250-character text is logged as its first 200 characters followed by an ellipsis.
QString quoted(const QString& text) {
    return text.size() <= kQuotedCharacters ? text
                                            : text.left(kQuotedCharacters) + QStringLiteral("…");
}

QString compactText(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A scalar: wrapped in an array to reuse the writer, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the brackets the writer added: "[5]" becomes "5", and ["a"] becomes "a" with its
    // quotes kept.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// A whole number that a signed 64-bit integer holds exactly.
bool isWholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return false;
    const double number = value.toDouble();
    // The bounds are -2^63 inclusive, which int64 holds, and 2^63 exclusive, which it does not. So
    // 3.0 passes, while 3.5, 1e19 and NaN fail.
    return std::isfinite(number) && number == std::trunc(number) &&
           number >= -9.2233720368547758e18 && number < 9.2233720368547758e18;
}

QString jsonKindName(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a string");
        case QJsonValue::Array:
            return QStringLiteral("an array");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        case QJsonValue::Undefined:
            break;
    }
    // Undefined, the value of a missing member, is reported as "nothing".
    return QStringLiteral("nothing");
}

// The reason a value cannot stand for a stored value of `kind`, or none. Numbers of the store
// read booleans and numbers alike, as the settings object's number conversions do.
std::optional<QString> kindMismatch(const QJsonValue& value, SettingsKeyKind kind) {
    switch (kind) {
        case SettingsKeyKind::Bool:
            // Booleans and numbers stand for each other in both directions: true passes for an Int
            // key, 1 for a Bool key, and 2.5 fails only as "a whole number".
            if (value.isBool() || value.isDouble()) return std::nullopt;
            return QStringLiteral("a boolean");
        case SettingsKeyKind::Int:
            if (value.isBool() || isWholeNumber(value)) return std::nullopt;
            return QStringLiteral("a whole number");
        case SettingsKeyKind::UInt:
            // -1 fails here, though it would pass as Int.
            if (value.isBool() || (isWholeNumber(value) && value.toDouble() >= 0))
                return std::nullopt;
            return QStringLiteral("a whole number from 0");
        case SettingsKeyKind::String:
            if (value.isString()) return std::nullopt;
            return QStringLiteral("a string");
        case SettingsKeyKind::Array:
            if (value.isArray()) return std::nullopt;
            return QStringLiteral("an array");
        case SettingsKeyKind::Dict:
            if (value.isObject()) return std::nullopt;
            return QStringLiteral("an object");
        case SettingsKeyKind::Date:
            // JSON has no dates; the only date of a profile is never part of a document.
            return QStringLiteral("absent (a document carries no dates)");
    }
    // Reached only for a kind value outside the enumerators.
    return QStringLiteral("absent");
}

// What the elements of a known array, or the values of a known object, must be.
std::optional<SettingsKeyKind> requiredMemberKind(const QString& key) {
    // Built once. Keys not listed here have their elements or values left unchecked.
    static const QHash<QString, SettingsKeyKind> kinds = {
        {QStringLiteral("ReminderFrequencyConfig"), SettingsKeyKind::Int},
        {QStringLiteral("MinuteButtonNumbers"), SettingsKeyKind::Int},
        {QStringLiteral("SecondButtonNumbers"), SettingsKeyKind::Int},
        {QStringLiteral("quickTimerOverridingButtons"), SettingsKeyKind::Int},
        {QStringLiteral("CustomTimerEndedReminders"), SettingsKeyKind::String},
        {QStringLiteral("ReminderVoiceOverrides"), SettingsKeyKind::String},
    };
    auto it = kinds.constFind(key);
    if (it == kinds.constEnd()) return std::nullopt;
    return *it;
}

// Nulls (a stored value is never null) and nesting beyond the limit; `depth` is the level of
// `value` when it is an array or an object.
std::optional<QString> structureProblem(const QJsonValue& value, int depth) {
    // This runs over the whole document before any key is looked up, so a null under an unknown
    // key, or inside an array, is refused as well.
    if (value.isNull()) return QStringLiteral("null is not a settings value");
    if (!value.isArray() && !value.isObject()) return std::nullopt;
    // The top object is level 1. In {"timers":[{"k":[…]}]}, the timers array is level 2, a profile
    // 3 and its array 4; any array or object above kMaxChainDocumentDepth is refused.
    if (depth > kMaxChainDocumentDepth)
        return QStringLiteral("values are nested deeper than %1 levels")
            .arg(kMaxChainDocumentDepth);
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            if (auto problem = structureProblem(element, depth + 1)) return problem;
    } else {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (auto problem = structureProblem(it.value(), depth + 1)) return problem;
    }
    return std::nullopt;
}

std::optional<QString> profileProblem(const QJsonObject& profile) {
    for (auto it = profile.begin(); it != profile.end(); ++it) {
        const SettingsKey* known = settingsKeyNamed(it.key());
        if (!known) continue;  // a key of a newer version: kept as it is
        if (auto wanted = kindMismatch(it.value(), known->kind))
            return QStringLiteral("\"%1\" must be %2, not %3")
                .arg(it.key(), *wanted, jsonKindName(it.value()));
        const auto memberKind = requiredMemberKind(it.key());
        if (!memberKind) continue;
        // For an object, toArray() is empty, so only the values appended next are checked; for an
        // array, its elements are.
        QJsonArray members = it.value().toArray();
        if (it.value().isObject())
            for (const QJsonValue& member : it.value().toObject()) members.append(member);
        for (const QJsonValue& member : members)
            if (auto wanted = kindMismatch(member, *memberKind))
                return QStringLiteral("the values of \"%1\" must each be %2, not %3")
                    .arg(it.key(), *wanted, jsonKindName(member));
    }
    return std::nullopt;
}

struct DecodeFailure {
    QString reason;
    QString logLine;
};

struct DecodedDocument {
    int32_t repeats = 0;
    QJsonArray timers;
};

// The reason goes to the caller; the log line quotes the offending value in compact form.
DecodeFailure unexpected(const QString& reason, const QJsonValue& value) {
    return {reason, QStringLiteral("Unexpected data: ") + quoted(compactText(value))};
}

std::variant<DecodedDocument, DecodeFailure> decodeDocument(const QByteArray& json) {
    // Checked before parsing, so an oversized input is never parsed.
    if (json.size() > kMaxChainDocumentBytes)
        return DecodeFailure{
            QStringLiteral("the document is larger than %1 bytes").arg(kMaxChainDocumentBytes),
            QStringLiteral("Failed to decode JSON: %1 bytes").arg(json.size())};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser takes only arrays and objects at the top; a lone number or string is
        // JSON all the same, just not a chain document.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + json + "]");
        if (wrapped.isArray() && wrapped.array().size() == 1)
            return unexpected(QStringLiteral("the top level is not an object"),
                              wrapped.array().first());
        return DecodeFailure{
            QStringLiteral("not JSON: %1 at byte %2")
                .arg(parseError.errorString())
                .arg(parseError.offset),
            QStringLiteral("Failed to decode JSON: ") + quoted(QString::fromUtf8(json))};
    }
    // The parse can succeed with an array at the top, e.g. "[1]"; it is quoted as that array.
    if (!document.isObject()) {
        const QJsonValue top =
            document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        return unexpected(QStringLiteral("the top level is not an object"), top);
    }
    const QJsonObject top = document.object();
    if (auto problem = structureProblem(top, 1)) return unexpected(*problem, top);

    DecodedDocument decoded;
    const QJsonValue repeats = top.value(kRepeatsMember);
    // A missing "repeats" leaves 0.
    if (!repeats.isUndefined()) {
        if (!repeats.isDouble())
            return unexpected(QStringLiteral("\"repeats\" is not a number"), repeats);
        const double number = repeats.toDouble();
        // 3.5 and 3e9 are both refused; -5 is kept as it is.
        if (number != std::trunc(number) || number < std::numeric_limits<int32_t>::min() ||
            number > std::numeric_limits<int32_t>::max())
            return unexpected(QStringLiteral("\"repeats\" is not a whole number of 32 bits"),
                              repeats);
        decoded.repeats = int32_t(number);
    }
    const QJsonValue timers = top.value(kTimersMember);
    // A missing "timers" gives a chain with no timers.
    if (!timers.isUndefined()) {
        if (!timers.isArray())
            return unexpected(QStringLiteral("\"timers\" is not an array"), timers);
        decoded.timers = timers.toArray();
    }
    // Stops at the first bad timer; messages number timers from 1.
    for (qsizetype i = 0; i < decoded.timers.size(); ++i) {
        const QJsonValue element = decoded.timers.at(i);
        if (!element.isObject())
            return unexpected(QStringLiteral("timer %1 is not an object").arg(i + 1), element);
        if (auto problem = profileProblem(element.toObject()))
            return unexpected(QStringLiteral("timer %1: %2").arg(i + 1).arg(*problem), element);
    }
    return decoded;
}

}  // namespace

std::optional<QByteArray> FTChain::jsonDataToShareWithGlobalUserDefaults(
    FTUserDefaults& globalUserDefaults) const {
    QJsonArray timers;
    for (const QString& uuid : timerUUIDs) {
        QVariantMap profile =
            globalUserDefaults.timerUserDefaultsForUUID(uuid)->dictionaryRepresentation();
        profile.remove(kExpectedEndingTimeKey);
        // A value JSON cannot carry (data, a date under a key of a newer version) would be
        // written as something else or dropped: refuse the document instead.
        const QJsonObject object = QJsonObject::fromVariantMap(profile);
        // Every value is compared with what fromVariantMap wrote. Bytes and date-times are refused
        // by their variant type as well, because they come out as another JSON kind rather than as
        // null.
        for (auto it = profile.constBegin(); it != profile.constEnd(); ++it) {
            const QJsonValue written = object.value(it.key());
            if (written.isNull() || written.isUndefined() ||
                it.value().typeId() == QMetaType::QByteArray ||
                it.value().typeId() == QMetaType::QDateTime) {
                logLine(QStringLiteral(
                            "Error encoding dictionary: the value of \"%1\" has no JSON form")
                            .arg(it.key()));
                return std::nullopt;
            }
        }
        timers.append(object);
    }
    const QJsonObject document{{kTimersMember, timers}, {kRepeatsMember, repeats_}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

// Decodes without logging and without creating any profile, for a caller that only needs the
// reason.
std::optional<QString> FTChain::validationErrorForJsonData(const QByteArray& json) {
    auto decoded = decodeDocument(json);
    if (auto* failure = std::get_if<DecodeFailure>(&decoded)) return failure->reason;
    return std::nullopt;
}

std::shared_ptr<FTChain> FTChain::chainWithJsonData(const QByteArray& json,
                                                    FTUserDefaults& globalUserDefaults,
                                                    FTChainDecodeError* error) {
    // Decoding finishes before the first UUID is minted, so a refused document creates no profile.
    auto decoded = decodeDocument(json);
    if (auto* failure = std::get_if<DecodeFailure>(&decoded)) {
        logLine(failure->logLine);
        if (error) error->reason = failure->reason;
        return nullptr;
    }
    const auto& document = std::get<DecodedDocument>(decoded);
    auto chain = std::make_shared<FTChain>();
    chain->setRepeats(document.repeats);
    for (const QJsonValue& element : document.timers) {
        // The document carries no UUIDs, so each imported timer gets a new one, and the object's
        // members are handed to the store as a variant map under it.
        const QString uuid = mintTimerUUID();
        globalUserDefaults.timerUserDefaultsForUUID(
            uuid, std::optional<QVariantMap>(element.toObject().toVariantMap()));
        chain->timerUUIDs.append(uuid);
    }
    return chain;
}

QString chainExportFileName(const QDateTime& date) {
    // Hours run 1 to 12: hour 0 gives 12, 12 gives 12 and 13 gives 01, so 13:05:09 ends in
    // "-01-05-09.json".
    return QStringLiteral("Timer-Chain-") + date.toString(QStringLiteral("yyyy-MM-dd-")) +
           QStringLiteral("%1").arg((date.time().hour() + 11) % 12 + 1, 2, 10, QLatin1Char('0')) +
           date.toString(QStringLiteral("-mm-ss")) + QStringLiteral(".json");
}

std::optional<QByteArray> readChainDocumentFile(const QString& path, QString* error) {
    // Each failure is logged with its reason and handed to the caller when `error` is given.
    auto fail = [&](const QString& reason) -> std::optional<QByteArray> {
        logLine(QStringLiteral("Error reading file: ") + reason);
        if (error) *error = reason;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("%1: no such file").arg(path));
    if (!info.isFile()) return fail(QStringLiteral("%1: not a file").arg(path));
    // The size is checked before opening, so an oversized file is refused without being read.
    if (info.size() > kMaxChainDocumentBytes)
        return fail(QStringLiteral("%1: larger than %2 bytes (%3), not a chain document")
                        .arg(path)
                        .arg(kMaxChainDocumentBytes)
                        .arg(info.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // One byte over the limit is enough to know: the file may have grown since it was looked at.
    QByteArray bytes = file.read(kMaxChainDocumentBytes + 1);
    // A read error is reported, not a short document.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // Reading limit + 1 bytes means the file grew past the limit after the size check.
    if (bytes.size() > kMaxChainDocumentBytes)
        return fail(QStringLiteral("%1: larger than %2 bytes, not a chain document")
                        .arg(path)
                        .arg(kMaxChainDocumentBytes));
    return bytes;
}

std::optional<QString> writeChainDocumentFile(const QString& path, const QByteArray& document) {
    // QSaveFile writes to a temporary file, and commit() replaces the target only after the whole
    // write.
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly))
        reason = file.errorString();
    else if (file.write(document) != document.size())
        reason = file.errorString();
    else if (!file.commit())
        reason = file.errorString();
    if (reason.isEmpty()) return std::nullopt;
    // Discards the temporary file, so the target keeps its previous contents.
    file.cancelWriting();
    reason = QStringLiteral("%1: %2").arg(path, reason);
    logLine(QStringLiteral("Error writing file: ") + reason);
    return reason;
}

// ---- The list of chains ------------------------------------------------------------------

FTChainList::FTChainList(std::shared_ptr<FTUserDefaults> globalUserDefaults)
    : globalUserDefaults_(std::move(globalUserDefaults)) {}

// [A] with A holding timers needs a slot while under the limit; [A, empty] does not, and neither
// does a list already at kMaxChainsFromScreen.
bool FTChainList::needsEmptySlot(const QList<std::shared_ptr<FTChain>>& chains) {
    if (chains.isEmpty()) return true;
    return !chains.last()->timerUUIDs.isEmpty() && chains.size() < kMaxChainsFromScreen;
}

void FTChainList::reloadAllChains() {
    timerChains_.clear();
    // The two stored lists match by index; a chain without a repeat count keeps the repeats a new
    // FTChain has.
    const QVariantList stored = globalUserDefaults_->timerChains();
    const QVariantList repeatCounts = globalUserDefaults_->chainRepeatCounts();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        auto chain = std::make_shared<FTChain>();
        // Non-string and empty entries are dropped, as for the advanced timers' list.
        for (const QVariant& uuid : stored.at(i).toList())
            if (uuid.typeId() == QMetaType::QString && !uuid.toString().isEmpty())
                chain->timerUUIDs.append(uuid.toString());
        // The stored count is read as 64 bits and narrowed to int32_t.
        if (i < repeatCounts.size()) chain->setRepeats(int32_t(repeatCounts.at(i).toLongLong()));
        timerChains_.append(chain);
    }
    if (needsEmptySlot(timerChains_)) timerChains_.append(std::make_shared<FTChain>());
}

StorageWriteResult FTChainList::saveChains() {
    // The slot is added before writing, so it is stored with the rest.
    if (needsEmptySlot(timerChains_)) timerChains_.append(std::make_shared<FTChain>());
    QVariantList chains, repeatCounts;
    for (const auto& chain : timerChains_) {
        chains.append(QVariant(QVariantList(chain->timerUUIDs.begin(), chain->timerUUIDs.end())));
        repeatCounts.append(QVariant(qlonglong(chain->repeats())));
    }
    // Read before the first write, so it can be put back if the second write fails.
    const QVariant previousChains =
        globalUserDefaults_->objectForKey(QStringLiteral("TimerChains"), QVariant());
    StorageWriteResult written =
        globalUserDefaults_->setObject(chains, QStringLiteral("TimerChains"));
    if (!written) return written;
    written = globalUserDefaults_->setObject(repeatCounts, QStringLiteral("ChainRepeatCounts"));
    // The two keys are read as one: put the first back rather than leave them apart.
    if (!written) globalUserDefaults_->setObject(previousChains, QStringLiteral("TimerChains"));
    return written;
}

int FTChainList::didFinishImportingChain(const std::shared_ptr<FTChain>& chain,
                                         StorageWriteResult* saved) {
    // The chain goes before the last entry, which is the empty slot when there is one: [A, empty]
    // becomes [A, new, empty] and 1 is returned. An empty list takes it at 0.
    int position = int(timerChains_.size());
    if (timerChains_.isEmpty())
        timerChains_.append(chain);
    else
        timerChains_.insert(--position, chain);
    // saveChains may add a new empty slot after the inserted chain; `saved` receives the store's
    // result, and the position is returned either way.
    const StorageWriteResult result = saveChains();
    if (saved) *saved = result;
    return position;
}

}  // namespace tarnwick
