#include "FTMultipleChoiceController.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Icons.h"
#include "Theme.h"

namespace tarnwick {

namespace {

constexpr int kInset = 16;
constexpr int kSectionSpacing = 20;
constexpr double kInsetCornerRadius = 10;

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

// One row: text, optional detail below it, accessory at the right, a separator under it
// (unless last in its section).
class ChoiceRow final : public QAbstractButton {
public:
    ChoiceRow(const QString& text, const QString& detail, FTChoiceAccessory accessory, bool last, QWidget* parent)
        : QAbstractButton(parent), detail_(detail), accessory_(accessory), last_(last) {
        setText(text);
        setAccessibleName(text);
        setAccessibleDescription(detail);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // The selected row reads as checked to screen readers.
        setCheckable(accessory == FTChoiceAccessory::Checkmark);
        setChecked(accessory == FTChoiceAccessory::Checkmark);
        setProperty("accessory", int(accessory));
        setFixedHeight(detail.isEmpty() ? 44 : 58);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    FTChoiceAccessory accessory() const { return accessory_; }
    QString detail() const { return detail_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeColors& c = Theme::colorsFor(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (isDown()) p.fillRect(rect(), c.separator);
        const double accessoryWidth = accessory_ == FTChoiceAccessory::None ? 0 : 28;
        const QRectF textArea(kInset, 0, width() - 2 * kInset - accessoryWidth, height());
        QFont f = font();
        f.setPixelSize(17);
        p.setFont(f);
        p.setPen(c.label);
        const QFontMetricsF metrics(f);
        if (detail_.isEmpty()) {
            p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(text(), Qt::ElideRight, textArea.width()));
        } else {
            p.drawText(QRectF(textArea.left(), 8, textArea.width(), 24), Qt::AlignVCenter | Qt::AlignLeft,
                       metrics.elidedText(text(), Qt::ElideRight, textArea.width()));
            QFont small = font();
            small.setPixelSize(13);
            p.setFont(small);
            p.setPen(c.secondaryLabel);
            p.drawText(QRectF(textArea.left(), 32, textArea.width(), 18), Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetricsF(small).elidedText(detail_, Qt::ElideRight, textArea.width()));
        }
        const QRectF accessoryBox(width() - kInset - 20, (height() - 20) / 2.0, 20, 20);
        if (accessory_ == FTChoiceAccessory::Checkmark) paintIcon(p, IconKind::Checkmark, accessoryBox, c.blue);
        if (accessory_ == FTChoiceAccessory::DisclosureIndicator)
            paintIcon(p, IconKind::Disclosure, accessoryBox.adjusted(4, 4, -4, -4), c.gray);
        if (!last_) p.fillRect(QRectF(kInset, height() - 0.5, width() - kInset, 0.5), c.separator);
    }

private:
    QString detail_;
    FTChoiceAccessory accessory_;
    bool last_;
};

// The rounded background of one section's rows.
class SectionBox final : public QWidget {
public:
    SectionBox(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::colorsFor(this).groupedCellBackground);
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    double radius_;
};

}  // namespace

FTMultipleChoiceController::FTMultipleChoiceController(Style style, const QString& title, const QVariantList& choiceValues,
                                                       const QStringList& choiceTexts, const QStringList& detailTexts,
                                                       const QVariant& selectedValue, bool oneItemPerSection,
                                                       FTMultipleChoiceControllerDelegate* delegate, QWidget* parent)
    : QWidget(parent),
      style_(style),
      values_(choiceValues),
      texts_(choiceTexts),
      details_(detailTexts),
      oneItemPerSection_(oneItemPerSection),
      selectedValue_(selectedValue),
      delegate_(delegate),
      scrollArea_(new QScrollArea(this)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("multiple_choice"));
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);
    reloadData();
}

bool FTMultipleChoiceController::valuesEqual(const QVariant& a, const QVariant& b) {
    if (isNumber(a) && isNumber(b)) {
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double || a.typeId() == QMetaType::Float ||
            b.typeId() == QMetaType::Float)
            return a.toDouble() == b.toDouble();
        return a.toLongLong() == b.toLongLong();
    }
    if (isNumber(a) != isNumber(b)) return false;
    return a.toString() == b.toString() && a.isValid() == b.isValid();
}

