#pragma once

#include <QList>
#include <QWidget>

#include "screens/NavigationStack.h"

class QAction;
class QBoxLayout;
class QLabel;
class QLineEdit;

namespace tarnwick {

class FTUserDefaults;
class SpeechPlatform;

// The frame the settings screens' one-line text editors share: a bordered field near the top
// of a plain page, room for controls below it, an explanation in gray, and a "save" bar
// action. Saving (the action, or Return in the field) commits once, even when both arrive
// before the page is gone, and then goes back. Thread: the GUI thread.
class FTTextEditorPage : public QWidget, public NavigationPage {
    Q_OBJECT
public:
    // Sizes in pixels.
    struct Metrics {
        int fieldHeight;
        int fieldPixelSize;
        int explanationPixelSize;
    };

    QLineEdit* textField() const { return textField_; }
    // Commits the edit (once) and goes back.
    void saveEditing();

    QList<QAction*> rightBarActions() const override { return {saveAction_}; }
    // The field takes the keyboard.
    void pageDidAppear() override;

protected:
    FTTextEditorPage(const Metrics& metrics, QWidget* parent);
    // Stores the field's text and tells the editor's delegate.
    virtual void commitEditing() = 0;

    // The reminder language as the explanations name it: its name in the interface language,
    // or its code when there is no speech platform to pick the voice.
    static QString reminderLanguageName(const FTUserDefaults& userDefaults, const SpeechPlatform* speechPlatform);
    void setExplanation(const QString& text);
    QLabel* explanationLabel() const { return explanationLabel_; }
    // Controls placed between the field and the explanation.
    void addRowBelowField(QBoxLayout* row);
    // The field's text fitted to its width, down to `minimumScale` of its size.
    void fitFieldFont(double minimumScale);

    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();

    const Metrics metrics_;
    QLineEdit* textField_;
    QLabel* explanationLabel_;
    QBoxLayout* column_;
    QAction* saveAction_;
    bool saved_ = false;
};

}  // namespace tarnwick
