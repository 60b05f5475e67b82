#pragma once

#include <functional>

#include "device/FTCommonDeps.h"
#include "screens/FTMultipleChoiceController.h"
#include "screens/table/FTTableRows.h"
#include "screens/table/FTTableViewController.h"

namespace tarnwick {

// The developer screen, opened from the version row once unlocked: voice identifiers in the
// voice list, an interface-language override (the process ends 1 s after a choice, so that the
// next launch uses it), resetting the dismissed new-feature dots, and the system's preferred
// languages. "Reset" locks the screen again and goes back. Thread: the GUI thread.
class FTDevSettingsViewController final : public FTTableViewController, public FTMultipleChoiceControllerDelegate {
    Q_OBJECT
public:
    // `endProcess` ends the application (none: the event loop is quit).
    FTDevSettingsViewController(const FTCommonDeps& commonDeps, std::function<void()> endProcess,
                                QWidget* parent = nullptr);

    QList<QAction*> rightBarActions() const override { return {resetAction_}; }
    // "Reset": the developer screen is locked again, and the settings screen shows.
    void reset();

    // FTMultipleChoiceControllerDelegate: the interface-language list.
    void mcc(FTMultipleChoiceController* mcc, int64_t valueWithIdentifier, const QVariant& didChangeTo) override;

    const FTTableRows& rows() const { return rows_; }

private:
    QList<FTTableRowSection> describeSections();
    void openInterfaceLanguageList();
    void showPreferredLanguages();

    const FTCommonDeps commonDeps_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    std::function<void()> endProcess_;
    FTTableRows rows_;
    QAction* resetAction_;
};

}  // namespace tarnwick
