#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;

namespace tarnwick {

// How a row lays out its two texts: Default shows the title alone; Value1 the title on the
// left and the detail (a current value) on the right; Subtitle the detail below the title,
// wrapped onto as many lines as it needs.
enum class FTTableViewCellStyle { Default, Value1, Subtitle };

// The colour of a row's texts: the label colour, or a tint for rows that act when clicked
// (the title, and the detail too, take the tint; red for an action that destroys something;
// a disabled row is greyed as usual).
enum class FTCellTint { Label, Blue, Purple, Red };

// The mark at the right end of a row.
enum class FTCellAccessory { None, Checkmark, DisclosureIndicator };

// One row of a grouped table screen. It is a button so that it takes clicks and the keyboard
// (Tab reaches it, Return, Enter or Space selects it) only when it has a selection action;
// a row without one never highlights and passes focus to its accessory widget (a switch or a
// text field at the right). The title shrinks to fit down to half its size.
//
// For accessibility and tests the accessible name is the title, the accessible description
// the detail, and the property "accessory" the FTCellAccessory as a number.
// Thread: the GUI thread.
class FTTableViewCell : public QAbstractButton {
    Q_OBJECT
public:
    FTTableViewCell(FTTableViewCellStyle style, std::function<void()> selectionBlock = {}, QWidget* parent = nullptr);

    FTTableViewCellStyle style() const { return style_; }
    void setTitle(const QString& title);
    QString title() const { return text(); }
    void setDetailText(const QString& detail);
    QString detailText() const { return detail_; }
    void setAccessory(FTCellAccessory accessory);
    FTCellAccessory accessory() const { return accessory_; }
    void setTint(FTCellTint tint);
    FTCellTint tint() const { return tint_; }
    // A control shown at the right end of the row, owned by the row (none to remove).
    void setAccessoryWidget(QWidget* widget);
    QWidget* accessoryWidget() const { return accessoryWidget_; }
    // An image drawn 24 pixels wide before the title, in the title's colour (empty for none).
    using LeadingImage = std::function<void(QPainter& painter, const QRectF& box, const QColor& tint)>;
    void setLeadingImage(LeadingImage image);
    // The red dot of a new feature, over the row's leading edge.
    void setBadgeVisible(bool visible);
    bool isBadgeVisible() const { return badgeVisible_; }
    // Whether a selection action is set: only then does the row highlight and take focus.
    bool isSelectable() const { return bool(selectionBlock_); }
    // Drawn by the table: a hairline below every row but the last of its section.
    void setSeparatorVisible(bool visible);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return style_ == FTTableViewCellStyle::Subtitle; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void placeAccessoryWidget();
    double textLeft() const;
    // The right edge of the text in a cell `width` wide (the current width when not given):
    // left of the accessory and the accessory widget.
    double textRight(std::optional<int> width = std::nullopt) const;
    QFont titleFont() const;
    QFont detailFont() const;

    const FTTableViewCellStyle style_;
    std::function<void()> selectionBlock_;
    QString detail_;
    FTCellAccessory accessory_ = FTCellAccessory::None;
    FTCellTint tint_ = FTCellTint::Label;
    QPointer<QWidget> accessoryWidget_;
    LeadingImage leadingImage_;
    bool badgeVisible_ = false;
    bool separatorVisible_ = false;
    // The focus frame shows only when the focus came from the keyboard.
    bool keyboardFocus_ = false;
};

}  // namespace tarnwick
