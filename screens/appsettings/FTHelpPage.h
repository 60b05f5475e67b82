#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QTextBrowser;
class QToolButton;
class QLabel;

namespace tarnwick {

// The help page shown inside the window, over everything including the tab bar, with a bar
// that goes back (the "Done" button, or Escape) and the page's title. It reads pages bundled
// with the program (qrc:) and local files; a link to anything else (the web, mail) opens on
// the desktop through `openExternally`. Thread: the GUI thread.
class FTHelpPage final : public QWidget {
    Q_OBJECT
public:
    // Whether the page at `url` can be read here rather than by the desktop's browser.
    static bool canShow(const QUrl& url);
    // Shows `url` over `window`, filling it and following its size; closes (and deletes
    // itself) on "Done" or Escape.
    static FTHelpPage* present(QWidget* window, const QUrl& url, std::function<bool(const QUrl&)> openExternally);

    QTextBrowser* browser() const { return browser_; }
    QToolButton* doneButton() const { return done_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FTHelpPage(QWidget* window, std::function<bool(const QUrl&)> openExternally);
    void followLink(const QUrl& url);

    QTextBrowser* browser_;
    QToolButton* done_;
    QToolButton* back_;
    QLabel* title_;
    std::function<bool(const QUrl&)> openExternally_;
};

}  // namespace tarnwick
