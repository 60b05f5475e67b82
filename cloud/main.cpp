#include <csignal>
#include <iostream>

#include "cloud/CloudServer.h"

namespace {
tarnwick::cloud::CloudServer* runningServer = nullptr;

void stopOnSignal(int) {
    if (runningServer) runningServer->stop();
}
}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwick::cloud;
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
    std::cout << "tarnwick-cloud: listening on " << (config.tlsCertificate.empty() ? "http" : "https")
              << "://" << config.listenHost << ":" << server.port() << std::endl;
    runningServer = &server;
    std::signal(SIGTERM, stopOnSignal);
    std::signal(SIGINT, stopOnSignal);
    server.run();
    runningServer = nullptr;
    return 0;
}
