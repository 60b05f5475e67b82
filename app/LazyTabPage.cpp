#include "app/LazyTabPage.h"

#include <QVBoxLayout>
#include <utility>

#include "app/MainWindow.h"

namespace tarnwick {

LazyTabPage::LazyTabPage(std::function<QWidget*(QWidget* parent)> makeContent, QWidget* parent)
    : QWidget(parent), makeContent_(std::move(makeContent)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QWidget* LazyTabPage::content() {
    if (content_ || !makeContent_) return content_;
    // Taken out first: a content that asks for itself while being made gets none, not a loop.
    auto make = std::exchange(makeContent_, nullptr);
    content_ = make(this);
    if (!content_) return nullptr;
    layout()->addWidget(content_);
    // Shown with the page now, not on the layout's later pass: the caller works with it at once.
    content_->show();
    return content_;
}

void LazyTabPage::makeContentOnSelection(TabBarController* tabs) {
    const auto makeFor = [tabs](int index) {
        if (auto* page = qobject_cast<LazyTabPage*>(tabs->page(index))) page->content();
    };
    makeFor(tabs->currentIndex());
    QObject::connect(tabs, &TabBarController::currentChanged, tabs, makeFor);
}

}  // namespace tarnwick
