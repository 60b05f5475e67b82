/*
 * Builds the account tab as a table whose sections are rebuilt from scratch on each reloadData: a
 * setup form for the backup service, a signed-out list of sign-in buttons, or a signed-in list for
 * managing the account. reloadData picks the form from the session's cached named user, the
 * editingSetup_ flag and the stored service address. The constructor's subscriptions call it again
 * whenever the named user, the session keeping or the signing-in state changes. Row actions call
 * the session, write the settings or push a BackupView onto the enclosing NavigationStack.
 * QPointer members track the setup fields, the pushed BackupView and the delete sheet, so a
 * destroyed widget reads as null.
 */
#include "screens/account/AccountView.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include "account/AuthConfiguration.h"
#include "backup/DatabaseController.h"
#include "core/Localization.h"
#include "core/TemplateFormat.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/account/AccountIcons.h"
#include "screens/account/AccountSession.h"
#include "screens/account/BackupView.h"
#include "screens/account/BusyIndicator.h"
#include "screens/advanced/FTTimerEditors.h"
#include "screens/table/FTTableViewCell.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

// Pairs a localization key with its English text; the key is read as Latin-1 and the English as
// UTF-8.
QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

// Any provider other than apple gets the Google name; providerKey and providerIcon make the same
// two-way choice.
QString providerName(SupportedProvider provider) {
    return provider == SupportedProvider::apple ? QStringLiteral("Apple")
                                                : QStringLiteral("Google");
}

QString providerKey(SupportedProvider provider) {
    return provider == SupportedProvider::apple ? QStringLiteral("apple")
                                                : QStringLiteral("google");
}

// Turns an icon kind into the cell's leading-image painter. The kind is captured by value, so the
// returned function stays valid after this call, and the caller supplies the box and tint at paint
// time.
FTTableViewCell::LeadingImage image(AccountIconKind kind) {
    return [kind](QPainter& painter, const QRectF& box, const QColor& tint) {
        paintAccountIcon(painter, kind, box, tint);
    };
}

// The signed-out section's picture: the cloud drawn large in the middle of its own row, which
// takes no clicks.
class CloudPictureCell final : public FTTableViewCell {
  public:
    CloudPictureCell() : FTTableViewCell(FTTableViewCellStyle::Default) {}
    QSize sizeHint() const override { return {FTTableViewCell::sizeHint().width(), kRowHeight}; }
    QSize minimumSizeHint() const override {
        return {FTTableViewCell::minimumSizeHint().width(), kRowHeight};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centres a kPictureSide square in the row. In a row 300 pixels wide and 88 high, the box
        // starts at x = (300 - 56) / 2 = 122 and y = (88 - 56) / 2 = 16; dividing by 2.0 keeps the
        // half pixel for odd widths.
        const QRectF box((width() - kPictureSide) / 2.0, (height() - kPictureSide) / 2.0,
                         kPictureSide, kPictureSide);
        paintAccountIcon(painter, AccountIconKind::Cloud, box, Theme::colorsFor(this).blue);
    }

  private:
    static constexpr int kPictureSide = 56;  // pixels
    static constexpr int kRowHeight = 88;    // pixels
};

AccountIconKind providerIcon(SupportedProvider provider) {
    return provider == SupportedProvider::apple ? AccountIconKind::AppleLogo
                                                : AccountIconKind::GoogleLogo;
}

FTTableViewCell* makeCell(const QString& objectName, FTTableViewCellStyle style,
                          const QString& title, std::function<void()> action = {}) {
    auto* cell = new FTTableViewCell(style, std::move(action));
    cell->setObjectName(objectName);
    cell->setTitle(title);
    return cell;
}

// The text field of a setup row: wide enough for an address, whatever its text.
class SettingField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override { return {170, QLineEdit::sizeHint().height()}; }
};

// A row with a text field at its right end, for one setting of the setup form.
FTTableViewCell* makeFieldCell(const QString& objectName, const QString& title,
                               const QString& value, const QString& placeholder,
                               QPointer<QLineEdit>& field) {
    FTTableViewCell* cell = makeCell(objectName, FTTableViewCellStyle::Default, title);
    auto* edit = new SettingField(value);
    edit->setObjectName(objectName + QStringLiteral("_field"));
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(title);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cell->setAccessoryWidget(edit);
    // Hands the new field back through the QPointer so saveSetup can read it. The pointer turns
    // null if the field is destroyed, and saveSetup checks that before each read.
    field = edit;
    return cell;
}

}  // namespace

