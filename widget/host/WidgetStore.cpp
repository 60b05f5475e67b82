/*
 * Reads and writes the host's widget list as one JSON file. Parsing goes from the whole document
 * (widgetsFromJson) to each entry (widgetFromJson), and any refusal carries a reason up with no
 * partial result. load turns a missing file into an empty list, and a damaged file into a reported
 * problem plus a renamed copy. save serialises the list and replaces the file through QSaveFile.
 */
#include "widget/host/WidgetStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace quendle {

namespace {

// index is zero-based, but messages count from one: the third entry is refused as "widget 3: …".
Parsed<PlacedWidget> widgetFromJson(const QJsonValue& value, int index) {
    auto refuse = [index](const QString& reason) {
        return Parsed<PlacedWidget>{std::nullopt,
                                    QStringLiteral("widget %1: %2").arg(index + 1).arg(reason)};
    };
    if (!value.isObject()) return refuse(QStringLiteral("not an object"));
    const QJsonObject object = value.toObject();
    const auto kind = kindNamed(object.value(QStringLiteral("kind")).toString());
    if (!kind)
        return refuse(QStringLiteral("unknown kind \"%1\"")
                          .arg(object.value(QStringLiteral("kind")).toString()));
    PlacedWidget widget;
    widget.id = object.value(QStringLiteral("id")).toString();
    if (widget.id.isEmpty()) return refuse(QStringLiteral("no id"));
    const QString familyText = object.value(QStringLiteral("family")).toString();
    // A missing or empty "family" takes the kind's default; only a non-empty unknown name is
    // refused.
    const auto family = familyText.isEmpty() ? defaultFamily(*kind) : familyNamed(familyText);
    if (!family) return refuse(QStringLiteral("unknown family \"%1\"").arg(familyText));
    widget.family = *family;
    const QJsonValue x = object.value(QStringLiteral("x"));
    const QJsonValue y = object.value(QStringLiteral("y"));
    // The position is kept only when both x and y are JSON numbers; otherwise it stays unset and
    // the host places the widget.
    if (x.isDouble() && y.isDouble()) widget.position = QPoint(x.toInt(), y.toInt());
    Parsed<WidgetConfiguration> configuration =
        configurationFromJson(*kind, object.value(QStringLiteral("configuration")).toObject());
    if (!configuration) return refuse(configuration.error);
    widget.configuration = *configuration.value;
    return {widget, {}};
}

}  // namespace

// All or nothing: one refused entry refuses the whole file, so load never returns a partial list.
Parsed<std::vector<PlacedWidget>> widgetsFromJson(const QByteArray& text) {
    auto refuse = [](const QString& problem) {
        return Parsed<std::vector<PlacedWidget>>{std::nullopt, problem};
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    // The byte offset from QJsonParseError goes into the message so a damaged file can be located
    // by hand.
    if (parseError.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not JSON (%1 at byte %2)")
                          .arg(parseError.errorString())
                          .arg(parseError.offset));
    if (!document.isObject() || !document.object().value(QStringLiteral("widgets")).isArray())
        return refuse(QStringLiteral("no \"widgets\" list"));
    std::vector<PlacedWidget> widgets;
    const QJsonArray list = document.object().value(QStringLiteral("widgets")).toArray();
    // Entries are checked in order, so the reported problem is always the first bad entry.
    for (int i = 0; i < list.size(); ++i) {
        Parsed<PlacedWidget> widget = widgetFromJson(list.at(i), i);
        if (!widget) return refuse(widget.error);
        widgets.push_back(*widget.value);
    }
    return {std::move(widgets), {}};
}

WidgetStore::WidgetStore(QString filePath) : filePath_(std::move(filePath)) {}

QString WidgetStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quendle/widgets.json");
}

StoredWidgets WidgetStore::load() const {
    StoredWidgets stored;
    QFile file(filePath_);
    // A missing file is not a problem: fileExisted stays false and the widget list stays empty.
    if (!file.exists()) return stored;
    stored.fileExisted = true;
    // An unreadable file is reported but not moved aside, because its contents were never judged.
    if (!file.open(QIODevice::ReadOnly)) {
        stored.problem = QStringLiteral("cannot read %1: %2").arg(filePath_, file.errorString());
        return stored;
    }
    Parsed<std::vector<PlacedWidget>> widgets = widgetsFromJson(file.readAll());
    file.close();
    if (widgets) {
        stored.widgets = *std::move(widgets.value);
        return stored;
    }
    const QString problem = widgets.error;

    stored.problem = QStringLiteral("%1 is damaged: %2").arg(filePath_, problem);
    // The aside name is the file path plus ".damaged-" and a UTC stamp to the second, so older
    // damaged copies are not replaced.
    QString aside = filePath_ + QStringLiteral(".damaged-") +
                    QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A second damaged file within the same second keeps the first.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = aside.section(QLatin1Char('~'), 0, 0) + QStringLiteral("~%1").arg(n);
    // If the rename fails, the damaged file stays in place and the problem text says so.
    if (QFile::rename(filePath_, aside))
        stored.movedAsideTo = aside;
    else
        stored.problem += QStringLiteral(" (and it could not be moved aside)");
    return stored;
}

QString WidgetStore::save(const std::vector<PlacedWidget>& widgets) const {
    QJsonArray list;
    for (const PlacedWidget& widget : widgets) {
        QJsonObject object{
            {QStringLiteral("id"), widget.id},
            {QStringLiteral("kind"), kindName(kindOf(widget.configuration))},
            {QStringLiteral("family"), familyName(widget.family)},
            {QStringLiteral("configuration"), configurationToJson(widget.configuration)},
        };
        // With no position, x and y are left out, so on reload the host places the widget again.
        if (widget.position) {
            object.insert(QStringLiteral("x"), widget.position->x());
            object.insert(QStringLiteral("y"), widget.position->y());
        }
        list.append(object);
    }
    // The configuration directory may not exist yet on first save.
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(filePath_, file.errorString());
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("widgets"), list}}).toJson());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous file intact.
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(filePath_, file.errorString());
    return {};
}

}  // namespace quendle
