#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace tarnwick::testing {

// A session bus of the test's own (a dbus-daemon child), so that nothing else on the
// machine's or the test run's bus meets the names and services a test uses. The address is
// empty when dbus-daemon is missing or does not start: the test should skip.
class PrivateBus {
public:
    explicit PrivateBus(QString connectionName = QStringLiteral("private-bus-test"))
        : connectionName_(std::move(connectionName)) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return;
        daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) return;
        QByteArray line;
        for (int i = 0; i < 50 && !line.contains('\n'); ++i) {
            daemon_.waitForReadyRead(100);
            line += daemon_.readAllStandardOutput();
        }
        address_ = QString::fromUtf8(line).trimmed();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(connectionName_);
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(3000)) daemon_.kill();
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }
    // The bus daemon's process (to freeze it with SIGSTOP).
    qint64 daemonProcessId() const { return daemon_.processId(); }
    // The test's own connection to it (one per bus, shared by every call).
    QDBusConnection connection() const { return QDBusConnection::connectToBus(address_, connectionName_); }

private:
    QString connectionName_;
    QProcess daemon_;
    QString address_;
};

}  // namespace tarnwick::testing
