// Waiting for the ducker ends at its deadline when the sound server never answers: a socket
// that takes the connection and says nothing keeps the client connecting.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>

#include "platform/linux/PulseAudioDucker.h"

using namespace tarnwick;

namespace {

// A listening Unix socket that never accepts: the kernel completes the connection, nobody speaks.
class SilentServer {
public:
    explicit SilentServer(const QString& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                     ::listen(fd_, 4) == 0;
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool listening() const { return listening_; }
    QString address() const { return QStringLiteral("unix:") + path_; }

private:
    QString path_;
    int fd_ = -1;
    bool listening_ = false;
};

TEST(DuckerWaitTest, AServerThatNeverAnswersEndsTheWaitAtTheDeadline) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SilentServer server(dir.filePath(QStringLiteral("native")));
    ASSERT_TRUE(server.listening());

    auto ducker = PulseAudioDucker::create({server.address(), dir.filePath(QStringLiteral("ducked.json")), QString()});
    EXPECT_FALSE(ducker->waitUntilSettled(0.2));
    // A second wait works as the first: the deadline of the first is gone with it.
    ducker->setDucking(true);
    EXPECT_FALSE(ducker->waitUntilSettled(0.2));
    EXPECT_FALSE(ducker->isConnected());
    EXPECT_EQ(ducker->duckedStreamCount(), 0);
}

}  // namespace
