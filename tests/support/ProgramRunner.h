#pragma once

#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace tarnwick::testing {

// Whether a printed line is a clock text ("00:05", "1:00:00", "+00:12").
inline bool isClockText(const QString& line) {
    static const QRegularExpression clock(QStringLiteral("^\\+?(\\d+:)?\\d\\d:\\d\\d$"));
    return clock.match(line).hasMatch();
}

// Runs the tarnwick program as a child with its own data directory and session bus address,
// and reads what it prints line by line, each with the milliseconds since start() when it was
// read. Every wait is bounded. A program still running when the runner goes is killed.
class ProgramRunner {
public:
    ProgramRunner(const QString& dataDirectory, const QString& sessionBusAddress) {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("TARNWICK_DATA_DIR"), dataDirectory);
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBusAddress);
        // Never the machine's logind, display or sound server.
        environment_.insert(QStringLiteral("TARNWICK_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        environment_.remove(QStringLiteral("DISPLAY"));
        environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment_.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    ~ProgramRunner() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments) {
        process_.setProcessEnvironment(environment_);
        clock_.start();
        process_.start(QStringLiteral(TARNWICK_EXECUTABLE), arguments);
        process_.waitForStarted(10000);
    }

    // Reads until a line satisfies `match` or `timeoutMs` passed; the line, or none.
    std::optional<QString> waitForLine(const std::function<bool(const QString&)>& match, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (next_ < lines_.size()) {
                const QString& line = lines_.at(next_++);
                if (match(line)) return line;
            }
            if (waited.elapsed() > timeoutMs) return std::nullopt;
            if (process_.state() == QProcess::NotRunning) {
                readAvailable();
                if (next_ >= lines_.size()) return std::nullopt;
                continue;
            }
            process_.waitForReadyRead(100);
            readAvailable();
        }
    }

    // Waits for the exit; the exit status, or none when it did not end in time.
    std::optional<int> waitForExit(int timeoutMs) {
        if (!process_.waitForFinished(timeoutMs) && process_.state() != QProcess::NotRunning) return std::nullopt;
        readAvailable();
        if (process_.exitStatus() != QProcess::NormalExit) return -1;
        return process_.exitCode();
    }

    // Runs to the end and returns the exit status (-1 on a crash or a timeout).
    int run(const QStringList& arguments, int timeoutMs = 30000) {
        start(arguments);
        return waitForExit(timeoutMs).value_or(-1);
    }

    // Reads the standard error until it holds `text` or `timeoutMs` passed; whether it does.
    // standardError() still returns all of it.
    bool waitForStandardError(const QString& text, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            error_ += process_.readAllStandardError();
            if (QString::fromUtf8(error_).contains(text)) return true;
            if (waited.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(100);
        }
    }

    void sendSignal(int signalNumber) { ::kill(pid_t(process_.processId()), signalNumber); }
    qint64 elapsedMs() const { return clock_.elapsed(); }
    const QStringList& lines() const { return lines_; }
    const QList<qint64>& lineTimes() const { return lineTimes_; }
    QString standardError() {
        error_ += process_.readAllStandardError();
        return QString::fromUtf8(std::exchange(error_, {}));
    }
    QProcessEnvironment& environment() { return environment_; }

private:
    void readAvailable() {
        buffer_ += process_.readAllStandardOutput();
        qsizetype newline;
        while ((newline = buffer_.indexOf('\n')) >= 0) {
            lines_.append(QString::fromUtf8(buffer_.left(newline)));
            lineTimes_.append(clock_.elapsed());
            buffer_.remove(0, newline + 1);
        }
    }

    QProcessEnvironment environment_;
    QProcess process_;
    QElapsedTimer clock_;
    QByteArray buffer_;
    QByteArray error_;  // standard error read while waiting for it
    QStringList lines_;
    QList<qint64> lineTimes_;
    qsizetype next_ = 0;
};

}  // namespace tarnwick::testing
