#include "screens/NavigationStack.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/Icons.h"
#include "core/Localization.h"
#include "screens/Theme.h"

namespace tarnwick {

namespace {

constexpr int kBarHeight = 44;
constexpr int kBarMargin = 8;
constexpr int kItemSide = 36;

// "‹ Title" in the tint, as a bar's back button.
class BackButton final : public QAbstractButton {
public:
    explicit BackButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("back"));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        QFont f = font();
        f.setPixelSize(17);
        return QSize(int(22 + QFontMetricsF(f).horizontalAdvance(text()) + 4), kBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = Theme::colorsFor(this).blue;
        if (isDown()) tint.setAlphaF(0.5f);
        paintIcon(p, IconKind::BackChevron, QRectF(0, (height() - 22) / 2.0, 22, 22), tint);
        QFont f = font();
        f.setPixelSize(17);
        p.setFont(f);
        p.setPen(tint);
        const QRectF textRect(22, 0, width() - 22, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(text(), Qt::ElideRight, textRect.width()));
    }
};

// A bar item: the action's icon, else its text, in the tint; dimmed while pressed.
class BarButton final : public QToolButton {
public:
    explicit BarButton(QWidget* parent) : QToolButton(parent) {}
    QSize sizeHint() const override {
        if (!icon().isNull()) return QSize(kItemSide, kItemSide);
        QFont f = font();
        f.setPixelSize(17);
        return QSize(int(QFontMetricsF(f).horizontalAdvance(text()) + 8), kItemSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) p.setOpacity(0.5);
        if (!isEnabled()) p.setOpacity(0.35);
        if (!icon().isNull()) {
            const QRect box((width() - 24) / 2, (height() - 24) / 2, 24, 24);
            icon().paint(&p, box);
            return;
        }
        QFont f = font();
        f.setPixelSize(17);
        p.setFont(f);
        p.setPen(Theme::colorsFor(this).blue);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

// NavigationBar -------------------------------------------------------------------------------

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent), backButton_(new BackButton(this)), titleLabel_(new QLabel(this)) {
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setObjectName(QStringLiteral("navigation_title"));
    QFont f = titleLabel_->font();
    f.setPixelSize(17);
    f.setWeight(QFont::DemiBold);
    titleLabel_->setFont(f);
    backButton_->hide();
    connect(backButton_, &QAbstractButton::clicked, this, &NavigationBar::backRequested);
    setFixedHeight(kBarHeight);
    recolor();
}

QSize NavigationBar::sizeHint() const { return QSize(320, kBarHeight); }

QString NavigationBar::title() const { return title_; }

QWidget* NavigationBar::makeItem(QAction* action) {
    auto* button = new BarButton(this);
    button->setDefaultAction(action);
    button->setFocusPolicy(Qt::NoFocus);
    button->setObjectName(action->objectName());
    button->setAccessibleName(action->text());
    button->setToolTip(action->toolTip());
    button->setCursor(Qt::PointingHandCursor);
    button->setVisible(action->isVisible());
    connect(action, &QAction::changed, button, [this, button, action] {
        button->setVisible(action->isVisible());
        relayout();
    });
    return button;
}

void NavigationBar::showPage(QWidget* page, const QString& backTitle, bool showBack) {
    qDeleteAll(leftItems_);
    qDeleteAll(rightItems_);
    leftItems_.clear();
    rightItems_.clear();
    title_ = page ? page->windowTitle() : QString();
    titleLabel_->setAccessibleName(title_);
    backTitle_ = backTitle;
    backButton_->setVisible(showBack);
    if (auto* navigationPage = dynamic_cast<NavigationPage*>(page)) {
        if (!showBack)
            for (QAction* action : navigationPage->leftBarActions()) leftItems_.append(makeItem(action));
        for (QAction* action : navigationPage->rightBarActions()) rightItems_.append(makeItem(action));
    }
    relayout();
}

void NavigationBar::relayout() {
    // The back button names the page below; when the title would not fit beside it, it says
    // "Back", and then nothing but its chevron.
    const QString genericBack = localizedString(QStringLiteral("BackButtonTitle"), QStringLiteral("Back"));
    const double titleWidth = QFontMetricsF(titleLabel_->font()).horizontalAdvance(title_);
    for (const QString& candidate : {backTitle_.isEmpty() ? genericBack : backTitle_, genericBack, QString()}) {
        backButton_->setText(candidate);
        if (candidate.isEmpty() || width() - 2 * (kBarMargin + backButton_->sizeHint().width() + kBarMargin) >= titleWidth)
            break;
    }
    backButton_->setAccessibleName(genericBack);
    int left = kBarMargin;
    if (!backButton_->isHidden()) {
        const int w = backButton_->sizeHint().width();
        backButton_->setGeometry(left, 0, w, kBarHeight);
        left += w + kBarMargin;
    }
    for (QWidget* item : leftItems_) {
        if (item->isHidden()) continue;
        const int w = std::max(kItemSide, item->sizeHint().width());
        item->setGeometry(left, (kBarHeight - kItemSide) / 2, w, kItemSide);
        left += w + kBarMargin;
    }
    int right = width() - kBarMargin;
    for (QWidget* item : rightItems_) {
        if (item->isHidden()) continue;
        const int w = std::max(kItemSide, item->sizeHint().width());
        right -= w;
        item->setGeometry(right, (kBarHeight - kItemSide) / 2, w, kItemSide);
        right -= kBarMargin;
    }
    // The title is centered on the bar, narrowed symmetrically so that it clears the items.
    const int inset = std::max(left, width() - right);
    titleLabel_->setGeometry(inset, 0, std::max(0, width() - 2 * inset), kBarHeight);
    const QFontMetrics metrics(titleLabel_->font());
    titleLabel_->setText(metrics.elidedText(title_, Qt::ElideRight, titleLabel_->width()));
}

void NavigationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void NavigationBar::recolor() {
    QPalette p = titleLabel_->palette();
    p.setColor(QPalette::WindowText, Theme::colorsFor(this).label);
    titleLabel_->setPalette(p);
}

void NavigationBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) recolor();
}

