/*
 * Exercises the timer settings screen through its rows, choice lists, editors and sample button,
 * checking which rows exist, what they show and what they write to the settings object being
 * edited. The fixture, on ScreenWorld with ICU language names, opens the screen as the root of its
 * own navigation stack over either the global store (quick timers) or a per-UUID profile. Tests
 * tap named rows, choose values in the pushed multiple-choice list and press the navigation bar's
 * try button, each helper calling settle before the test looks at the top page. Speech samples are
 * read from the third synthesizer the fake platform has made.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "screens/Controls.h"
#include "screens/settings/FTEndReminderInputViewController.h"
#include "screens/settings/FTFormatInputViewController.h"
#include "screens/settings/FTFrequencyConfigViewController.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "voice/FTVoiceModel.h"
#include "platform/linux/IcuLanguageDisplayNames.h"
#include "tests/support/RecordingDeviceEffects.h"
#include "tests/support/WidgetTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A timer settings screen at the root of its own navigation stack, over the quick timer world
// (virtual time, fake speech, recorded effects and analytics), with ICU language names.
struct TimerSettingsScreenTest : ::testing::Test, ScreenWorld {
    // ICU names let the language rows show real names such as "French (France)" and a language's
    // own name such as "Deutsch (Deutschland)".
    TimerSettingsScreenTest() : ScreenWorld({.languageDisplayNames = std::make_shared<IcuLanguageDisplayNames>()}) {}
    // Destroys the screen and its pushed pages while the world members they were built over still
    // exist.
    void TearDown() override { settingsStack.reset(); }

    // Assigning a new stack destroys any earlier one, so a test may open the screen again, as the
    // row and promotion tests do. The tall size keeps every row laid out.
    FTTimerSettingsViewController* openSettings(FTTimerCategory category, std::shared_ptr<FTUserDefaults> profile,
                                                const QString& uuid = QString()) {
        settings = new FTTimerSettingsViewController(global, category, std::move(profile), uuid, deps);
        settingsStack = std::make_unique<NavigationStack>(settings);
        settingsStack->resize(390, 900);
        settingsStack->show();
        settle();
        return settings;
    }
    FTTimerSettingsViewController* openQuickTimerSettings() { return openSettings(FTTimerCategoryQuick, global); }
    // Sets the timing mode on the profile before the screen reads it, since the mode decides which
    // rows appear.
    std::shared_ptr<FTUserDefaults> profile(const QString& uuid, uint64_t timingMode = 0) {
        auto p = global->timerUserDefaultsForUUID(uuid);
        p->setTimingMode(timingMode);
        return p;
    }

    // Walks sections and cells in order, so the list reflects the order on screen.
    QStringList rowNames() const {
        QStringList names;
        for (const auto& section : settings->sections())
            for (FTTableViewCell* cell : section.cells) names.append(cell->objectName());
        return names;
    }
    FTTableViewCell* row(const QString& name) const { return settings->findChild<FTTableViewCell*>(name); }
    QString detail(const QString& name) const { return row(name)->detailText(); }
    void tap(const QString& name) {
        row(name)->click();
        settle();
    }
    QWidget* top() const { return settingsStack->topPage(); }
    // Null whenever the top page is not a choice list; tests use that to tell whether a list
    // closed.
    FTMultipleChoiceController* topList() const { return qobject_cast<FTMultipleChoiceController*>(top()); }
    QStringList topListTexts() const {
        QStringList texts;
        for (QWidget* w : topList()->rowWidgets()) texts.append(w->accessibleName());
        return texts;
    }
    // Matches with the list's own valuesEqual rather than QVariant equality and gives null when no
    // value matches.
    QWidget* topListRow(const QVariant& value) const {
        const QVariantList values = topList()->choiceValues();
        for (int i = 0; i < values.size(); ++i)
            if (FTMultipleChoiceController::valuesEqual(values.at(i), value)) return topList()->rowWidgets().at(i);
        return nullptr;
    }
    // The fatal assertion only leaves this helper; the calling test carries on after it.
    void choose(const QVariant& value) {
        QWidget* choice = topListRow(value);
        ASSERT_NE(choice, nullptr) << value.toString().toStdString();
        static_cast<QAbstractButton*>(choice)->click();
        settle();
    }
    void pressTry() {
        auto* button = settingsStack->navigationBar()->findChild<QAbstractButton*>(QStringLiteral("try"));
        ASSERT_NE(button, nullptr);
        button->click();
        settle();
    }
    // The synthesizer of the screen's samples: made after the shared queue's two.
    std::shared_ptr<FakeSpeechSynthesizer> sampleSynthesizer() const {
        // Null until the screen has made its own synthesizer; callers check before counting
        // utterances.
        const auto all = platform->synthesizers();
        return all.size() > 2 ? all.at(2) : nullptr;
    }

    // Points at the root page of settingsStack and is valid only while that stack lives.
    FTTimerSettingsViewController* settings = nullptr;
    std::unique_ptr<NavigationStack> settingsStack;
};

// Which rows exist -------------------------------------------------------------------------

TEST_F(TimerSettingsScreenTest, RowsDependOnWhoOpenedTheScreenAndHowTheTimerIsSet) {
    const QStringList common = {"frequency", "per_second", "overtime"};
    // Timing mode 1 drops the auto-repeat rows (and tips and two sections for quick timers); only
    // quick timers get initial_delay, and only the others get count_up.
    struct Case {
        FTTimerCategory category;
        uint64_t timingMode;
        QStringList rows;
        int sections;
    } cases[] = {
        {FTTimerCategoryQuick, 0,
         {"frequency", "per_second", "overtime", "initial_delay", "starting_format", "in_progress_format", "ending",
          "language", "voice", "speed", "vibration", "auto_repeat", "auto_repeat_times", "auto_repeat_wait", "tips"},
         6},
        {FTTimerCategoryQuick, 1,
         {"frequency", "per_second", "overtime", "initial_delay", "starting_format", "in_progress_format", "ending",
          "language", "voice", "speed", "vibration"},
         4},
        {FTTimerCategoryAdvanced, 0,
         {"frequency", "per_second", "overtime", "starting_format", "in_progress_format", "ending", "language", "voice",
          "speed", "count_up", "vibration", "auto_repeat", "auto_repeat_times", "auto_repeat_wait"},
         5},
        {FTTimerCategoryChained, 1,
         {"frequency", "per_second", "overtime", "starting_format", "in_progress_format", "ending", "language", "voice",
          "speed", "count_up", "vibration"},
         4},
    };
    for (const Case& c : cases) {
        // Quick timers edit the global store; every other category edits a fresh profile under its
        // own UUID.
        auto settingsObject = c.category == FTTimerCategoryQuick ? global : profile(QStringLiteral("T-%1").arg(c.category), c.timingMode);
        if (c.category == FTTimerCategoryQuick) global->setTimingMode(c.timingMode);
        openSettings(c.category, settingsObject, c.category == FTTimerCategoryQuick ? QString() : QStringLiteral("uuid"));
        EXPECT_EQ(rowNames(), c.rows) << "category " << c.category << " mode " << c.timingMode;
        EXPECT_EQ(settings->sections().size(), c.sections);
        // No torch on this desktop: Vibration only, and no footer under it.
        const QStringList footers = settings->footerTexts();
        // Only the quick timer's initial-delay section has a footer when no torch is present.
        EXPECT_EQ(footers.size(), c.category == FTTimerCategoryQuick ? 1 : 0) << "only the initial delay explains itself";
    }
    // Checked once, on the screen from the last case.
    EXPECT_EQ(settings->windowTitle(), "Timer Settings");
}

TEST_F(TimerSettingsScreenTest, ATorchAddsTheFlashlightRowAndItsFooter) {
    // Must be replaced before openSettings, which hands deps to the screen's constructor.
    deps.deviceEffects = std::make_shared<RecordingDeviceEffects>(true);
    openSettings(FTTimerCategoryAdvanced, profile("torch"));
    ASSERT_NE(row("flashlight"), nullptr);
    EXPECT_TRUE(settings->footerTexts().contains(
        "Flashlight requires \"Prevent Screen Lock\" in app settings to be turned on."));
    settings->findChild<SwitchControl*>("flashlight_switch")->click();
    // The switch wrote into the "torch" profile, read back here through the global store.
    EXPECT_TRUE(global->timerUserDefaultsForUUID("torch")->enableEndingFlashlight());
}

// Values and switches ------------------------------------------------------------------------

TEST_F(TimerSettingsScreenTest, RowsShowTheEditedProfilesValuesAndSwitchesWriteThrough) {
    // An all-30 config reads as "Custom", a zero threshold as "Disabled", 120 s as "Every 2
    // minutes", speed 4 as "Very Fast" and end type 11 as "Ringing Sound".
    auto p = profile("A");
    p->setReminderFrequencyConfig({30, 30, 30, 30, 30, 30});
    p->setPerSecondReminderThreshold(0);
    p->setOvertimeReminderInterval(120);
    p->setReminderSpeed(4);
    p->setTimerEndedReminderType(11);
    p->setUserPreferredVoiceLanguage("fr-FR");
    openSettings(FTTimerCategoryAdvanced, p, "A");

    EXPECT_EQ(detail("frequency"), "Custom");
    EXPECT_EQ(detail("per_second"), "Disabled");
    EXPECT_EQ(detail("overtime"), "Every 2 minutes");
    EXPECT_EQ(detail("speed"), "Very Fast");
    EXPECT_EQ(detail("ending"), "Ringing Sound");
    EXPECT_EQ(detail("language"), "French (France)");
    EXPECT_EQ(detail("voice"), "French");
    // The global store keeps its 10, showing the screen read and wrote only the profile.
    EXPECT_EQ(global->perSecondReminderThreshold(), 10) << "the global store is not the edited object";

    struct Switch {
        const char* name;
        std::function<bool()> stored;
    } switches[] = {
        {"count_up_switch", [&] { return p->countsUp(); }},
        {"vibration_switch", [&] { return p->enableEndingVibration(); }},
        {"auto_repeat_switch", [&] { return p->enableAutoRepeat(); }},
    };
    // Each switch starts off and is clicked twice, so it must write both true and false.
    for (const Switch& s : switches) {
        auto* control = settings->findChild<SwitchControl*>(s.name);
        ASSERT_NE(control, nullptr) << s.name;
        control->click();
        EXPECT_TRUE(s.stored()) << s.name;
        control->click();
        EXPECT_FALSE(s.stored()) << s.name;
    }
}

// The two number rows are disabled until auto repeat is on.
TEST_F(TimerSettingsScreenTest, AutoRepeatNumbersAreEditableOnlyWhileOnAndStoredAsTyped) {
    openQuickTimerSettings();
    auto* times = settings->findChild<FTIntegerInputTableViewCell*>("auto_repeat_times");
    auto* wait = settings->findChild<FTIntegerInputTableViewCell*>("auto_repeat_wait");
    EXPECT_FALSE(times->isEnabled());
    EXPECT_FALSE(wait->isEnabled());
    EXPECT_EQ(times->textField()->text(), "10");
    settings->findChild<SwitchControl*>("auto_repeat_switch")->click();
    EXPECT_TRUE(times->isEnabled());
    EXPECT_TRUE(wait->isEnabled());

    // Times never stores below 1, so "0" and an empty field give 1; "1234" ends as 123, "-7" as 7
    // and an empty wait as 0, both stored and shown.
    struct Case {
        FTIntegerInputTableViewCell* cell;
        const char* typed;
        int64_t stored;
        const char* shownAfterEditing;
    } cases[] = {
        {times, "0", 1, "1"}, {times, "1", 1, "1"}, {times, "", 1, "1"}, {times, "25", 25, "25"},
        {times, "1234", 123, "123"}, {wait, "45", 45, "45"}, {wait, "", 0, "0"}, {wait, "-7", 7, "7"},
    };
    // Select all, delete, type and Return commit each value; quick timers edit the global store,
    // so that is where it is read.
    for (const Case& c : cases) {
        QLineEdit* field = c.cell->textField();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        const int64_t stored = c.cell == times ? global->autoRepeatTotalCycles() : global->secondsBetweenAutoRepeats();
        EXPECT_EQ(stored, c.stored) << "typed " << c.typed;
        EXPECT_EQ(field->text(), c.shownAfterEditing) << "typed " << c.typed;
    }
}

// Choice lists -------------------------------------------------------------------------------

TEST_F(TimerSettingsScreenTest, ChoicesAreStoredAndShownAndOnlyStickyListsStayOpen) {
    openQuickTimerSettings();
    // sticky marks lists that stay on top after a choice (speed, starting format, ending); the
    // others pop back to the screen.
    struct Case {
        const char* row;
        QVariant choice;
        bool sticky;
        const char* shown;
        std::function<int64_t()> stored;
        int64_t expected;
    } cases[] = {
        {"per_second", qlonglong(30), false, "Last 30 Seconds", [&] { return global->perSecondReminderThreshold(); }, 30},
        {"overtime", qlonglong(60), false, "Every minute", [&] { return global->overtimeReminderInterval(); }, 60},
        {"speed", qlonglong(0), true, "Very Slow", [&] { return int64_t(global->reminderSpeed()); }, 0},
        {"starting_format", qlonglong(1), true, "⏲ remaining.",
         [&] { return int64_t(global->reminderFormatForCategory(FTReminderCategoryInitial)); }, 1},
        {"ending", qlonglong(10), true, "Zero", [&] { return int64_t(global->timerEndedReminderType()); }, 10},
    };
    for (const Case& c : cases) {
        tap(c.row);
        ASSERT_NE(topList(), nullptr) << c.row;
        choose(c.choice);
        EXPECT_EQ(c.stored(), c.expected) << c.row;
        EXPECT_EQ(top() != settings, c.sticky) << c.row;
        // Back to the root before reading the row, so the detail reflects the stored choice.
        settingsStack->popToRoot();
        settle();
        EXPECT_EQ(detail(c.row), c.shown) << c.row;
    }
}

TEST_F(TimerSettingsScreenTest, FormatListHasTheCustomTemplateApartAndOpensItsEditor) {
    global->setCustomReminderFormat("%3$@ ends in %1$@", FTReminderCategoryRegular);
    openQuickTimerSettings();
    tap("in_progress_format");
    FTMultipleChoiceController* list = topList();
    // The custom format's value 3 comes last, after 7, 5 and 6, and its row carries a disclosure
    // indicator instead of a checkmark.
    EXPECT_EQ(list->choiceValues(), (QVariantList{0, 1, 2, 4, 7, 5, 6, 3}));
    const QStringList footers = list->footerTexts();
    ASSERT_EQ(footers.size(), 2);
    EXPECT_TRUE(footers.at(0).startsWith("⏲ represents the remaining time.")) << footers.at(0).toStdString();
    EXPECT_EQ(footers.at(1), "Customizations should match the reminder language “English (United States)”.");
    QWidget* custom = topListRow(qlonglong(3));
    EXPECT_EQ(custom->accessibleName(), "Custom");
    // The stored "%3$@ ends in %1$@" is shown as a picture with 🔠 and ⏲ in place of the
    // placeholders.
    EXPECT_EQ(custom->accessibleDescription(), "🔠 ends in ⏲");
    EXPECT_EQ(custom->property("accessory").toInt(), int(FTCellAccessory::DisclosureIndicator));

    // Choosing custom both stores 3 for the category and pushes the template editor for it.
    choose(qlonglong(3));
    EXPECT_EQ(global->reminderFormatForCategory(FTReminderCategoryRegular), 3u);
    auto* editor = qobject_cast<FTFormatInputViewController*>(top());
    ASSERT_NE(editor, nullptr) << "choosing the custom format opens its editor";
    EXPECT_EQ(editor->category(), FTReminderCategoryRegular);
    editor->saveEditing();
    settle();
    settingsStack->popToRoot();
    settle();
    EXPECT_EQ(detail("in_progress_format"), "🔠 ends in ⏲");
}

TEST_F(TimerSettingsScreenTest, EndingListShowsCustomTextsAndAnEmptySaveLeavesTapToEdit) {
    global->setCustomTimerEndedReminders({{"2", "Tea is ready"}});
    openQuickTimerSettings();
    tap("ending");
    // Type 12 comes first, then 0, 10 and 11 ahead of the numbered custom types.
    EXPECT_EQ(topList()->choiceValues(), (QVariantList{12, 0, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(topListRow(qlonglong(0))->accessibleDescription(), "\"Time is up.\"");
    EXPECT_EQ(topListRow(qlonglong(2))->accessibleDescription(), "Tea is ready");
    // A custom type with no stored text reads "Tap to edit".
    EXPECT_EQ(topListRow(qlonglong(3))->accessibleDescription(), "Tap to edit");

    choose(qlonglong(2));
    auto* editor = qobject_cast<FTEndReminderInputViewController*>(top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->textField()->text(), "Tea is ready");
    // Saving empty removes key "2", yet type 2 stays chosen and the row keeps its checkmark; the
    // screen's row then reads "Custom 2".
    editor->textField()->clear();
    editor->saveEditing();
    settle();
    ASSERT_NE(topList(), nullptr) << "back on the ending list";
    EXPECT_FALSE(global->customTimerEndedReminders().contains("2"));
    EXPECT_EQ(topListRow(qlonglong(2))->accessibleDescription(), "Tap to edit");
    EXPECT_EQ(topListRow(qlonglong(2))->property("accessory").toInt(), int(FTCellAccessory::Checkmark));
    settingsStack->popToRoot();
    settle();
    EXPECT_EQ(detail("ending"), "Custom 2");
}

TEST_F(TimerSettingsScreenTest, LanguageListOffersSystemThenEnglishAndChineseAndUpdatesDependentRows) {
    openQuickTimerSettings();
    tap("language");
    // The empty string stands for the system setting, whose description names the language it
    // resolves to.
    EXPECT_EQ(topList()->choiceValues(), (QVariantList{"", "en-GB", "en-US", "zh-CN", "zh-HK", "de-DE", "es-ES", "fr-FR",
                                                       "it-IT", "ja-JP", "ko-KR"}));
    EXPECT_EQ(topListTexts().at(0), "System Settings");
    EXPECT_EQ(topListRow("")->accessibleDescription(), "English (United States)");
    EXPECT_EQ(topListRow("de-DE")->accessibleName(), "Deutsch (Deutschland)") << "each language in its own words";
    EXPECT_EQ(topListRow("de-DE")->accessibleDescription(), "German (Germany)");
    EXPECT_EQ(topListRow("en-US")->property("accessory").toInt(), int(FTCellAccessory::Checkmark));

    // Choosing a language closes the list and updates both the language row and the voice row that
    // depends on it.
    choose("de-DE");
    EXPECT_EQ(top(), settings) << "the language list closes";
    EXPECT_EQ(global->userPreferredVoiceLanguage(), "de-DE");
    EXPECT_EQ(detail("language"), "German (Germany)");
    EXPECT_EQ(detail("voice"), "German");
    global->setReminderFormat(1, FTReminderCategoryRegular);
    // pageDidAppear makes the screen re-read its values, so the format picture is rebuilt in the
    // new language.
    settings->pageDidAppear();
    EXPECT_NE(detail("in_progress_format"), "⏲ remaining.") << "the picture follows the reminder language";
}

TEST_F(TimerSettingsScreenTest, VoiceListHoldsTheLanguagesVoicesAndStoresTheChoiceForThatLanguage) {
    // Two extra en-US voices join the typical set; dev mode shows each voice's ID as its row
    // description.
    QList<SpeechVoice> voices = FakeSpeechPlatform::typicalVoices();
    voices.append({"en-US", "fake/en-US-zoe", "Zoe"});
    voices.append({"en-US", "fake/en-US-abe", "Abe"});
    platform->setVoices(voices);
    global->setDevModeShowVoiceIDs(true);
    openQuickTimerSettings();
    tap("voice");
    // The list holds only the en-US voices, here in the order Abe, the typical voice, Zoe.
    EXPECT_EQ(topListTexts(), (QStringList{"Abe", "English (America)", "Zoe"}));
    EXPECT_EQ(topListRow("fake/en-US-zoe")->accessibleDescription(), "fake/en-US-zoe");
    choose("fake/en-US-zoe");
    // The choice is kept per language code, leaving other languages' voices alone.
    EXPECT_EQ(global->reminderVoiceOverrides(), (QVariantMap{{"en-US", "fake/en-US-zoe"}}));
    EXPECT_NE(topList(), nullptr) << "the voice list stays open";
    EXPECT_EQ(topListRow("fake/en-US-zoe")->property("accessory").toInt(), int(FTCellAccessory::Checkmark));
    settingsStack->popToRoot();
    settle();
    EXPECT_EQ(detail("voice"), "Zoe");
}

TEST_F(TimerSettingsScreenTest, FrequencyScreenChangesReachTheRow) {
    openQuickTimerSettings();
    tap("frequency");
    auto* frequency = qobject_cast<FTFrequencyConfigViewController*>(top());
    ASSERT_NE(frequency, nullptr);
    // Preset 0 writes the first predefined config, and the row detail takes the config's name.
    frequency->presetRow(0)->click();
    settle();
    const QVariantList stored = global->reminderFrequencyConfig();
    EXPECT_EQ(stored, FTUserDefaults::predefinedFrequencyConfigs().at(0).toList());
    EXPECT_EQ(detail("frequency"), global->reminderFrequencyConfigName());
}

// New-feature dots -----------------------------------------------------------------------------

TEST_F(TimerSettingsScreenTest, NewFeatureDotsShowOnlyDuringThePromotionAndGoOnceTapped) {
    openQuickTimerSettings();
    // At the fixture's starting time no row shows a dot.
    for (const char* name : {"in_progress_format", "ending", "voice"}) EXPECT_FALSE(row(name)->isBadgeVisible()) << name;

    // Back inside the promotion's sixty days.
    loop->jumpTimeBy(597704463.0 + 86400.0 - loop->now());
    // Reopening makes the screen decide its dots again at the new time.
    openQuickTimerSettings();
    EXPECT_TRUE(row("in_progress_format")->isBadgeVisible());
    EXPECT_TRUE(row("ending")->isBadgeVisible());
    EXPECT_FALSE(row("voice")->isBadgeVisible()) << "the voice's flag is not promoted";
    tap("in_progress_format");
    // Tapping records the promotion as shown and hides only that row's dot.
    EXPECT_EQ(global->promosShown(), 16u);
    EXPECT_FALSE(row("in_progress_format")->isBadgeVisible());
    EXPECT_TRUE(row("ending")->isBadgeVisible());
}

// Samples --------------------------------------------------------------------------------------

TEST_F(TimerSettingsScreenTest, TrySpeaksOnTheScreensOwnSynthesizerWithTheEditedSpeedAndGlobalVolume) {
    global->setVoiceVolumePercentage(40);
    // Format 1 is the one whose sample text ends in "remaining.".
    global->setReminderFormat(1, FTReminderCategoryRegular);
    openQuickTimerSettings();
    tap("speed");
    // Speed 5 is chosen in the list so the sample must use the edited speed; the volume of 40 %
    // reaches the utterance as 0.4.
    choose(qlonglong(5));
    pressTry();
    auto sampler = sampleSynthesizer();
    ASSERT_NE(sampler, nullptr);
    ASSERT_EQ(sampler->spokenUtterances().size(), 1u);
    const auto sample = sampler->spokenUtterances().at(0);
    EXPECT_EQ(sample->text, "23 minutes 45 seconds remaining.");
    EXPECT_FLOAT_EQ(sample->rate, FTVoiceModel::baseRateForSpeed(5));
    EXPECT_FLOAT_EQ(sample->volume, 0.4f);
    EXPECT_EQ(sample->voice.language, "en-US");

    // A second try stops the sampler before speaking again.
    pressTry();
    EXPECT_EQ(sampler->spokenUtterances().size(), 2u);
    EXPECT_GE(sampler->stopCount(), 2) << "each sample cuts off the one before";
    // Synthesizers 0 and 1 belong to the shared queue and stay silent.
    EXPECT_TRUE(fakeSynthesizer(0)->spokenUtterances().empty() &&
                fakeSynthesizer(1)->spokenUtterances().empty())
        << "samples bypass the shared speech queue";
    EXPECT_TRUE(wakeness->calls.isEmpty()) << "samples do not keep the process awake";
}

TEST_F(TimerSettingsScreenTest, EndSampleRingsOrSpeaksAsTheEndTypeSays) {
    struct Case {
        uint64_t type;
        QStringList spoken;
        QStringList effects;
    } cases[] = {
        {0, {"Time is up."}, {}},
        {10, {"0"}, {}},
        {11, {}, {"ring"}},
        {12, {}, {}},
    };
    // The ending list stays open, so try samples the end type set directly on the global store
    // each round.
    openQuickTimerSettings();
    tap("ending");
    for (const Case& c : cases) {
        global->setTimerEndedReminderType(c.type);
        effects->clear();
        // Counts only utterances spoken after this point, since the sampler survives across cases
        // and may not exist before the first try.
        const size_t before = sampleSynthesizer() ? sampleSynthesizer()->spokenUtterances().size() : 0;
        pressTry();
        QStringList spoken;
        if (auto sampler = sampleSynthesizer())
            for (size_t i = before; i < sampler->spokenUtterances().size(); ++i)
                spoken.append(sampler->spokenUtterances().at(i)->text);
        // Type 0 speaks "Time is up.", type 10 speaks "0", type 11 rings through the device
        // effects and type 12 does nothing.
        EXPECT_EQ(spoken, c.spoken) << "type " << c.type;
        EXPECT_EQ(effects->calls(), c.effects) << "type " << c.type;
    }
}

// Keyboard ---------------------------------------------------------------------------------------

TEST_F(TimerSettingsScreenTest, TabWalksTheRowsAndControlsInScreenOrder) {
    openQuickTimerSettings();
    settingsStack->activateWindow();
    row("frequency")->setFocus(Qt::TabFocusReason);
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Eleven Tab presses visit twelve widgets; rows with a switch hand the focus to the switch
    // itself.
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    // The two number rows are disabled while auto repeat is off, so Tab passes them by.
    EXPECT_EQ(visited, (QStringList{"frequency", "per_second", "overtime", "initial_delay_switch", "starting_format",
                                    "in_progress_format", "ending", "language", "voice", "speed", "vibration_switch",
                                    "auto_repeat_switch"}));
}

TEST_F(TimerSettingsScreenTest, ReturnOpensTheFocusedRowAndEscapeGoesBack) {
    openQuickTimerSettings();
    settingsStack->activateWindow();
    row("speed")->setFocus();
    // Return on the focused speed row pushes its choice list, whose title is "Speed".
    QTest::keyClick(row("speed"), Qt::Key_Return);
    settle();
    ASSERT_NE(topList(), nullptr);
    EXPECT_EQ(topList()->windowTitle(), "Speed");
    // Escape on a list row pops back to the settings screen.
    QTest::keyClick(topList()->rowWidgets().at(0), Qt::Key_Escape);
    settle();
    EXPECT_EQ(top(), settings);
}

}  // namespace
