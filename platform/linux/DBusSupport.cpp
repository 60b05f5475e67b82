#include "platform/linux/DBusSupport.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/Log.h"

namespace tarnwick {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Where a session bus whose daemon does not answer is replaced: nothing listens there, so a
// connection fails at once.
constexpr const char* kNowhere = "unix:path=/nonexistent";

QString gSilentSessionBusReason;

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// The socket of one entry of a bus address list: "unix:path=…", "unix:abstract=…",
// "unix:runtime=yes" or "tcp:host=…,port=…" with a numeric host or localhost. None for the
// other kinds (autolaunch:, systemd: …).
std::optional<SocketAddress> socketAddressOf(const QString& entry) {
    const qsizetype colon = entry.indexOf(u':');
    if (colon < 0) return std::nullopt;
    const QString transport = entry.left(colon);
    QHash<QString, QByteArray> keys;
    for (const QString& pair : entry.mid(colon + 1).split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals > 0)
            keys.insert(pair.left(equals),
                        QByteArray::fromPercentEncoding(pair.mid(equals + 1).toUtf8()));
    }
    SocketAddress address;
    if (transport == QLatin1String("unix")) {
        QByteArray path;
        bool abstract = false;
        if (keys.contains(QStringLiteral("path"))) {
            path = keys.value(QStringLiteral("path"));
        } else if (keys.contains(QStringLiteral("abstract"))) {
            path = keys.value(QStringLiteral("abstract"));
            abstract = true;
        } else if (keys.value(QStringLiteral("runtime")) == "yes" &&
                   !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            path = qgetenv("XDG_RUNTIME_DIR") + "/bus";
        } else {
            return std::nullopt;
        }
        auto* unixAddress = reinterpret_cast<sockaddr_un*>(&address.storage);
        const size_t offset = abstract ? 1 : 0;  // an abstract name starts with a NUL byte
        if (path.isEmpty() || offset + size_t(path.size()) >= sizeof(unixAddress->sun_path))
            return std::nullopt;
        unixAddress->sun_family = AF_UNIX;
        std::memcpy(unixAddress->sun_path + offset, path.constData(), size_t(path.size()));
        address.length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()) +
                                   (abstract ? 0 : 1));
        address.family = AF_UNIX;
        return address;
    }
    if (transport == QLatin1String("tcp")) {
        QByteArray host = keys.value(QStringLiteral("host"), "localhost");
        if (host == "localhost") host = "127.0.0.1";
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;  // never a name lookup that could wait
        addrinfo* found = nullptr;
        if (getaddrinfo(host.constData(), keys.value(QStringLiteral("port")).constData(), &hints,
                        &found) != 0 ||
            !found)
            return std::nullopt;
        std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
        address.length = found->ai_addrlen;
        address.family = found->ai_family;
        freeaddrinfo(found);
        return address;
    }
    return std::nullopt;
}

// Waits for `events` on `socket` until `deadline`; the events that came, 0 when none did.
short waitFor(int socket, short events, SteadyClock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                .count();
        pollfd entry{socket, events, 0};
        const int ready = poll(&entry, 1, int(std::max<long long>(left, 0)));
        if (ready > 0) return entry.revents;
        if (ready == 0) return 0;
        if (errno != EINTR) return POLLERR;
    }
}

enum class Reach { Answered, Refused, Silent };

// Connects to `address` and opens the authentication handshake the way the D-Bus library
// does; whether the daemon answers it at all (accepting or rejecting) before `deadline`.
Reach reach(const SocketAddress& address, SteadyClock::time_point deadline) {
    const int socket = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return Reach::Refused;
    struct Closer {
        int socket;
        ~Closer() { close(socket); }
    } closer{socket};
    if (connect(socket, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
        // A listener that takes no more connections (EAGAIN) would keep a blocking connect waiting.
        if (errno == EAGAIN) return Reach::Silent;
        if (errno != EINPROGRESS) return Reach::Refused;
        const short ready = waitFor(socket, POLLOUT, deadline);
        if (ready == 0) return Reach::Silent;
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return Reach::Refused;
    }
    const QByteArray opening = QByteArray(1, '\0') + "AUTH EXTERNAL " +
                               QByteArray::number(qulonglong(getuid())).toHex() + "\r\n";
    if (send(socket, opening.constData(), size_t(opening.size()), MSG_NOSIGNAL) < 0)
        return Reach::Refused;
    if (waitFor(socket, POLLIN, deadline) == 0) return Reach::Silent;
    char answer;
    return recv(socket, &answer, 1, 0) == 1 ? Reach::Answered : Reach::Refused;
}

// Tries the addresses in `variable` (else `fallback`, where the library looks without it) as
// setAsideSilentSessionBus() describes; when the bus stays silent, points `variable` at nothing
// and returns the reason, naming the bus `kind`.
std::optional<QString> setAsideSilentBus(const char* variable, const QString& fallback,
                                         const QString& kind, int timeoutMs) {
    QString addresses = qEnvironmentVariable(variable);
    if (addresses.isEmpty()) addresses = fallback;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (const QString& entry : addresses.split(u';', Qt::SkipEmptyParts)) {
        const auto address = socketAddressOf(entry);
        if (!address) return std::nullopt;
        switch (reach(*address, deadline)) {
            case Reach::Answered:
                return std::nullopt;
            case Reach::Refused:
                continue;  // the library tries the next one too
            case Reach::Silent:
                qputenv(variable, kNowhere);
                return QStringLiteral("the %1 at %2 did not answer within %3 s")
                    .arg(kind, entry.section(u',', 0, 0))
                    .arg(timeoutMs / 1000.0);
        }
    }
    return std::nullopt;
}

}  // namespace

bool setAsideSilentSessionBus(int timeoutMs, QString* reason) {
    // Without an address, the library's first guess is the user bus in the runtime directory.
    const auto silent =
        setAsideSilentBus("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:runtime=yes"),
                          QStringLiteral("session bus"), timeoutMs);
    if (!silent) return false;
    gSilentSessionBusReason = *silent;
    if (reason) *reason = *silent;
    return true;
}

bool setAsideSilentLogindBus(int timeoutMs) {
    const bool own = !qEnvironmentVariableIsEmpty("TARNWICK_SYSTEM_BUS_ADDRESS");
    const auto silent =
        setAsideSilentBus(own ? "TARNWICK_SYSTEM_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS",
                          QStringLiteral("unix:path=/var/run/dbus/system_bus_socket"),
                          QStringLiteral("system bus"), timeoutMs);
    if (!silent) return false;
    logOnce(QStringLiteral("logind"),
            QStringLiteral("Tarnwick: cannot hold off sleep while timers run: no logind (%1)")
                .arg(*silent));
    return true;
}

QString silentSessionBusReason() {
    return gSilentSessionBusReason;
}

QDBusConnection logindBus() {
    const QString address = qEnvironmentVariable("TARNWICK_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("tarnwick-logind-bus"));
}

}  // namespace tarnwick
