/*
 * Chooses between the desktop host and a one-shot command from the arguments. Commands run under a
 * Qt application that needs no desktop and then exit with runCommand's result. The host mode
 * builds the link opener, the desktop placement and the host, then runs the event loop.
 */
#include <QApplication>
#include <QTextStream>
#include <cstdio>

#include "widget/host/CommandLine.h"
#include "widget/host/DesktopPlacement.h"
#include "widget/host/LinkOpener.h"
#include "widget/host/WidgetHost.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const quendle::CommandMode mode = quendle::commandMode(arguments);

    if (mode != quendle::CommandMode::Host) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (mode == quendle::CommandMode::Render) {
            // Pictures are drawn without a display.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication application(argc, argv);
            return quendle::runCommand(arguments, out, err);
        }
        // Commands other than Render only need a core application, with no GUI.
        QCoreApplication application(argc, argv);
        return quendle::runCommand(arguments, out, err);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quendle"));
    // The widgets stay when their configuration dialog closes; the tray's Quit ends the host.
    QApplication::setQuitOnLastWindowClosed(false);
    quendle::DesktopLinkOpener opener;
    // placement is declared before host, so it is destroyed after the host that holds a reference
    // to it.
    std::unique_ptr<quendle::DesktopPlacement> placement = quendle::makeDesktopPlacement();
    quendle::WidgetHost host(quendle::WidgetStore(quendle::WidgetStore::defaultPath()), opener,
                             *placement, quendle::ShortcutStrings::forSystemLanguage());
    host.start();
    return application.exec();
}
