/*
 * Drives DeviceOwnerPasswordPrompt and its dialog with real mouse and key events sent to the
 * dialog's window. The fixture shows a 400×760 parent and opens the prompt with a reason, a user
 * name and a cancel callback that counts. It then waits up to three seconds for the dialog to
 * become the active window, so that typed keys reach its focused field. ask issues a question
 * whose callback decodes the SecretBytes as UTF-8 into answers. Tests cover handing an answer over
 * once, echoed questions, three ways to dismiss, message history and layout under a larger
 * application font.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include "screens/DeviceOwnerPasswordDialog.h"
#include "tests/support/Eventually.h"

using namespace tarnwick;
using tarnwick::testing::eventually;

namespace {

// Five rounds of posting and processing events, so work that one round queues, such as show,
// layout or focus, is handled by a later one.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A press and release at the centre of `widget`, delivered to its window at that point.
void clickCentre(QWidget* widget) {
    QWidget* window = widget->window();
    // The click goes to the window at the mapped point, so it reaches whatever widget actually
    // lies there, as a user's click would.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, widget->rect().center()));
    settle();
}

// Keys typed into whatever has the focus in `window`.
void type(QWidget* window, const QString& text) {
    // toLatin1 limits this to Latin-1 characters; the texts typed here are ASCII.
    for (QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
    settle();
}

// The dialog over a window of the default size, as the shell opens it.
class PasswordDialog : public ::testing::Test {
protected:
    PasswordDialog() {
        window.resize(400, 760);
        window.show();
        prompt = std::make_unique<DeviceOwnerPasswordPrompt>(&window);
        prompt->open(QStringLiteral("Authentication required to modify the timers."), QStringLiteral("ada"),
                     [this] { ++cancellations; });
        dialog = prompt->dialog();
        settle();
        dialog->activateWindow();
        // Keys sent to the window go to its focus widget only once it is active. The fixture does
        // not assert this wait, while the dismissal test does.
        eventually([&] { return QApplication::activeWindow() == dialog; }, std::chrono::seconds(3));
    }
    void ask(bool echo = false) {
        prompt->ask(QStringLiteral("Password: "), echo, [this](SecretBytes typed) {
            // The bytes are copied into a QString, so the test can compare them after the
            // SecretBytes is gone.
            answers << QString::fromUtf8(typed.data(), qsizetype(typed.size()));
        });
        settle();
    }

    QWidget window;
    std::unique_ptr<DeviceOwnerPasswordPrompt> prompt;
    DeviceOwnerPasswordDialog* dialog = nullptr;
    QStringList answers;
    int cancellations = 0;
};

TEST_F(PasswordDialog, TheTypedPasswordIsHandedOverOnceAndLeavesTheField) {
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    // Nothing asked yet (a fingerprint module may be waiting): OK does nothing.
    clickCentre(dialog->okButton());
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_TRUE(dialog->isVisible());

    struct Case {
        const char* name;
        bool pressReturn;
    };
    // Both ways of confirming run in turn against the same dialog, and each starts with a fresh
    // question.
    for (const Case& c : {Case{"OK clicked", false}, Case{"Return pressed", true}}) {
        SCOPED_TRACE(c.name);
        answers.clear();
        ask();
        ASSERT_TRUE(dialog->field()->hasFocus());
        EXPECT_EQ(dialog->field()->echoMode(), QLineEdit::Password);
        type(dialog, QStringLiteral("open sesame"));
        const QString shown = dialog->field()->displayText();
        ASSERT_EQ(shown.size(), 11);
        // The display is 11 copies of one mask character, not the typed letters, which shows the
        // field is in password echo.
        EXPECT_EQ(shown, QString(11, shown.at(0)));
        EXPECT_NE(shown.at(0), QChar('o'));
        if (c.pressReturn) {
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
            settle();
        } else {
            clickCentre(dialog->okButton());
        }
        EXPECT_EQ(answers, QStringList{"open sesame"});
        // After the handover the field is cleared, has no undo history and OK is disabled until
        // the next question.
        EXPECT_TRUE(dialog->field()->text().isEmpty());
        EXPECT_FALSE(dialog->field()->isUndoAvailable());
        EXPECT_FALSE(dialog->okButton()->isEnabled());
        // The answer went; a second click waits for the next question.
        clickCentre(dialog->okButton());
        EXPECT_EQ(answers.size(), 1);
        EXPECT_EQ(cancellations, 0);
    }
}

TEST_F(PasswordDialog, AQuestionThatMayBeSeenIsTypedInTheOpen) {
    ask(true);
    type(dialog, QStringLiteral("ada"));
    EXPECT_EQ(dialog->field()->displayText(), "ada");
    clickCentre(dialog->okButton());
    EXPECT_EQ(answers, QStringList{"ada"});
}

TEST_F(PasswordDialog, CancelEscapeAndClosingDismissTheRequestOnce) {
    struct Case {
        const char* name;
        std::function<void(DeviceOwnerPasswordDialog*)> dismiss;
    };
    const Case cases[] = {
        {"Cancel clicked", [](DeviceOwnerPasswordDialog* d) { clickCentre(d->cancelButton()); }},
        {"Escape pressed",
         [](DeviceOwnerPasswordDialog* d) {
             QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
             settle();
         }},
        {"window closed",
         [](DeviceOwnerPasswordDialog* d) {
             d->close();
             settle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancellations = 0;
        // Replacing the unique_ptr destroys the previous case's prompt before the new one opens.
        prompt = std::make_unique<DeviceOwnerPasswordPrompt>(&window);
        prompt->open(QStringLiteral("Why"), QStringLiteral("ada"), [this] { ++cancellations; });
        dialog = prompt->dialog();
        settle();
        dialog->activateWindow();
        ASSERT_TRUE(eventually([&] { return QApplication::activeWindow() == dialog; }, std::chrono::seconds(3)));
        ask();
        type(dialog, QStringLiteral("half"));
        c.dismiss(dialog);
        // Each dismissal counts as exactly one cancellation, even with text typed, and it clears
        // the field.
        EXPECT_EQ(cancellations, 1);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(answers.isEmpty());
        EXPECT_TRUE(dialog->field()->text().isEmpty());
    }
}

TEST_F(PasswordDialog, ShowsWhyForWhomAndTheLatestServiceMessages) {
    EXPECT_EQ(dialog->reasonText(), "Authentication required to modify the timers.");
    EXPECT_EQ(dialog->userText(), "User: ada");
    prompt->showMessage(QStringLiteral("Place your finger on the reader"), false);
    prompt->showMessage(QStringLiteral("Finger not recognised"), true);
    prompt->showMessage(QStringLiteral("Place your finger on the reader"), false);
    prompt->showMessage(QStringLiteral("Too many attempts"), true);
    settle();
    // Four messages give three lines: the repeated "Place your finger" message appears once, at
    // its latest position after "Finger not recognised".
    EXPECT_EQ(dialog->messagesText(),
              "Finger not recognised\nPlace your finger on the reader\nToo many attempts");
    // The dialog grew with the messages: every text is whole inside it, none clipped.
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        // Only visible direct children are checked, since their geometry is relative to the
        // dialog.
        if (!child->isVisible() || child->parentWidget() != dialog) continue;
        EXPECT_TRUE(dialog->rect().contains(child->geometry())) << child->metaObject()->className();
        if (auto* label = qobject_cast<QLabel*>(child)) {
            // A label at least as tall as its height for its width shows its wrapped text without
            // clipping.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    // 320 is the width of the smallest window, the size the font test also uses.
    EXPECT_LE(dialog->width(), 320) << "fits the smallest window";
    // Closing the prompt (the request ended) dismisses nothing.
    prompt->close();
    settle();
    // Closing the prompt ends the request without calling the cancel callback.
    EXPECT_EQ(cancellations, 0);
}

// The desktop's font is larger than the one the dialog was made with; the dialog is polished
// with it when shown, and its texts stay whole.
TEST(PasswordDialogFont, TheHeightFollowsTheFontTheDialogIsShownWith) {
    QWidget window;
    window.resize(320, 560);
    window.show();
    DeviceOwnerPasswordDialog dialog(&window);
    dialog.setReason(QStringLiteral("Authentication required to modify the timers."));
    dialog.setUserName(QStringLiteral("ada"));
    const QFont original = QApplication::font();
    QFont larger = original;
    // The dialog is built under the original font, and the 1.6× font is set only before show, so
    // the test checks the layout is redone when shown.
    larger.setPointSizeF(original.pointSizeF() * 1.6);
    QApplication::setFont(larger);
    dialog.show();
    settle();
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisible()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    // The application font is process-wide; the EXPECTs above do not abort, so this restore always
    // runs.
    QApplication::setFont(original);
}

}  // namespace
