/*
 * Drives the reminder template editor and the timer-end text editor on a navigation stack,
 * checking what they show, what they write to the settings object and how they report a save. Each
 * test pushes an editor with openTemplateEditor or openEndTextEditor, edits its line edit by code,
 * keys or mouse, then calls settle so that an editor popped by a save is really deleted before the
 * checks. The two recording delegates capture every save, and QPointer guards tell whether the
 * saved editor went away. The clock-face symbol comes from the virtual clock's local time, so
 * tests read faceNow before opening an editor.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "screens/settings/FTEndReminderInputViewController.h"
#include "screens/settings/FTFormatInputViewController.h"
#include "settings/FTUserDefaults.h"
#include "tests/support/FakeSpeechPlatform.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "core/Localization.h"
#include "screens/NavigationStack.h"
#include "tests/support/QuickTimerTestSupport.h"
#include "settings/ReminderText.h"
#include "core/VirtualRunLoop.h"
#include "voice/VoiceLanguageNames.h"

using namespace tarnwick;

namespace {

// Delegates that are QObjects, so that they are held weakly.
struct RecordingFormatDelegate final : QObject, FTFormatInputViewControllerDelegate {
    // Keeps every saved category in order, so one comparison checks both which category was saved
    // and that only one save happened.
    void formatInputViewControllerDidSaveForCategory(FTReminderCategory category) override { saved.append(category); }
    QList<FTReminderCategory> saved;
};
struct RecordingEndTextDelegate final : QObject, FTEndReminderInputViewControllerDelegate {
    // Counts saves; the looping test sets saves back to zero for each case.
    void endRemiderInputViewControllerDidSave() override { ++saves; }
    int saves = 0;
};

// The editors pushed on a navigation stack over a settings object on virtual time.
struct TextEditorsTest : ::testing::Test {
    // Pins the interface and voice languages to English so titles, placeholders and language names
    // compare against fixed English strings, and shows the stack at a fixed size so focus and
    // click tests have a real window.
    TextEditorsTest() {
        Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
        settings->setDevModeInterfaceLanguage(QStringLiteral("en"));
        settings->setUserPreferredVoiceLanguage(QStringLiteral("en-US"));
        stack->resize(390, 720);
        stack->show();
    }

    // The returned raw pointer is good only until the editor is popped and deleted after a save;
    // tests that check past a save hold it in a QPointer instead.
    FTFormatInputViewController* openTemplateEditor(FTReminderCategory category) {
        auto* editor = new FTFormatInputViewController(settings, category, platform);
        editor->setDelegate(&formatDelegate);
        stack->push(editor);
        return editor;
    }
    FTEndReminderInputViewController* openEndTextEditor(uint64_t type) {
        auto* editor = new FTEndReminderInputViewController(type, settings, platform);
        editor->setDelegate(&endTextDelegate);
        stack->push(editor);
        return editor;
    }
    // Looks a child up by object name; a missing one records a non-fatal failure naming it and
    // yields null, since gtest's fatal assertions only work in functions returning void.
    template <class Button = QAbstractButton>
    Button* button(const QWidget* in, const char* name) const {
        auto* found = in->findChild<Button*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The save button lives in the stack's navigation bar, not inside the editor page.
    QAbstractButton* saveButton() const { return button(stack->navigationBar(), "save"); }
    // Returns false where the platform cannot activate a window; the focus-dependent tests skip in
    // that case rather than fail.
    bool activateWindow() {
        stack->activateWindow();
        QApplication::setActiveWindow(stack.get());
        return QTest::qWaitForWindowActive(stack.get());
    }
    // Delivers only the posted DeferredDelete events, which is what destroys an editor popped
    // after saving; without it the QPointer checks would still see a live editor.
    void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QString faceNow() const { return clockFaceEmoji(clock->localNow().time()); }

    // 2026-03-04 09:10 UTC or so; the clock face depends on the local zone and is read from it.
    std::shared_ptr<VirtualRunLoop> clock = std::make_shared<VirtualRunLoop>(794'307'000.0);
    // The settings share the virtual clock, so an editor takes its clock face from virtual time
    // rather than the wall clock.
    std::shared_ptr<FTUserDefaults> settings =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), clock);
    std::shared_ptr<FakeSpeechPlatform> platform = std::make_shared<FakeSpeechPlatform>();
    RecordingFormatDelegate formatDelegate;
    RecordingEndTextDelegate endTextDelegate;
    // The root is a bare QWidget, so a depth of 1 means every editor has been popped.
    std::unique_ptr<NavigationStack> stack = std::make_unique<NavigationStack>(new QWidget);
};

}  // namespace

// %1$@, %2$@ and %3$@ show as ⏲, the clock face of the opening time and 🔠; the face is read first
// and the clock does not move before the editor opens.
TEST_F(TextEditorsTest, TemplateEditorShowsTheStoredTemplateAsAPicture) {
    settings->setCustomReminderFormat(QStringLiteral("%1$@ left at %2$@ for %3$@"), FTReminderCategoryRegular);
    const QString face = faceNow();
    auto* editor = openTemplateEditor(FTReminderCategoryRegular);
    EXPECT_EQ(stack->navigationBar()->title(), "Custom");
    EXPECT_EQ(editor->textField()->text(), QStringLiteral("⏲ left at %1 for 🔠").arg(face));
    EXPECT_EQ(editor->textField()->placeholderText(),
              QStringLiteral("For example: there are ⏲ remaining. Current time: %1").arg(face));
    EXPECT_EQ(button(editor, "insert_remaining_time")->text(), QStringLiteral("Insert “⏲”"));
    EXPECT_EQ(button(editor, "insert_clock_time")->text(), QStringLiteral("Insert “%1”").arg(face));
    EXPECT_EQ(button(editor, "insert_timer_name")->text(), QStringLiteral("Insert “🔠”"));
    auto* explanation = editor->findChild<QLabel*>("format_explanation");
    ASSERT_NE(explanation, nullptr);
    EXPECT_EQ(explanation->text(),
              QStringLiteral("For the best experience, please enter a succinct reminder format in “%1”. ⏲ represents "
                             "the remaining time. %2 represents the clock time. 🔠 represents the timer name.")
                  .arg(localizedVoiceLanguageName(*settings, *platform), face));
    EXPECT_EQ(saveButton()->text(), "Save");

    // The other category has no template: the bare remaining time.
    stack->pop();
    EXPECT_EQ(openTemplateEditor(FTReminderCategoryInitial)->textField()->text(), QStringLiteral("⏲"));
}

// Each way of saving runs on a different category, so the check on the other category shows a save
// writes only its own. "Only ⏲ left ⏲ " loses its second ⏲ and the blanks around it, giving "Only
// %1$@ left".
TEST_F(TextEditorsTest, SavingStoresTheTemplateTellsTheDelegateAndGoesBack) {
    struct Case {
        const char* how;
        FTReminderCategory category;
    } cases[] = {{"return key", FTReminderCategoryInitial}, {"save button", FTReminderCategoryRegular}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Both categories go back to "untouched" each round, so a write leaking into the wrong
        // category shows up.
        settings->setCustomReminderFormat(QStringLiteral("untouched"), FTReminderCategoryRegular);
        settings->setCustomReminderFormat(QStringLiteral("untouched"), FTReminderCategoryInitial);
        formatDelegate.saved.clear();
        QPointer<FTFormatInputViewController> editor = openTemplateEditor(c.category);
        editor->textField()->setText(QStringLiteral("Only ⏲ left ⏲ "));
        if (c.category == FTReminderCategoryInitial)
            QTest::keyClick(editor->textField(), Qt::Key_Return);
        else
            saveButton()->click();
        settle();
        EXPECT_EQ(settings->customReminderFormatForCategory(c.category), QStringLiteral("Only %1$@ left"));
        const auto other = c.category == FTReminderCategoryInitial ? FTReminderCategoryRegular : FTReminderCategoryInitial;
        EXPECT_EQ(settings->customReminderFormatForCategory(other), QStringLiteral("untouched"));
        EXPECT_EQ(formatDelegate.saved, QList<FTReminderCategory>{c.category});
        EXPECT_TRUE(editor.isNull()) << "the editor went back";
        EXPECT_EQ(stack->depth(), 1);
    }
}

// Text without any symbol keeps its blanks; for "🔠 ⏲", filling in "3:05" and "Tea" replaces only
// the name placeholder and leaves %1$@ for the remaining time.
TEST_F(TextEditorsTest, TextWithoutSymbolsIsStoredAsTypedAndEmptyAsEmpty) {
    struct Case {
        const char* typed;
        const char* stored;
        const char* spokenTemplate;  // with the clock "3:05" and the name "Tea"
    } cases[] = {
        {"  Keep going!  ", "  Keep going!  ", "  Keep going!  "},
        {"", "", ""},
        {"🔠 ⏲", "%3$@ %1$@", "Tea %1$@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh editor per case; saveEditing pops it and settle deletes it before the next
        // round.
        auto* editor = openTemplateEditor(FTReminderCategoryRegular);
        editor->textField()->setText(QString::fromUtf8(c.typed));
        editor->saveEditing();
        settle();
        EXPECT_EQ(settings->customReminderFormatForCategory(FTReminderCategoryRegular), QString::fromUtf8(c.stored));
        EXPECT_EQ(settings->customReminderTemplateWithClockTimeString(QStringLiteral("3:05"), QStringLiteral("Tea"),
                                                                      FTReminderCategoryRegular),
                  QString::fromUtf8(c.spokenTemplate));
    }
}

TEST_F(TextEditorsTest, InsertButtonsReplaceTheSelectionAndKeepEachSymbolOnce) {
    auto* editor = openTemplateEditor(FTReminderCategoryRegular);
    QLineEdit* field = editor->textField();
    // Clicked with the mouse while the field has the focus, as a user does: the click must not
    // take the selection away from the field.
    if (!activateWindow()) GTEST_SKIP() << "no active window on this platform";
    ASSERT_TRUE(field->hasFocus());
    // With "XYZ" selected at 6..9 the ⏲ at 0 lies before the selection: it is removed and the new
    // one takes XYZ's place, so the cursor ends at 7 − 1 = 6.
    field->setText(QStringLiteral("⏲ say XYZ now"));
    field->setSelection(6, 3);  // "XYZ"
    QTest::mouseClick(button(editor, "insert_remaining_time"), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral(" say ⏲ now"));
    EXPECT_EQ(field->cursorPosition(), 6);

    // The cursor sits just after the inserted ⏲, so 🔠 goes in there.
    QTest::mouseClick(button(editor, "insert_timer_name"), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral(" say ⏲🔠 now"));
    field->setCursorPosition(0);
    // Inserting 🔠 at the start removes the one further on; the cursor ends at 2 because 🔠 takes
    // two UTF-16 code units.
    QTest::mouseClick(button(editor, "insert_timer_name"), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("🔠 say ⏲ now"));
    EXPECT_EQ(field->cursorPosition(), 2);
}

TEST_F(TextEditorsTest, TheClockFaceOfTheOpeningTimeIsKeptForTheVisit) {
    const QString openingFace = faceNow();
    auto* editor = openTemplateEditor(FTReminderCategoryRegular);
    // Advances 3 h 10 min (11400 s), enough to show a different clock face, which the next line
    // asserts.
    clock->advanceBy(3 * 3600 + 600);
    ASSERT_NE(faceNow(), openingFace);
    // The double blank gives a spot at 6 between the two spaces, so the inserted face ends up
    // surrounded by single blanks.
    editor->textField()->setText(QStringLiteral("It is  now"));
    editor->textField()->setCursorPosition(6);
    button(editor, "insert_clock_time")->click();
    EXPECT_EQ(editor->textField()->text(), QStringLiteral("It is %1 now").arg(openingFace));
    // A clock face of another time is plain text; the opening one is the placeholder.
    editor->textField()->setText(editor->textField()->text() + QStringLiteral(" ") + faceNow());
    editor->saveEditing();
    EXPECT_EQ(settings->customReminderFormatForCategory(FTReminderCategoryRegular),
              QStringLiteral("It is %2$@ now %1").arg(faceNow()));
}

// setText leaves the cursor at the end, so pressing Space on the first insert button appends ⏲
// after "x".
TEST_F(TextEditorsTest, KeyboardGoesFromTheFieldToTheInsertButtons) {
    auto* editor = openTemplateEditor(FTReminderCategoryRegular);
    if (!activateWindow()) GTEST_SKIP() << "no active window on this platform";
    EXPECT_EQ(QApplication::focusWidget(), editor->textField()) << "the field has the focus on arrival";
    editor->textField()->setText(QStringLiteral("x"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button(editor, "insert_remaining_time"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(editor->textField()->text(), QStringLiteral("x⏲"));
}

// End texts are kept in a map keyed by the decimal type; an empty text drops the key, and the
// delegate hears of a save even when the map does not change.
TEST_F(TextEditorsTest, EndTextEditorSetsOrRemovesTheTypesEntry) {
    struct Case {
        const char* what;
        uint64_t type;
        const char* typed;
        QVariantMap expected;
    } cases[] = {
        {"replaces the entry", 3, "Time is up.", {{"3", "Time is up."}, {"5", "five"}}},
        {"adds an entry", 7, "Seven", {{"3", "three"}, {"5", "five"}, {"7", "Seven"}}},
        {"empty removes the entry", 3, "", {{"5", "five"}}},
        {"empty without an entry changes nothing", 8, "", {{"3", "three"}, {"5", "five"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The map is reset each case, so every expected map starts from entries "3" and "5".
        settings->setCustomTimerEndedReminders({{"3", "three"}, {"5", "five"}});
        endTextDelegate.saves = 0;
        QPointer<FTEndReminderInputViewController> editor = openEndTextEditor(c.type);
        // The field starts with the type's stored text, or empty when the map has no key for it.
        EXPECT_EQ(editor->textField()->text(), c.type == 3 ? "three" : "");
        editor->textField()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(editor->textField(), Qt::Key_Return);
        settle();
        EXPECT_EQ(settings->customTimerEndedReminders(), c.expected);
        EXPECT_EQ(endTextDelegate.saves, 1);
        EXPECT_TRUE(editor.isNull()) << "the editor went back";
    }
}

TEST_F(TextEditorsTest, EndTextEditorTextsAndSaveButton) {
    auto* editor = openEndTextEditor(2);
    EXPECT_EQ(stack->navigationBar()->title(), "Custom");
    EXPECT_EQ(editor->textField()->placeholderText(), "For exmaple: the timer has ended.");
    auto* explanation = editor->findChild<QLabel*>("end_text_explanation");
    ASSERT_NE(explanation, nullptr);
    EXPECT_EQ(explanation->text(),
              QStringLiteral("For the best experience, please enter a succinct reminder format in “%1”.")
                  .arg(localizedVoiceLanguageName(*settings, *platform)));
    editor->textField()->setText(QStringLiteral("Done."));
    saveButton()->click();
    settle();
    // The fixture's map starts empty, so the new entry is its only one.
    EXPECT_EQ(settings->customTimerEndedReminders(), (QVariantMap{{"2", "Done."}}));
    EXPECT_EQ(endTextDelegate.saves, 1);
    EXPECT_EQ(stack->depth(), 1);
}
