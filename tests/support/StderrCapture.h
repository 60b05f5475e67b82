/*
 * Sends this process's stderr descriptor to a file in a temporary directory for as long as the
 * object lives. Construction saves the original descriptor. restore() puts it back once, and the
 * destructor calls it. text() and lines() flush stderr first, so buffered output is in the file
 * before it is read.
 */
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

namespace tarnwick::testing {

// Sends this process's stderr to a file while alive; text() reads what was written.
class StderrCapture {
public:
    StderrCapture() : path_(dir_.filePath(QStringLiteral("stderr.txt")).toStdString()) {
        // Flushing before the swap keeps earlier buffered text out of the file.
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    void restore() {
        // saved_ becomes -1 after the first restore, so later calls and the destructor do nothing.
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    QString text() const {
        std::fflush(stderr);
        QFile file(QString::fromStdString(path_));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    QStringList lines() const { return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

private:
    QTemporaryDir dir_;
    std::string path_;
    int saved_ = -1;
};

}  // namespace tarnwick::testing
