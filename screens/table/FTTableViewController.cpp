#include "screens/table/FTTableViewController.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include "screens/table/FTTableViewCell.h"
#include "screens/Theme.h"

namespace tarnwick {

namespace {

// Geometry in pixels.
constexpr int kInset = 16;
constexpr int kSectionSpacing = 20;
constexpr int kFooterSpacing = 12;
constexpr double kInsetCornerRadius = 10;
constexpr int kHeaderPixelSize = 13;
constexpr int kFooterPixelSize = 13;

// The background of one section's rows.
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

QLabel* makeSectionLabel(const QString& text, const QString& objectName, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::colorsFor(parent).secondaryLabel);
    label->setPalette(palette);
    label->setContentsMargins(kInset, 6, kInset, 6);
    return label;
}

}  // namespace

FTTableViewController::FTTableViewController(Style style, QWidget* parent)
    : QWidget(parent), style_(style), scrollArea_(new QScrollArea(this)) {
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);
}

void FTTableViewController::setSections(const QList<FTTableViewSection>& sections) {
    const std::optional<QString> focused = focusInTable();
    QSet<FTTableViewCell*> kept;
    for (const auto& section : sections)
        for (FTTableViewCell* cell : section.cells) kept.insert(cell);
    for (const auto& section : sections_)
        for (FTTableViewCell* cell : section.cells)
            if (!kept.contains(cell)) {
                cell->hide();
                cell->deleteLater();
            }
    sections_ = sections;
    placeRows();
    keepFocusInTable(focused);
}

void FTTableViewController::layoutTable() {
    const std::optional<QString> focused = focusInTable();
    placeRows();
    keepFocusInTable(focused);
}

std::optional<QString> FTTableViewController::focusInTable() const {
    QWidget* focused = QApplication::focusWidget();
    QWidget* content = scrollArea_->widget();
    if (!focused || !content || !content->isAncestorOf(focused)) return std::nullopt;
    return focused->objectName();
}

void FTTableViewController::keepFocusInTable(const std::optional<QString>& focusedName) {
    if (!focusedName) return;
    QWidget* same = focusedName->isEmpty() ? nullptr : scrollArea_->widget()->findChild<QWidget*>(*focusedName);
    if (same && same->isEnabled() && same->focusPolicy() != Qt::NoFocus)
        same->setFocus(Qt::OtherFocusReason);
    else
        focusFirstRow();
}

QString FTTableViewController::titleForHeaderInSection(int section) const { return sections_.value(section).header; }

QString FTTableViewController::titleForFooterInSection(int section) const { return sections_.value(section).footer; }

void FTTableViewController::placeRows() {
    shownHeaders_.clear();
    shownFooters_.clear();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("table"));
    auto* column = new QVBoxLayout(content);
    const bool inset = style_ == Style::InsetGrouped;
    column->setContentsMargins(inset ? kInset : 0, kSectionSpacing, inset ? kInset : 0, kSectionSpacing);
    column->setSpacing(0);

    for (int s = 0; s < sections_.size(); ++s) {
        const FTTableViewSection& section = sections_.at(s);
        const QString header = titleForHeaderInSection(s);
        if (!header.isEmpty()) {
            column->addWidget(makeSectionLabel(header.toUpper(), QStringLiteral("header_%1").arg(s), kHeaderPixelSize, content));
            shownHeaders_.append(header);
        }
        auto* box = new SectionBox(inset ? kInsetCornerRadius : 0, content);
        box->setObjectName(QStringLiteral("section_%1").arg(s));
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (int r = 0; r < section.cells.size(); ++r) {
            FTTableViewCell* cell = section.cells.at(r);
            cell->setParent(box);
            cell->setSeparatorVisible(r + 1 < section.cells.size());
            rows->addWidget(cell);
            cell->show();
        }
        column->addWidget(box);
        const QString footer = titleForFooterInSection(s);
        if (!footer.isEmpty()) {
            column->addWidget(makeSectionLabel(footer, QStringLiteral("footer_%1").arg(s), kFooterPixelSize, content));
            shownFooters_.append(footer);
        }
        column->addSpacing(kSectionSpacing + (footer.isEmpty() ? 0 : kFooterSpacing));
    }
    column->addStretch(1);

    // The rows now live in the new content; the old one holds only its boxes and labels.
    if (QWidget* old = scrollArea_->takeWidget()) old->deleteLater();
    scrollArea_->setWidget(content);
    // setWidget fills the content's background; the grouped background is painted below it.
    content->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
}

void FTTableViewController::pageDidAppear() { focusFirstRow(); }

void FTTableViewController::focusFirstRow() {
    for (const auto& section : sections_)
        for (FTTableViewCell* cell : section.cells) {
            QWidget* target = cell->isSelectable() ? cell : cell->accessoryWidget();
            if (target && target->isEnabled() && target->focusPolicy() != Qt::NoFocus) {
                target->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
}

void FTTableViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::colorsFor(this).groupedBackground);
}

}  // namespace tarnwick