InternalAccountView::InternalAccountView(AccountScreenDependencies deps, QWidget* parent)
    : FTTableViewController(Style::InsetGrouped, parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("account_view"));
    setWindowTitle(text("BackupAccountTitle", "Account"));
    // The callbacks hold a QPointer rather than this, so a change delivered after the view is
    // destroyed is dropped by the !self checks.
    QPointer<InternalAccountView> self(this);
    subscriptions_.add(
        deps_.session->namedUserChanges().subscribe([self](const std::optional<AuthUser>& user) {
            // A BackupView that is still pushed is popped by returning the stack to its root when
            // nobody is signed in or the uid differs. The uid compared is the one
            // openManageBackups stored as the view's property.
            if (!self) return;
            // Backup management belongs to the user who opened it.
            if (self->backupView_ &&
                (!user || user->uid != self->backupView_->property("uid").toString()))
                if (NavigationStack* stack = NavigationStack::of(self)) stack->popToRoot();
            self->reloadData();
        }));
    subscriptions_.add(
        deps_.session->sessionKeepingChanges().subscribe([self](const SessionKeeping&) {
            // Keeping changes decide whether the signed-in footer carries the this-run-only note;
            // signing-in changes add or drop the busy row.
            if (self) self->reloadData();
        }));
    subscriptions_.add(deps_.session->signingInChanges().subscribe([self](const bool&) {
        if (self) self->reloadData();
    }));
}

InternalAccountView::~InternalAccountView() = default;

bool InternalAccountView::isShowingSetup() const {
    // Setup is never shown while a named user is cached, even with editingSetup_ set. When signed
    // out, it shows if the user asked to edit or if the stored address is blank after trimming, so
    // an address of only spaces counts as unset.
    return !deps_.session->cachedNamedUser() &&
           (editingSetup_ || deps_.globalUserDefaults->cloudServiceAddress().trimmed().isEmpty());
}

void InternalAccountView::pageDidAppear() {
    // The settings may have changed meanwhile (tarnwick --set).
    reloadData();
    FTTableViewController::pageDidAppear();
}

void InternalAccountView::reloadData() {
    // Setup is tested first, and isShowingSetup is false whenever a named user is cached. The
    // second branch therefore sees only a signed-in user, and the last only a signed-out one with
    // a non-blank address and no edit in progress.
    if (isShowingSetup())
        setSections(setupSections());
    else if (deps_.session->cachedNamedUser())
        setSections(signedInSections());
    else
        setSections(signedOutSections());
}

QList<FTTableViewSection> InternalAccountView::setupSections() {
    const FTUserDefaults& settings = *deps_.globalUserDefaults;
    FTTableViewSection intro;
    intro.header = tr("Backup Service");
    FTTableViewCell* explanation =
        makeCell(QStringLiteral("setup_explanation"), FTTableViewCellStyle::Subtitle,
                 tr("Set Up Cloud Backups"));
    explanation->setDetailText(tr("Enter your backup service's address and the sign-in client IDs."));
    intro.cells << explanation;

    FTTableViewSection fields;
    // Each call rewrites its QPointer, so after every rebuild the three pointers refer to the
    // fields of the form now shown.
    fields.cells << makeFieldCell(QStringLiteral("setup_address"), tr("Address"),
                                  settings.cloudServiceAddress(),
                                  QStringLiteral("https://backup.example.org"), addressField_);
    fields.cells << makeFieldCell(QStringLiteral("setup_google"), tr("Google Client ID"),
                                  settings.googleClientID(), tr("Optional"), googleField_);
    fields.cells << makeFieldCell(QStringLiteral("setup_apple"), tr("Apple Client ID"),
                                  settings.appleClientID(), tr("Optional"), appleField_);
    const std::optional<QString> problem =
        AuthConfiguration::fromSettings(settings).serviceProblem();
    // A blank address, or a stored address with no problem, shows the help text. Only a non-blank
    // address with a problem shows that problem, e.g. when saveSetup keeps the form open after a
    // bad address.
    fields.footer =
        settings.cloudServiceAddress().trimmed().isEmpty() || !problem
            ? tr("Kept in the settings; `tarnwick --set CloudServiceAddress "
                 "'\"https://backup.example.org\"'` sets it too (the value is a JSON string).")
            : *problem;

    FTTableViewSection save;
    FTTableViewCell* saveButton =
        makeCell(QStringLiteral("setup_save"), FTTableViewCellStyle::Default, tr("Save"),
                 [this] { saveSetup(); });
    saveButton->setTint(FTCellTint::Blue);
    save.cells << saveButton;
    return {intro, fields, save};
}

