#pragma once

#include <QTimer>
#include <QWidget>

namespace tarnwick {

// A small circular progress indicator: an arc that turns while the widget is shown.
// Thread: the GUI thread.
class BusyIndicator final : public QWidget {
    Q_OBJECT
  public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer timer_;
    int angle_ = 0;  // degrees
};

}  // namespace tarnwick
