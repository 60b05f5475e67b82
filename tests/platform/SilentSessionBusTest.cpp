// Setting aside a session bus that does not answer, against sockets of the test's own: ones
// that are listened on and never served, and a real bus daemon.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "platform/linux/DBusSupport.h"
#include "tests/support/PrivateBus.h"

using namespace tarnwick;

namespace {

constexpr int kTimeoutMs = 200;

class SilentSessionBusTest : public ::testing::Test {
  protected:
    void SetUp() override { savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void TearDown() override {
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
        for (int socket : sockets) ::close(socket);
    }

    // A unix socket listened on and never served (the kernel completes the connections); its
    // bus address. `abstract`: in the abstract namespace rather than a file.
    QString silentSocket(const QString& name, bool abstract) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockets.push_back(socket);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(directory.path() + u'/' + name);
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.constData(), size_t(path.size()));
        const socklen_t length =
            socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + size_t(path.size()));
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket, 8) != 0)
            return {};
        return (abstract ? QStringLiteral("unix:abstract=") : QStringLiteral("unix:path=")) +
               QString::fromLocal8Bit(path) +
               QStringLiteral(",guid=0123456789abcdef0123456789abcdef");
    }

    QByteArray savedAddress;
    QTemporaryDir directory;
    std::vector<int> sockets;
};

TEST_F(SilentSessionBusTest, OnlyABusThatTakesTheConnectionAndStaysSilentIsSetAside) {
    tarnwick::testing::PrivateBus answering;
    if (answering.address().isEmpty()) GTEST_SKIP() << "needs dbus-daemon";
    struct Case {
        const char* name;
        QString addresses;
        bool setAside;
    };
    const Case cases[] = {
        {"a socket file nobody serves", silentSocket("file", false), true},
        {"an abstract socket nobody serves", silentSocket("abstract", true), true},
        // The bus library goes on to the next address when one refuses: so does the check.
        {"a refused address, then a silent one",
         "unix:path=/nonexistent;" + silentSocket("second", false), true},
        {"a bus daemon", answering.address(), false},
        {"a bus daemon, then a silent one",
         answering.address() + ";" + silentSocket("third", false), false},
        {"nothing there", "unix:path=/nonexistent", false},
        {"a kind left to the bus library", "autolaunch:;" + silentSocket("fourth", false), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        qputenv("DBUS_SESSION_BUS_ADDRESS", row.addresses.toLocal8Bit());
        QString reason;
        EXPECT_EQ(setAsideSilentSessionBus(kTimeoutMs, &reason), row.setAside);
        if (row.setAside) {
            EXPECT_TRUE(reason.contains("did not answer")) << reason.toStdString();
            EXPECT_FALSE(reason.contains("guid")) << reason.toStdString();
            EXPECT_EQ(silentSessionBusReason(), reason);
            EXPECT_NE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), row.addresses.toLocal8Bit())
                << "later connections must not find the silent bus";
        } else {
            EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), row.addresses.toLocal8Bit());
        }
    }
}

}  // namespace