void InternalAccountView::saveSetup() {
    FTUserDefaults& settings = *deps_.globalUserDefaults;
    // Each field is read only if it still exists and is trimmed of surrounding spaces; a field
    // that is gone leaves its setting unchanged.
    if (addressField_) settings.setCloudServiceAddress(addressField_->text().trimmed());
    if (googleField_) settings.setGoogleClientID(googleField_->text().trimmed());
    if (appleField_) settings.setAppleClientID(appleField_->text().trimmed());
    // The form stays while the address cannot be used, and says why.
    editingSetup_ = bool(AuthConfiguration::fromSettings(settings).serviceProblem());
    reloadData();
}

QList<FTTableViewSection> InternalAccountView::signedOutSections() {
    FTTableViewSection signIn;
    signIn.header = text("BackupSignInRequired", "Sign-In Required");
    signIn.footer = text("BackupSigninSectionFooter",
                         "Signing in allows you to perform cloud backup and restore.");
    auto* cloud = new CloudPictureCell;
    cloud->setObjectName(QStringLiteral("sign_in_cloud"));
    cloud->setAccessibleName(text("BackupSignInRequired", "Sign-In Required"));
    signIn.cells << cloud;
    for (SupportedProvider provider : kSupportedProviders) {
        // A provider with a configuration problem gets the Subtitle style so the problem shows
        // under its name, and is disabled so it cannot start a sign-in.
        const std::optional<QString> problem = deps_.session->configurationProblem(provider);
        FTTableViewCell* button = makeCell(
            QStringLiteral("sign_in_") + providerKey(provider),
            problem ? FTTableViewCellStyle::Subtitle : FTTableViewCellStyle::Default,
            formatTemplate(text("BackupSignInWithProviderNameTemplate", "Sign In with %1$@"),
                           QStringList{providerName(provider)}),
            [this, provider] { deps_.session->signInWith(provider); });
        button->setTint(FTCellTint::Blue);
        button->setLeadingImage(image(providerIcon(provider)));
        if (problem) {
            button->setDetailText(*problem);
            button->setEnabled(false);
        }
        signIn.cells << button;
    }
    if (deps_.session->isSigningIn()) signIn.cells << makeSigningInCell();

    FTTableViewSection service;
    FTTableViewCell* serviceRow = makeCell(
        QStringLiteral("service_row"), FTTableViewCellStyle::Subtitle, tr("Backup Service"), [this] {
            // Setting editingSetup_ is what makes isShowingSetup true with a non-blank address;
            // the form then stays until saveSetup finds no problem.
            editingSetup_ = true;
            reloadData();
        });
    serviceRow->setDetailText(deps_.globalUserDefaults->cloudServiceAddress());
    serviceRow->setAccessory(FTCellAccessory::DisclosureIndicator);
    service.cells << serviceRow;
    return {signIn, service};
}

QList<FTTableViewSection> InternalAccountView::signedInSections() {
    // The dereference is unchecked because reloadData calls this only after cachedNamedUser
    // returned a user. The copy gives all rows below one snapshot of that user.
    const AuthUser user = *deps_.session->cachedNamedUser();

    FTTableViewSection manage;
    FTTableViewCell* manageRow = makeCell(
        QStringLiteral("manage_backups"), FTTableViewCellStyle::Default,
        text("BackupManageBackupsTitle", "Manage Backups"), [this] { openManageBackups(); });
    manageRow->setLeadingImage(image(AccountIconKind::DriveWithCloud));
    manageRow->setAccessory(FTCellAccessory::DisclosureIndicator);
    manage.cells << manageRow;

    FTTableViewSection account;
    account.header = text("BackupAccountTitle", "Account");
    account.footer =
        text("BackupLinkAccountFooter",
             "Linking additional accounts allows you to sign in with those providers.");
    if (deps_.session->sessionKeeping() == SessionKeeping::thisRunOnly)
        account.footer +=
            QStringLiteral("\n\n") +
            tr("No secret store answers on this desktop, so you are signed in for this run only.");
    FTTableViewCell* name = makeCell(QStringLiteral("account_name"), FTTableViewCellStyle::Subtitle,
                                     text("BackupAccountNameTitle", "Name"));
    name->setDetailText(displayNameOf(user));
    name->setLeadingImage(image(AccountIconKind::PersonCircle));
    account.cells << name;
    // Each provider gets exactly one row. A linked entry shows its email ("Unknown" when empty)
    // and has no action; an unlinked one becomes a blue button that asks the session to link it.
    for (SupportedProvider provider : kSupportedProviders) {
        if (const AuthProviderEntry* entry = providerEntry(user, provider)) {
            FTTableViewCell* linked = makeCell(
                QStringLiteral("linked_") + providerKey(provider), FTTableViewCellStyle::Subtitle,
                formatTemplate(text("BackupLinkedProviderAccountTemplate", "Linked %1$@ Account"),
                               QStringList{providerName(provider)}));
            linked->setDetailText(entry->email.isEmpty() ? text("BackupAccountUnknown", "Unknown")
                                                         : entry->email);
            linked->setLeadingImage(image(providerIcon(provider)));
            account.cells << linked;
        } else {
            FTTableViewCell* link = makeCell(
                QStringLiteral("link_") + providerKey(provider), FTTableViewCellStyle::Default,
                formatTemplate(text("BackupLinkProviderAccountTemplate", "Link %1$@ Account"),
                               QStringList{providerName(provider)}),
                [this, provider] { deps_.session->linkProvider(provider); });
            link->setTint(FTCellTint::Blue);
            link->setLeadingImage(image(providerIcon(provider)));
            account.cells << link;
        }
    }
    if (deps_.session->isSigningIn()) account.cells << makeSigningInCell();

    FTTableViewSection signOut;
    FTTableViewCell* signOutButton =
        makeCell(QStringLiteral("sign_out"), FTTableViewCellStyle::Default,
                 text("BackupAccountSignOut", "Sign Out"), [this] { deps_.session->signOut(); });
    signOutButton->setTint(FTCellTint::Blue);
    signOut.cells << signOutButton;

    FTTableViewSection deleteAccount;
    FTTableViewCell* deleteButton = makeCell(
        QStringLiteral("delete_account"), FTTableViewCellStyle::Default,
        text("BackupDeleteAccountTitle", "Delete Account"), [this] { showDeleteAccountWarning(); });
    // The click only opens the warning sheet; the deletion itself is requested from the sheet's
    // confirm button.
    deleteButton->setTint(FTCellTint::Red);
    deleteAccount.cells << deleteButton;

    return {manage, account, signOut, deleteAccount};
}

