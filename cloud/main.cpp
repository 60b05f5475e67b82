#include <signal.h>

#include <iostream>
#include <thread>

#include "cloud/CloudServer.h"

int main(int argc, char** argv) {
    using namespace tarnwick::cloud;
    // SIGTERM and SIGINT are taken by one thread with sigwait (blocked everywhere else, so the
    // worker threads inherit the mask); it stops the server, which lets run() return.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto commandLine = parseCommandLine(arguments);
    if (!commandLine) {
        std::cerr << "tarnwick-cloud: " << commandLine.error().message << '\n';
        return 2;
    }
    if (commandLine->showHelp) {
        std::cout << helpText();
        return 0;
    }
    const CloudConfig& config = commandLine->config;
    auto storage = openStorage(config.database, config.databaseConnections);
    if (!storage) {
        std::cerr << "tarnwick-cloud: " << storage.error().message << '\n';
        return 1;
    }
    CloudServer server(config, std::move(storage.value()), makeHttpFetcher(), systemClock());
    if (auto bound = server.bind(); !bound) {
        std::cerr << "tarnwick-cloud: " << bound.error().message << '\n';
        return 1;
    }
    if (config.providers.empty() && !config.allowAnonymous)
        std::cerr << "tarnwick-cloud: no --provider given; nobody can sign in\n";
    std::cout << "tarnwick-cloud: listening on "
              << (config.tlsCertificate.empty() ? "http" : "https") << "://" << config.listenHost
              << ":" << server.port() << std::endl;
    std::thread stopper([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    server.run();
    // run() also returns when listening fails; the stopper then needs a signal to end.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::cerr << "tarnwick-cloud: stopped\n";
    return 0;
}
