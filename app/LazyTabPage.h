#pragma once

#include <QWidget>
#include <functional>

namespace tarnwick {

class TabBarController;

// A tab's page that makes its content the first time it is needed: when its tab is selected,
// or when something aimed at the tab (a link, an intent, a test) asks for the content. Until
// then it is an empty widget, so a launch pays only for the tab it shows.
// Thread: the GUI thread.
class LazyTabPage final : public QWidget {
    Q_OBJECT
  public:
    // `makeContent` is called once, with this page as the parent of what it returns.
    explicit LazyTabPage(std::function<QWidget*(QWidget* parent)> makeContent,
                         QWidget* parent = nullptr);

    // The content, made now if it was not yet.
    QWidget* content();
    bool hasContent() const { return content_ != nullptr; }

    // Makes the content of the tab selected now and of each tab when it is selected, for the
    // pages of `tabs` that are lazy.
    static void makeContentOnSelection(TabBarController* tabs);

  private:
    std::function<QWidget*(QWidget* parent)> makeContent_;
    QWidget* content_ = nullptr;
};

}  // namespace tarnwick
