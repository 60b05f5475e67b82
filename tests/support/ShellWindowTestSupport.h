#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Support for tests of the launched application window, offscreen.
namespace tarnwick::testing {

// One widget application for the process, offscreen, with its own data directory and no
// desktop services: no session bus (so no secret store), no system bus, no sound server.
// `name` is the program name the first call gives it; later calls return the same one.
inline QApplication& offscreenApplicationWithoutDesktop(const char* name) {
    static QTemporaryDir dataDirectory;
    static int argc = 1;
    static QByteArray programName(name);
    static char* argv[] = {programName.data(), nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("TARNWICK_DATA_DIR", dataDirectory.path().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        qputenv("TARNWICK_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
        qputenv("PULSE_SERVER", "unix:/nonexistent");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Handles what the events so far have set off (posted events, zero timers, their follow-ups).
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Clicks the centre of `widget` as the user would: a press and release at that point of its
// window, which decides what is hit; fails when the widget is hidden or something else lies
// there.
inline void clickCentre(QWidget* widget) {
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QWidget* window = widget->window();
    const QPoint centre = widget->mapTo(window, widget->rect().center());
    QWidget* hit = window->childAt(centre);
    ASSERT_TRUE(hit == widget || widget->isAncestorOf(hit))
        << widget->objectName().toStdString() << " is covered at " << centre.x() << ","
        << centre.y();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    settle();
}

}  // namespace tarnwick::testing
