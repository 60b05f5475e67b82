// Writes keys k0, k1, … to the preference store at argv[1], printing each key's name (flushed)
// only after setObject() has reported it stored, until killed. The durability test kills it
// with SIGKILL in the middle of the burst and checks that every printed key was kept.

#include <cstdio>

#include "platform/linux/SqlitePreferenceStore.h"

using namespace tarnwick;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PREFERENCES-FILE\n", argv[0]);
        return 2;
    }
    QString error;
    auto store = SqlitePreferenceStore::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Bounded, so that a writer whose test died does not run forever.
    for (qlonglong i = 0; i < 1000000; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        const StorageWriteResult write =
            store->setObject(QVariantMap{{QStringLiteral("index"), i},
                                         {QStringLiteral("text"), key + QStringLiteral("-value")}},
                             key);
        if (!write) {
            std::fprintf(stderr, "%s\n", write.error.toLocal8Bit().constData());
            return 1;
        }
        if (std::printf("%s\n", key.toLatin1().constData()) < 0 || std::fflush(stdout) != 0)
            return 1;
    }
    return 0;
}