void NavigationBar::paintEvent(QPaintEvent*) {
    const ThemeColors& c = Theme::colorsFor(this);
    QPainter p(this);
    p.fillRect(rect(), c.background);
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), c.separator);
}

// NavigationStack -----------------------------------------------------------------------------

NavigationStack::NavigationStack(QWidget* root, QWidget* parent)
    : QWidget(parent), bar_(new NavigationBar(this)), stack_(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(stack_, 1);
    connect(bar_, &NavigationBar::backRequested, this, &NavigationStack::pop);
    push(root);
}

NavigationStack* NavigationStack::of(const QWidget* page) {
    for (const QWidget* w = page; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<NavigationStack*>(const_cast<QWidget*>(w)); stack && stack != page) return stack;
    return nullptr;
}

void NavigationStack::push(QWidget* page) {
    if (!page) return;
    pages_.append(page);
    stack_->addWidget(page);
    page->installEventFilter(this);
    showTop();
}

void NavigationStack::pop() {
    if (pages_.size() < 2) return;
    QWidget* page = pages_.takeLast();
    page->removeEventFilter(this);
    stack_->removeWidget(page);
    page->deleteLater();
    showTop();
}

void NavigationStack::popToRoot() {
    while (pages_.size() > 1) pop();
}

QWidget* NavigationStack::topPage() const { return pages_.isEmpty() ? nullptr : pages_.last(); }

QWidget* NavigationStack::rootPage() const { return pages_.isEmpty() ? nullptr : pages_.first(); }

void NavigationStack::showTop() {
    QWidget* top = topPage();
    if (!top) return;
    stack_->setCurrentWidget(top);
    const bool pushed = pages_.size() > 1;
    bar_->showPage(top, pushed ? pages_.at(pages_.size() - 2)->windowTitle() : QString(), pushed);
    if (auto* page = dynamic_cast<NavigationPage*>(top)) page->pageDidAppear();
    Q_EMIT topPageChanged(top);
}

void NavigationStack::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && pages_.size() > 1) {
        pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NavigationStack::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange && watched == topPage()) showTop();
    return QWidget::eventFilter(watched, event);
}

}  // namespace tarnwick
