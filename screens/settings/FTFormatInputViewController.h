#pragma once

#include <QDateTime>
#include <memory>

#include "screens/settings/FTTextEditorPage.h"
#include "settings/ReminderTypes.h"
#include "screens/WeakDelegate.h"

class QPushButton;

namespace tarnwick {

class FTUserDefaults;
class SpeechPlatform;

// Told that the custom reminder template of a category was saved.
class FTFormatInputViewControllerDelegate {
public:
    virtual ~FTFormatInputViewControllerDelegate() = default;
    virtual void formatInputViewControllerDidSaveForCategory(FTReminderCategory category) = 0;
};

// Edits the custom reminder template of one category. The field shows the stored template as
// a picture: "⏲" for the remaining time, the clock face of the time the editor was opened
// (kept for the whole visit) for the clock time, "🔠" for the timer name. Three buttons insert
// a symbol at the cursor, replacing the selection, and keep each symbol at most once. Saving
// (the "save" bar action, or Return in the field) converts the text back to a template, stores
// it, tells the delegate (held weakly) and goes back. Thread: the GUI thread.
class FTFormatInputViewController final : public FTTextEditorPage {
    Q_OBJECT
public:
    // `speechPlatform` names the reminder language in the explanation; may be null (the
    // language code is shown then).
    FTFormatInputViewController(std::shared_ptr<FTUserDefaults> userDefaults, FTReminderCategory category,
                                std::shared_ptr<SpeechPlatform> speechPlatform, QWidget* parent = nullptr);

    void setDelegate(FTFormatInputViewControllerDelegate* delegate);

    void insertRemainingTimeSymbol();
    void insertWallClockTimeSymbol();
    void insertTimerNameSymbol();

    FTReminderCategory category() const { return category_; }
    // When the editor was opened, and the clock face of that time.
    QDateTime viewControllationCreationDate() const { return creationDate_; }
    QString wallClockEmoji() const { return wallClockEmoji_; }

protected:
    void commitEditing() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void insertUniqueSymbol(const QString& symbol);
    void showStoredTemplate();

    const std::shared_ptr<FTUserDefaults> userDefaults_;
    const FTReminderCategory category_;
    const std::shared_ptr<SpeechPlatform> speechPlatform_;
    QDateTime creationDate_;
    QString wallClockEmoji_;
    WeakDelegate<FTFormatInputViewControllerDelegate> delegate_;
    QList<QPushButton*> insertButtons_;
};

}  // namespace tarnwick
