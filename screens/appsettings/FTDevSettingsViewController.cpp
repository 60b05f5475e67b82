/*
 * Builds the developer settings screen, a grouped table with one section. Its rows read and write
 * developer settings of the global store: a voice-identifier switch, an interface-language choice,
 * a promos reset and a display of the system's preferred languages. The Reset action turns
 * developer mode off and leaves the screen. Choosing a language stores it, refreshes its row and
 * then ends the process, so the next launch uses the new language.
 */
#include "screens/appsettings/FTDevSettingsViewController.h"

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>

#include "core/Localization.h"
#include "core/StringTable.h"
#include "core/TemplateFormat.h"
#include "screens/NavigationStack.h"

namespace tarnwick {

namespace {

const QString kInterfaceLanguageRow = QStringLiteral("dev_interface_language");
const QString kPromosRow = QStringLiteral("dev_reset_promos");
// Seconds between choosing an interface language and the end of the process.
constexpr double kEndProcessDelay = 1.0;

}  // namespace

FTDevSettingsViewController::FTDevSettingsViewController(const FTCommonDeps& commonDeps,
                                                         std::function<void()> endProcess, QWidget* parent)
    : FTTableViewController(Style::Grouped, parent),
      commonDeps_(commonDeps),
      globalUserDefaults_(commonDeps.globalUserDefaults),
      endProcess_(std::move(endProcess)) {
    setObjectName(QStringLiteral("dev_settings"));
    setWindowTitle(QStringLiteral("Dev Settings"));
    resetAction_ = new QAction(QStringLiteral("Reset"), this);
    resetAction_->setObjectName(QStringLiteral("dev_reset"));
    connect(resetAction_, &QAction::triggered, this, &FTDevSettingsViewController::reset);
    // The rows are built once here; later changes only refresh their details through rows_.
    setSections(rows_.build(describeSections(), nullptr));
}

QList<FTTableRowSection> FTDevSettingsViewController::describeSections() {
    // Readers capture a copy of the shared store pointer; the action handlers capture this because
    // they also refresh rows_.
    const std::shared_ptr<FTUserDefaults> settings = globalUserDefaults_;
    FTTableRowSection section;
    section.rows = {
        switchTableRow(
            QStringLiteral("dev_show_voice_ids"), QStringLiteral("Show Voice Identifiers"),
            QStringLiteral("dev_show_voice_ids_switch"), [settings] { return settings->devModeShowVoiceIDs(); },
            [settings](bool on) { settings->setDevModeShowVoiceIDs(on); }),
        valueTableRow(
            kInterfaceLanguageRow, QStringLiteral("Interface Language"),
            [settings] { return settings->devModeInterfaceLanguage(); }, [this] { openInterfaceLanguageList(); }),
        actionTableRow(
            kPromosRow, QStringLiteral("Reset Promos"), FTCellTint::Blue,
            [this] {
                globalUserDefaults_->setPromosShown(0);
                // Refreshing right after the reset makes the row's detail show 0x0 at once.
                rows_.refreshDetails();
            },
            [settings] {
                // The detail shows the promosShown value in hexadecimal; for example, 10 reads as
                // "0xa".
                return formatTemplate(QStringLiteral("0x%llx"), {FormatArgument(qint64(settings->promosShown()))});
            }),
        actionTableRow(QStringLiteral("dev_preferred_languages"), QStringLiteral("Show NSLocale.preferredLanguages"),
                       FTCellTint::Blue, [this] { showPreferredLanguages(); }),
    };
    return {section};
}

void FTDevSettingsViewController::reset() {
    globalUserDefaults_->setDevModeEnabled(false);
    // Without a navigation stack, only the setting changes and the screen stays shown.
    if (NavigationStack* stack = NavigationStack::of(this)) stack->pop();
}

void FTDevSettingsViewController::openInterfaceLanguageList() {
    const auto& names = globalUserDefaults_->environment().languageDisplayNames;
    // The first choice, "No Override", carries no language code; each available code follows in
    // the same order in values and texts.
    QVariantList values{QString()};
    QStringList texts{QStringLiteral("No Override")};
    QStringList codes = StringTable::availableCodes();
    // The "Base" entry is dropped, and the remaining codes are sorted so the list order is stable.
    codes.removeAll(QStringLiteral("Base"));
    codes.sort();
    for (const QString& code : codes) {
        values.append(code);
        // Named by the system's locale.
        const QString name = names ? names->displayName(code, Localization::systemFirstLanguage()) : QString();
        // Falls back to the bare code when no display-name source is set or it has no name for the
        // code.
        texts.append(name.isEmpty() ? code : name);
    }
    auto* list = new FTMultipleChoiceController(FTMultipleChoiceController::Style::Grouped,
                                                QStringLiteral("Interface Language"), values, texts, {},
                                                globalUserDefaults_->devModeInterfaceLanguage(), false, this);
    list->setObjectName(QStringLiteral("dev_interface_language_list"));
    // With no stack to own it, the list is deleted instead of being left unshown.
    if (NavigationStack* stack = NavigationStack::of(this))
        stack->push(list);
    else
        delete list;
}

// The list and identifier are ignored because this screen opens only the interface-language list.
void FTDevSettingsViewController::mcc(FTMultipleChoiceController*, int64_t, const QVariant& value) {
    globalUserDefaults_->setDevModeInterfaceLanguage(value.toString());
    rows_.refreshDetail(kInterfaceLanguageRow);
    // The language of the texts is chosen once per process: the next launch takes the new one.
    std::function<void()> end = endProcess_ ? endProcess_ : [] { QCoreApplication::quit(); };
    // With a main loop, the end comes kEndProcessDelay (one second) later; without one, it happens
    // immediately.
    if (commonDeps_.mainLoop)
        commonDeps_.mainLoop->postAfter(kEndProcessDelay, std::move(end));
    else
        end();
}

void FTDevSettingsViewController::showPreferredLanguages() {
    auto* alert = new QMessageBox(this);
    // The alert deletes itself when closed, and open() shows it without blocking this handler.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("dev_preferred_languages_alert"));
    alert->setWindowTitle(QStringLiteral("NSLocale.preferredLanguages"));
    alert->setText(alert->windowTitle());
    alert->setInformativeText(Localization::systemPreferredLanguages().join(QStringLiteral(", ")));
    alert->addButton(QStringLiteral("Dismiss"), QMessageBox::AcceptRole);
    alert->open();
}

}  // namespace tarnwick
