#pragma once

#include <errno.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cstring>

namespace tarnwick::testing {

// A small tmpfs mounted on a directory for the length of one test, to give the program a data
// directory that fills up or turns read-only as a real disk does (root ignores permission bits,
// a read-only mount it cannot ignore). Mounting needs CAP_SYS_ADMIN; without it mounted() is
// false and error() says why, for the test to skip itself. A user other than root can still
// make the directory read-only: its permission bits bind that user.
class ScratchMount {
  public:
    explicit ScratchMount(QString directory, int kibibytes = 1024)
        : directory_(std::move(directory)),
          options_(QStringLiteral("size=%1k,mode=0755").arg(kibibytes).toLatin1()) {
        if (::mount("tmpfs", QFile::encodeName(directory_).constData(), "tmpfs", 0,
                    options_.constData()) == 0)
            mounted_ = true;
        else
            error_ = QStringLiteral("cannot mount a tmpfs on %1 (%2); mounting needs CAP_SYS_ADMIN")
                         .arg(directory_, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~ScratchMount() {
        if (mounted_) ::umount2(QFile::encodeName(directory_).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    QString error() const { return error_; }

    bool canBeMadeReadOnly() const { return mounted_ || ::geteuid() != 0; }

    // Remounts the file system read-only (or writable again); unmounted, takes the write
    // permission of the directory away (or gives it back).
    bool setReadOnly(bool readOnly) {
        const QByteArray directory = QFile::encodeName(directory_);
        if (!mounted_) return ::chmod(directory.constData(), readOnly ? 0555 : 0755) == 0;
        return ::mount("tmpfs", directory.constData(), "tmpfs",
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), options_.constData()) == 0;
    }

    // Writes a filler file until the file system has no page left; false if it never filled.
    bool fill() {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray page(4096, 'x');
        for (int i = 0; i < 1 << 20; ++i)
            if (filler.write(page) != page.size()) return true;
        return false;
    }
    void freeSpace() { QFile::remove(fillerPath()); }

  private:
    QString fillerPath() const { return QDir(directory_).filePath(QStringLiteral("filler")); }

    const QString directory_;
    const QByteArray options_;
    bool mounted_ = false;
    QString error_;
};

}  // namespace tarnwick::testing
