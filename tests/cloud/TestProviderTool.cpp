// cloud-test-provider: the test identity provider as a program, for trying the server by hand.
//
//   cloud-test-provider [--port N] [--audience CLIENT_ID] SUBJECT…
//
// Prints the issuer and one ID token per subject (RS256, valid for an hour), then serves
// discovery and keys on http://127.0.0.1:N until stopped. Test use only: the keys are made
// at start and never kept.
#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>
#include <thread>

#include "tests/cloud/TestIdentityProvider.h"

namespace {
volatile std::sig_atomic_t stopping = 0;
}

int main(int argc, char** argv) {
    int port = 0;
    std::string audience = "tarnwick-desktop";
    std::vector<std::string> subjects;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (argument == "--audience" && i + 1 < argc)
            audience = argv[++i];
        else
            subjects.push_back(argument);
    }
    tarnwick::cloud::testing::TestIdentityProvider provider(port);
    std::cout << "issuer " << provider.issuer() << "\n";
    const int64_t now = std::time(nullptr);
    for (const auto& subject : subjects)
        std::cout << "token " << subject << " "
                  << provider.sign(provider.claims(subject, audience, now)) << "\n";
    std::cout << std::flush;
    std::signal(SIGTERM, [](int) { stopping = 1; });
    std::signal(SIGINT, [](int) { stopping = 1; });
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
}
