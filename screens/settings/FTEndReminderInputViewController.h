#pragma once

#include <cstdint>
#include <memory>

#include "screens/settings/FTTextEditorPage.h"
#include "screens/WeakDelegate.h"

namespace tarnwick {

class FTUserDefaults;
class SpeechPlatform;

// Told that a custom end announcement was saved.
class FTEndReminderInputViewControllerDelegate {
public:
    virtual ~FTEndReminderInputViewControllerDelegate() = default;
    virtual void endRemiderInputViewControllerDidSave() = 0;
};

// Edits the text announced when a cycle ends, for one custom end type (1 … 9). Saving (the
// "save" bar action, or Return in the field) stores the text under the type's decimal string
// in customTimerEndedReminders, or removes that entry when the text is empty; then it tells
// the delegate (held weakly) and goes back. Thread: the GUI thread.
class FTEndReminderInputViewController final : public FTTextEditorPage {
    Q_OBJECT
public:
    // `speechPlatform` names the reminder language in the explanation; may be null (the
    // language code is shown then).
    FTEndReminderInputViewController(uint64_t type, std::shared_ptr<FTUserDefaults> userDefaults,
                                     std::shared_ptr<SpeechPlatform> speechPlatform, QWidget* parent = nullptr);

    void setDelegate(FTEndReminderInputViewControllerDelegate* delegate);

    uint64_t type() const { return type_; }

protected:
    void commitEditing() override;

private:
    const uint64_t type_;
    const std::shared_ptr<FTUserDefaults> userDefaults_;
    const std::shared_ptr<SpeechPlatform> speechPlatform_;
    WeakDelegate<FTEndReminderInputViewControllerDelegate> delegate_;
};

}  // namespace tarnwick
