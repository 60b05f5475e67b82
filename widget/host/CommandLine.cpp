/*
 * Turns terminal arguments into a command. commandMode only picks the mode; runCommand parses
 * every argument with parseOptions, then readRequest resolves the kind, the optional family after
 * a colon, the JSON configuration and the strings. With that request, --links prints each resolved
 * button's title and link separated by a tab, and --render draws a WidgetView into a PNG at the
 * given scale. A problem with the arguments or the configuration becomes one line on err and
 * status 2, before anything is printed or written.
 */
#include "widget/host/CommandLine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "widget/ShortcutViews.h"

namespace quendle {

namespace {

// Printed on stdout for --help, and also when the arguments hold options but neither --links nor
// --render.
const char kUsage[] =
    "Usage: quendle                      the widgets on the desktop (tray menu to add them)\n"
    "       quendle --links KIND [--config FILE] [--lang CODE]\n"
    "       quendle --render KIND[:FAMILY] [--config FILE] [--scale N] [--dark] [--lang CODE] "
    "--out FILE.png\n"
    "KIND: HybridShortcutWidget or SingleShortcutWidget. FAMILY: small, medium, circular, large "
    "...\n"
    "FILE: the widget's configuration as JSON, e.g. {\"duration\": 90, \"timeUnit\": 2, \"color\": "
    "4}\n"
    "      or {\"button7Type\": 2, \"button7TargetTime\": {\"hour\": 9, \"minute\": 5}}.\n";

// Starts in Help, so arguments naming neither command end in the usage text. A scale of 1 renders
// one physical pixel per device-independent pixel.
struct Options {
    CommandMode mode = CommandMode::Help;
    QString kindSpec;
    QString configPath;
    QString outPath;
    QString language;
    qreal scale = 1;
    Appearance appearance = Appearance::Light;
};

// What readRequest resolves from Options; it is built only when every part was read without a
// problem.
struct Request {
    WidgetConfiguration configuration;
    WidgetFamily family;
    ShortcutStrings strings;
};

// Parses the arguments; an empty string on success, else the reason.
QString parseOptions(const QStringList& arguments, Options& options) {
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Takes the next argument as the option's value and moves i past it, so "--out --dark"
        // writes to a file named "--dark". At the end of the list it reports the missing value
        // instead.
        auto value = [&](QString& into) {
            if (i + 1 >= arguments.size()) return QStringLiteral("%1 needs a value").arg(argument);
            into = arguments.at(++i);
            return QString();
        };
        QString problem;
        // Both commands take the kind spec; when both are given, the later one sets both the mode
        // and the spec.
        if (argument == QLatin1String("--links") || argument == QLatin1String("--render")) {
            options.mode =
                argument == QLatin1String("--links") ? CommandMode::Links : CommandMode::Render;
            problem = value(options.kindSpec);
        } else if (argument == QLatin1String("--config")) {
            problem = value(options.configPath);
        } else if (argument == QLatin1String("--out")) {
            problem = value(options.outPath);
        } else if (argument == QLatin1String("--lang")) {
            problem = value(options.language);
        } else if (argument == QLatin1String("--dark")) {
            options.appearance = Appearance::Dark;
        } else if (argument == QLatin1String("--scale")) {
            // The value is read first, so a missing value keeps the "needs a value" problem rather
            // than the range one. Example: "--scale 0.1" parses but is below 0.25 and is refused,
            // while "--scale 2" renders at twice the pixels.
            QString text;
            problem = value(text);
            bool ok = false;
            options.scale = text.toDouble(&ok);
            if (problem.isEmpty() && (!ok || options.scale < 0.25 || options.scale > 16))
                problem = QStringLiteral("--scale must be a number from 0.25 to 16, not \"%1\"")
                              .arg(text);
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // Help ends parsing at once, so later arguments, even unknown ones, are not checked.
            options.mode = CommandMode::Help;
            return {};
        } else {
            problem = QStringLiteral("unknown argument \"%1\"").arg(argument);
        }
        if (!problem.isEmpty()) return problem;
    }
    // Checked after the loop because --out may come before or after --render.
    if (options.mode == CommandMode::Render && options.outPath.isEmpty())
        return QStringLiteral("--render needs --out FILE.png");
    // Only --render takes "KIND:FAMILY"; the links printed do not depend on the family.
    if (options.mode == CommandMode::Links && options.kindSpec.contains(QLatin1Char(':')))
        return QStringLiteral("--links takes a kind without a family");
    return {};
}

// On success it returns an empty string and fills request; otherwise it returns the reason and
// leaves request empty. Example: "SingleShortcutWidget:circular" gives the single kind in the
// circular family, while a spec without a colon uses the kind's default family.
QString readRequest(const Options& options, std::optional<Request>& request) {
    const QString kindText = options.kindSpec.section(QLatin1Char(':'), 0, 0);
    const auto kind = kindNamed(kindText);
    if (!kind) {
        return QStringLiteral(
                   "unknown widget kind \"%1\" (HybridShortcutWidget or SingleShortcutWidget)")
            .arg(kindText);
    }
    WidgetFamily family = defaultFamily(*kind);
    if (options.kindSpec.contains(QLatin1Char(':'))) {
        // Everything after the first colon is the family name, so "Kind:small:x" asks for a family
        // named "small:x" and is refused.
        const QString familyText = options.kindSpec.section(QLatin1Char(':'), 1);
        const auto named = familyNamed(familyText);
        if (!named) return QStringLiteral("unknown widget family \"%1\"").arg(familyText);
        family = *named;
    }
    // Without --config an empty object is handed to configurationFromJson.
    QJsonObject json;
    if (!options.configPath.isEmpty()) {
        QFile file(options.configPath);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1: %2").arg(options.configPath, file.errorString());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            return QStringLiteral("%1 is not JSON: %2 at byte %3")
                .arg(options.configPath, error.errorString())
                .arg(error.offset);
        if (!document.isObject())
            return QStringLiteral("%1 must hold one JSON object").arg(options.configPath);
        json = document.object();
    }
    // Problems found in the configuration come back in configuration.error and are prefixed with
    // the file path.
    Parsed<WidgetConfiguration> configuration = configurationFromJson(*kind, json);
    if (!configuration)
        return QStringLiteral("%1: %2").arg(options.configPath, configuration.error);
    // The strings follow --lang when it is given, else the system language.
    request = Request{*configuration.value, family,
                      options.language.isEmpty() ? ShortcutStrings::forSystemLanguage()
                                                 : ShortcutStrings::forLanguage(options.language)};
    return {};
}

}  // namespace

