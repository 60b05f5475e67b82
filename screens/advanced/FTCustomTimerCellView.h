#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/Signal.h"
#include "device/FTCommonDeps.h"
#include "engine/FTTimerModel.h"
#include "screens/Controls.h"
#include "screens/WeakDelegate.h"
#include "screens/advanced/logic/FTTimerCardTexts.h"

class QMenu;

namespace tarnwick {

class FTCustomTimerCellView;

// What a card's buttons ask of its screen. Each receives the card.
class FTCustomTimerCellViewDelegate {
  public:
    virtual ~FTCustomTimerCellViewDelegate() = default;
    virtual void didTapMoveToFirstInCell(FTCustomTimerCellView* cell) = 0;
    virtual void didTapMoveToLastInCell(FTCustomTimerCellView* cell) = 0;
    virtual void didTapMoveFrontInCell(FTCustomTimerCellView* cell) = 0;
    virtual void didTapMoveBackInCell(FTCustomTimerCellView* cell) = 0;
    virtual void didTapDuplicateInCell(FTCustomTimerCellView* cell) = 0;
    virtual void didTapSettingsInCell(FTCustomTimerCellView* cell) = 0;
    virtual void didTapStartInCell(FTCustomTimerCellView* cell) = 0;
    virtual void didTapStopInCell(FTCustomTimerCellView* cell) = 0;
    virtual void didTapDeleteInCell(FTCustomTimerCellView* cell) = 0;
};

// The three editors a card opens: a tap on its emoji, its name or its time.
class FTCustomTimerCellViewTimerEditingDelegate {
  public:
    virtual ~FTCustomTimerCellViewTimerEditingDelegate() = default;
    virtual void startEditingEmojiForCell(FTCustomTimerCellView* cell) = 0;
    virtual void startEditingNameForCell(FTCustomTimerCellView* cell) = 0;
    virtual void startEditingTimeForCell(FTCustomTimerCellView* cell) = 0;
};

// A clickable area of the card that takes the keyboard (Tab, Space) and shows its focus: the
// card's buttons, and its emoji, name and time, which open their editors. Text is drawn
// centred on `lines` lines, shrunk to fit down to `minimumScale`. Thread: the GUI thread.
class FTCardButton : public PressableButton {
    Q_OBJECT
  public:
    explicit FTCardButton(QWidget* parent = nullptr);
    void setLines(int lines) {
        lines_ = lines;
        update();
    }
    void setMinimumScale(double scale) {
        minimumScale_ = scale;
        update();
    }
    void setTextColor(const QColor& color) {
        textColor_ = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int lines_ = 0;  // 0: the pressable button's own title drawing
    double minimumScale_ = 0.5;
    QColor textColor_;
};

// One advanced (or chained) timer as a square card: its emoji, name and face value (a duration
// or the time of day it ends), and while a timer model is attached the live remaining time,
// repeat badge and pause/stop; start/stop, clear and settings below; duplicate (or, while
// arranging, delete and the four move buttons). It holds no timer logic: it reads the timer's
// profile and its running model and calls its delegates. Texts follow the remaining time once
// per displayed second. Right-click (or the Menu key) offers the card's actions as a menu.
// The profile has no change notification: the screen calls reloadProfile() after it changes a
// value, and the card reads it again whenever its timer stops.
// Thread: the GUI thread.
class FTCustomTimerCellView final : public QWidget {
    Q_OBJECT
  public:
    FTCustomTimerCellView(const FTCommonDeps& commonDeps, QWidget* parent = nullptr);
    ~FTCustomTimerCellView() override;

    // Binds the card to a timer: its profile is taken from the global store.
    void setTimerUUID(const QString& uuid);
    const QString& timerUUID() const { return timerUUID_; }
    const std::shared_ptr<FTUserDefaults>& timerDefaults() const { return timerDefaults_; }

