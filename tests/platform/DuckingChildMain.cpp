// A program that lowers the other applications on the sound server and waits to be ended:
// the tests kill it with SIGTERM (it must put them back) or SIGKILL (the next start must).
//   ducking_child SERVER RECORD_FILE
// Prints "ducking" once the server has lowered them.

#include <QCoreApplication>
#include <cstdio>

#include "platform/linux/PulseAudioDucker.h"
#include "platform/linux/TerminationSignals.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ducking_child SERVER RECORD_FILE\n");
        return 2;
    }
    tarnwick::TerminationSignals::install();
    auto ducker = tarnwick::PulseAudioDucker::create(
        {QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QString()});
    ducker->setDucking(true);
    if (!ducker->waitUntilSettled(10.0) || !ducker->isConnected()) {
        std::fprintf(stderr, "ducking_child: the sound server did not answer\n");
        return 1;
    }
    std::printf("ducking %d\n", ducker->duckedStreamCount());
    std::fflush(stdout);
    return app.exec();
}
