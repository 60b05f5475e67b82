/*
 * Builds the help page that sits inside a window: present() creates it as a child of the window,
 * loads the first URL and sizes the page to the window, and an event filter on that window keeps
 * the size in step. The browser opens no links by itself, so every clicked anchor goes through
 * followLink. followLink keeps qrc: and local pages in the browser and hands everything else to
 * the openExternally callback. The back button's visibility follows the browser's history, and the
 * title follows each new page's document title. Done or Escape close the page, and
 * WA_DeleteOnClose then deletes it.
 */
#include "screens/appsettings/FTHelpPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Localization.h"
#include "screens/Theme.h"

namespace tarnwick {

bool FTHelpPage::canShow(const QUrl& url) {
    // followLink resolves relative links before this check, so a bare link inside a qrc: page
    // arrives here as a qrc: URL.
    return url.scheme() == QLatin1String("qrc") || url.isLocalFile();
}

FTHelpPage* FTHelpPage::present(QWidget* window, const QUrl& url, std::function<bool(const QUrl&)> openExternally) {
    // The page deletes itself on close, so a caller must not use the returned pointer after that.
    auto* page = new FTHelpPage(window, std::move(openExternally));
    // The constructor has already connected sourceChanged, so this first load also fills in the
    // title.
    page->browser_->setSource(url);
    page->setGeometry(window->rect());
    page->show();
    // Raising puts the page above its sibling widgets, the tab bar among them.
    page->raise();
    page->browser_->setFocus();
    return page;
}

FTHelpPage::FTHelpPage(QWidget* window, std::function<bool(const QUrl&)> openExternally)
    : QWidget(window), openExternally_(std::move(openExternally)) {
    setObjectName(QStringLiteral("help_page"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(false);

    auto* bar = new QWidget(this);
    // 44 high to match paintEvent, which draws the separator at y 43.5, the bar's bottom edge.
    bar->setFixedHeight(44);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("help_back"));
    back_->setText(QStringLiteral("‹ ") + localizedString(QStringLiteral("BackButton"), QStringLiteral("Back")));
    back_->setAutoRaise(true);
    // Stays hidden until backwardAvailable reports history, through the connection below.
    back_->setVisible(false);
    title_ = new QLabel(bar);
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    title_->setFont(titleFont);
    done_ = new QToolButton(bar);
    done_->setObjectName(QStringLiteral("help_done"));
    done_->setText(localizedString(QStringLiteral("DoneButton"), QStringLiteral("Done")));
    done_->setAutoRaise(true);
    barLayout->addWidget(back_);
    barLayout->addWidget(title_, 1);
    barLayout->addWidget(done_);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("help_browser"));
    browser_->setFrameShape(QFrame::NoFrame);
    browser_->document()->setDocumentMargin(12);
    // Text wraps at the window's width; nothing scrolls sideways.
    browser_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every link is decided here: pages of ours stay, the rest goes to the desktop.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &FTHelpPage::followLink);
    // backwardAvailable(bool) drives visibility directly: true after the first followed link,
    // false again once back at the first page.
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setVisible);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { title_->setText(browser_->documentTitle()); });
    connect(done_, &QToolButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(browser_, 1);

    // Resizes happen to the window, not to the page; the filter lets the page follow them.
    window->installEventFilter(this);
}

void FTHelpPage::followLink(const QUrl& link) {
    // Example: from qrc:/help/index.html, the link "timers.html" resolves to
    // qrc:/help/timers.html.
    const QUrl url = browser_->source().resolved(link);
    if (canShow(url)) {
        browser_->setSource(url);
        return;
    }
    // With no callback, an outside link does nothing; the callback's bool result is ignored.
    if (openExternally_) openExternally_(url);
}

bool FTHelpPage::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's resizes are acted on; returning the base result lets the window go on
    // handling every event.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void FTHelpPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FTHelpPage::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = Theme::colorsFor(this);
    QPainter painter(this);
    painter.fillRect(rect(), colors.background);
    painter.fillRect(QRectF(0, 43.5, width(), 0.5), colors.separator);
}

}  // namespace tarnwick