FTTableViewCell* InternalAccountView::makeSigningInCell() {
    FTTableViewCell* cell = makeCell(QStringLiteral("signing_in"), FTTableViewCellStyle::Subtitle,
                                     tr("Waiting for the Browser"));
    cell->setDetailText(
        tr("Continue in your web browser. If no browser opened, click the provider again."));
    cell->setAccessoryWidget(new BusyIndicator);
    return cell;
}

void InternalAccountView::openManageBackups() {
    const std::optional<AuthUser> user = deps_.session->cachedNamedUser();
    NavigationStack* stack = NavigationStack::of(this);
    // Nothing is pushed without a signed-in user or an enclosing NavigationStack. A second push is
    // refused while backupView_ still points at a live BackupView, e.g. after a double click.
    if (!user || !stack || backupView_) return;
    std::shared_ptr<DatabaseController> controller =
        deps_.backups()->databaseControllerForUser(BackupUser{user->uid});
    auto* view =
        new BackupView(controller, *user, deps_.globalUserDefaults, deps_.restoreNotifications);
    view->setProperty("uid", user->uid);
    backupView_ = view;
    stack->push(view);
    // Loading starts once the view is constructed, so its subscriptions to the controller are
    // already in place when the loading state and backups change.
    controller->loadBackups();
}

void InternalAccountView::showDeleteAccountWarning() {
    // The QPointer is null again once the sheet is destroyed. Until then, a repeated click does
    // nothing instead of opening a second warning.
    if (deleteAccountSheet_) return;
    QMessageBox* sheet =
        makeAlert(this, text("BackupDeleteAccountTitle", "Delete Account"),
                  text("BackupDeleteAccountWarningMessage",
                       "All your existing backups will be deleted together with the account."));
    sheet->setObjectName(QStringLiteral("delete_account_sheet"));
    QAbstractButton* confirm =
        sheet->addButton(QStringLiteral("Delete Account"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("delete_account_confirm"));
    QAbstractButton* cancel = sheet->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("delete_account_cancel"));
    // Only the confirm button acts; Cancel just closes the sheet. The completion given to
    // deleteAccount ignores its result.
    connect(sheet, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* clicked) {
        if (clicked == confirm) deps_.session->deleteAccount([](bool) {});
    });
    deleteAccountSheet_ = sheet;
    sheet->open();
}

NavigationStack* AccountView::create(AccountScreenDependencies deps, QWidget* parent) {
    // The root is created without a parent and handed to the NavigationStack, and its first
    // sections are set only after the stack exists.
    auto* root = new InternalAccountView(std::move(deps));
    auto* stack = new NavigationStack(root, parent);
    stack->setObjectName(QStringLiteral("account_stack"));
    root->reloadData();
    return stack;
}

}  // namespace tarnwick
