#pragma once

#include <QDialog>
#include <vector>

#include "widget/ShortcutConfiguration.h"
#include "widget/ShortcutStrings.h"
#include "widget/ShortcutViews.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTimeEdit;

namespace quendle {

// The configuration sheet of one widget: every parameter of its configuration, each of which
// can be left unset ("Default": the position's default is used), and a preview. Durations
// are limited to 0 … kLongestDurationSeconds once in seconds. Main thread.
class ConfigurationDialog : public QDialog {
    Q_OBJECT
  public:
    ConfigurationDialog(const WidgetConfiguration& configuration, WidgetFamily family,
                        ShortcutStrings strings, Appearance appearance, QWidget* parent = nullptr);

    WidgetConfiguration configuration() const;

  private:
    // The editors of one button's parameters; the single widget adds unit and colour.
    struct ButtonEditors {
        QComboBox* type = nullptr;
        QSpinBox* duration = nullptr;
        QComboBox* unit = nullptr;
        QCheckBox* targetTimeSet = nullptr;
        QTimeEdit* targetTime = nullptr;
        QComboBox* color = nullptr;
    };

    // `position` 0–8, whose defaults the unset values name.
    ButtonEditors makeEditors(int position, bool single);
    void connectEditors(const ButtonEditors& editors);
    void updateDurationRange(const ButtonEditors& editors);
    void updatePreview();
    QString text(const char* key, const char* englishDefault) const;

    WidgetKind kind_;
    WidgetFamily family_;
    ShortcutStrings strings_;
    Appearance appearance_;
    std::vector<ButtonEditors> editors_;
    QLabel* preview_ = nullptr;
};

}  // namespace quendle