    void setDelegate(FTCustomTimerCellViewDelegate* delegate,
                     FTCustomTimerCellViewTimerEditingDelegate* editingDelegate);
    void setEditing(bool editing);
    bool isEditing() const { return editing_; }
    // Attaches a running timer model (none detaches); the card detaches it itself when the
    // model stops counting down.
    void setActiveTimer(std::shared_ptr<FTTimerModel> timer);
    const std::shared_ptr<FTTimerModel>& activeTimer() const { return activeTimer_; }
    // Reads the profile again: name, emoji, face value, paused state, time format.
    void reloadProfile();
    // Shows "Tap to Edit" over the name and the time for a while (a newly added timer).
    void showHints();
    bool hintsShown() const;

    // The card's actions as a menu (what right-click shows), for the card's state.
    QMenu* makeContextMenu(QWidget* parent);

    // Parts, for the screens (anchors, focus targets) and tests.
    QAbstractButton* startOrStopButton() const { return startOrStopButton_; }
    QAbstractButton* clearButton() const { return clearButton_; }
    QAbstractButton* settingsButton() const { return settingsButton_; }
    QAbstractButton* deleteButton() const { return deleteButton_; }
    QAbstractButton* duplicateButton() const { return duplicateButton_; }
    QList<QAbstractButton*> moveButtons() const { return moveButtons_; }
    QAbstractButton* emojiLabel() const { return emojiButton_; }
    QAbstractButton* nameLabel() const { return nameButton_; }
    QAbstractButton* timeContainer() const { return timeButton_; }
    FitLabel* faceTimeLabel() const { return faceTimeLabel_; }
    FitLabel* postfixLabel() const { return postfixLabel_; }
    // Present only while a timer model is attached.
    FitLabel* remainingTimeLabel() const { return remainingTimeLabel_; }
    FitLabel* repeatBadge() const { return repeatBadge_; }
    const FTCardFace& face() const { return face_; }
    QRectF panelRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    FTCardButton* makeButton(IconKind icon, const QString& objectName,
                             const QString& accessibleName);
    void relayout();
    void recolor();
    void updateStartStopButton();
    void showRemainingTime(int32_t total);
    void didTapStartOrStop();
    void didTapClear();
    template <class Call>
    void tellDelegate(Call call);
    template <class Call>
    void tellEditingDelegate(Call call);

    FTCommonDeps commonDeps_;
    WeakDelegate<FTCustomTimerCellViewDelegate> delegate_;
    WeakDelegate<FTCustomTimerCellViewTimerEditingDelegate> editingDelegate_;
    QString timerUUID_;
    std::shared_ptr<FTUserDefaults> timerDefaults_;
    std::shared_ptr<FTTimerModel> activeTimer_;
    FTCardFace face_;
    bool editing_ = false;

    FTCardButton* emojiButton_;
    FTCardButton* nameButton_;
    FTCardButton* timeButton_;
    FitLabel* faceTimeLabel_;
    FitLabel* postfixLabel_;
    FitLabel* remainingTimeLabel_ = nullptr;
    FitLabel* repeatBadge_ = nullptr;
    FTCardButton* startOrStopButton_;
    FTCardButton* clearButton_;
    FTCardButton* settingsButton_;
    FTCardButton* deleteButton_;
    FTCardButton* duplicateButton_;
    QList<QAbstractButton*> moveButtons_;
    QList<QPointer<QWidget>> hints_;
    FTCardText shownRemaining_;
    FTCardText shownBadge_;
    SubscriptionBag timerSubscriptions_;
};

// The trailing cell of the advanced timers grid: the card's panel with one "+" button that
// adds a timer. Thread: the GUI thread.
class FTAddNewItemCell final : public QWidget {
    Q_OBJECT
  public:
    explicit FTAddNewItemCell(QWidget* parent = nullptr);
    QAbstractButton* addButton() const { return addButton_; }

  Q_SIGNALS:
    void didTapAdd();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    FTCardButton* addButton_;
};

}  // namespace tarnwick