// Only looks for the command words and parses no values. No arguments at all means the desktop
// host, --help or -h anywhere means Help, and otherwise the last of --links and --render wins.
CommandMode commandMode(const QStringList& arguments) {
    if (arguments.isEmpty()) return CommandMode::Host;
    Options options;
    options.mode = CommandMode::Host;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandMode::Help;
        if (argument == QLatin1String("--links")) options.mode = CommandMode::Links;
        if (argument == QLatin1String("--render")) options.mode = CommandMode::Render;
    }
    // Arguments that are neither command are refused by runCommand with the usage.
    return options.mode == CommandMode::Host ? CommandMode::Help : options.mode;
}

// Help and Host both print the usage here, because the host itself is not started from this
// function.
int runCommand(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    Options options;
    const QString problem = parseOptions(arguments, options);
    if (!problem.isEmpty()) {
        err << "quendle: " << problem << " (quendle --help)\n";
        return 2;
    }
    if (options.mode == CommandMode::Help || options.mode == CommandMode::Host) {
        out << kUsage;
        return 0;
    }
    std::optional<Request> request;
    if (const QString reason = readRequest(options, request); !reason.isEmpty()) {
        err << "quendle: " << reason << '\n';
        return 2;
    }
    // A reference into request, which lives until the function returns, so the titles and the view
    // share one set of strings.
    const ShortcutStrings& strings = request->strings;
    if (options.mode == CommandMode::Links) {
        for (const WidgetButtonInfo& button : resolvedButtons(request->configuration))
            out << button.title(strings) << '\t' << button.url() << '\n';
        return 0;
    }
    const WidgetView view(request->configuration, request->family, options.appearance, strings);
    // render gives size() × scale physical pixels; for example, a medium widget at --scale 2
    // becomes 676 × 316.
    if (!view.render(options.scale).save(options.outPath, "PNG")) {
        err << "quendle: cannot write " << options.outPath << '\n';
        return 1;
    }
    return 0;
}

}  // namespace quendle
