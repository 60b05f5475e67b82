#pragma once

#include <QAction>
#include <QList>
#include <QWidget>

class QAbstractButton;
class QStackedWidget;
class QLabel;

namespace tarnwick {

// What a page of a navigation stack may offer its bar. A page is any QWidget; one that also
// derives from NavigationPage adds bar items and hears when it comes to the top. The bar's
// title is the page's windowTitle.
class NavigationPage {
public:
    virtual ~NavigationPage() = default;
    // Shown at the left of the bar while the page is the root (a pushed page shows "back").
    virtual QList<QAction*> leftBarActions() const { return {}; }
    // Shown at the right of the bar.
    virtual QList<QAction*> rightBarActions() const { return {}; }
    // The page has become the top page (pushed, or uncovered by a pop).
    virtual void pageDidAppear() {}
};

// The bar of a navigation stack: the back button or the root's left items, the title in the
// middle, the right items. Bar items are tool buttons made from the page's actions; a button
// takes the action's objectName, its text as accessible name, and follows its visibility.
class NavigationBar final : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);

    // Shows `page`'s title and items; `backTitle` non-empty shows a back button with it.
    void showPage(QWidget* page, const QString& backTitle, bool showBack);
    QAbstractButton* backButton() const { return backButton_; }
    QString title() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeItem(QAction* action);
    void relayout();
    void recolor();

    QAbstractButton* backButton_;
    QLabel* titleLabel_;
    QString title_;
    QString backTitle_;
    QList<QWidget*> leftItems_;
    QList<QWidget*> rightItems_;
};

// A stack of pages under a bar, as each tab of the window holds one: push a page to show it
// with a back button, pop to return; Escape pressed anywhere in a pushed page that does not
// take it itself goes back too. The stack owns its pages; a popped page is deleted.
// Thread: the GUI thread.
class NavigationStack final : public QWidget {
    Q_OBJECT
public:
    explicit NavigationStack(QWidget* root, QWidget* parent = nullptr);

    // The stack that holds `page` (or one of its ancestors), or none.
    static NavigationStack* of(const QWidget* page);

    void push(QWidget* page);
    // Removes the top page unless it is the root.
    void pop();
    void popToRoot();
    QWidget* topPage() const;
    QWidget* rootPage() const;
    int depth() const { return int(pages_.size()); }
    NavigationBar* navigationBar() const { return bar_; }

Q_SIGNALS:
    void topPageChanged(QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showTop();

    NavigationBar* bar_;
    QStackedWidget* stack_;
    QList<QWidget*> pages_;
};

}  // namespace tarnwick