QList<FTMultipleChoiceController::Section> FTMultipleChoiceController::sections() const {
    QList<Section> result;
    const int count = int(values_.size());
    if (oneItemPerSection_) {
        for (int i = 0; i < count; ++i) result.append({{i}, details_.value(i)});
        return result;
    }
    const bool split = firstSectionSize > 0 && firstSectionSize < count;
    Section first{{}, footerTextForFirstSection};
    for (int i = 0; i < (split ? firstSectionSize : count); ++i) first.items.append(i);
    result.append(first);
    if (split) {
        Section second{{}, footerTextForSecondSection};
        for (int i = firstSectionSize; i < count; ++i) second.items.append(i);
        result.append(second);
    }
    return result;
}

QStringList FTMultipleChoiceController::footerTexts() const { return footers_; }

void FTMultipleChoiceController::reloadData() {
    rows_.clear();
    footers_.clear();
    rows_.reserve(values_.size());
    for (int i = 0; i < values_.size(); ++i) rows_.append(nullptr);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("choices"));
    auto* column = new QVBoxLayout(content);
    const bool inset = style_ == Style::InsetGrouped;
    column->setContentsMargins(inset ? kInset : 0, kSectionSpacing, inset ? kInset : 0, kSectionSpacing);
    column->setSpacing(0);

    const ThemeColors& c = Theme::colorsFor(this);
    const QList<Section> all = sections();
    for (int s = 0; s < all.size(); ++s) {
        const Section& section = all.at(s);
        auto* box = new SectionBox(inset ? kInsetCornerRadius : 0, content);
        auto* rowsLayout = new QVBoxLayout(box);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        for (int k = 0; k < section.items.size(); ++k) {
            const int index = section.items.at(k);
            const QVariant value = values_.at(index);
            const QString text = texts_.value(index);
            FTChoiceAccessory accessory =
                valuesEqual(value, selectedValue_) ? FTChoiceAccessory::Checkmark : FTChoiceAccessory::None;
            // With one item per section, the detail is the section's footer instead.
            QString detail = oneItemPerSection_ ? QString() : details_.value(index);
            if (valueToDetailedTextOverrideBlock) {
                const QString override = valueToDetailedTextOverrideBlock(value, accessory);
                if (!override.isEmpty()) detail = override == text ? QString() : override;
            }
            auto* row = new ChoiceRow(text, detail, accessory, k == section.items.size() - 1, box);
            row->setObjectName(QStringLiteral("choice_%1").arg(index));
            connect(row, &QAbstractButton::clicked, this, [this, index] { didSelectRowAt(index); });
            rowsLayout->addWidget(row);
            rows_[index] = row;
        }
        column->addWidget(box);
        if (!section.footer.isEmpty()) {
            auto* footer = new QLabel(section.footer, content);
            footer->setWordWrap(true);
            footer->setObjectName(QStringLiteral("footer_%1").arg(s));
            QFont f = footer->font();
            f.setPixelSize(13);
            footer->setFont(f);
            QPalette p = footer->palette();
            p.setColor(QPalette::WindowText, c.secondaryLabel);
            footer->setPalette(p);
            footer->setContentsMargins(kInset, 6, kInset, 0);
            column->addWidget(footer);
            footers_.append(section.footer);
        }
        column->addSpacing(kSectionSpacing + 12);
    }
    column->addStretch(1);
    // The old rows may be in the middle of delivering the click that asked for this reload.
    if (QWidget* old = scrollArea_->takeWidget()) old->deleteLater();
    scrollArea_->setWidget(content);
    // setWidget fills the content's background; the grouped background is painted below it.
    content->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
    content_ = content;
}

void FTMultipleChoiceController::didSelectRowAt(int index) {
    if (index < 0 || index >= values_.size()) return;
    selectedValue_ = values_.at(index);
    if (auto* delegate = delegate_.get()) delegate->mcc(this, identifier, selectedValue_);
    if (sticky) {
        reloadData();
        return;
    }
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

void FTMultipleChoiceController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reloadData();
}

void FTMultipleChoiceController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::colorsFor(this).groupedBackground);
}

}  // namespace tarnwick
