#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/DesktopLinkOpener.h"

using namespace tarnwick;

namespace {

// A desktop of its own: the configuration and data folders xdg-mime reads, with or without a
// mail program registered for mailto: links.
struct PrivateDesktop {
    explicit PrivateDesktop(bool withMailProgram) {
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("XDG_DATA_DIRS", home.path().toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "");
        if (!withMailProgram) return;
        QDir(home.path()).mkpath("applications");
        write("mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n");
        write("applications/testmail.desktop",
              "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n");
    }
    void write(const QString& name, const QByteArray& text) {
        QFile file(QDir(home.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir home;
};

TEST(DesktopLinkOpener, MailLinksGoOutOnlyWhenAMailProgramIsRegistered) {
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty()) GTEST_SKIP() << "xdg-mime is not installed";
    {
        PrivateDesktop desktop(false);
        EXPECT_EQ(desktopHandlerForScheme("mailto"), "");
        // What the settings tab then shows is the address to copy.
        EXPECT_FALSE(openDesktopUrl(QUrl("mailto:feedback@example.org?subject=Hi")));
    }
    PrivateDesktop desktop(true);
    EXPECT_EQ(desktopHandlerForScheme("mailto"), "testmail.desktop");
}

}  // namespace
