#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/IdTokenVerifier.h"
#include "cloud/Result.h"

namespace tarnwick::cloud {

// Everything the server is started with. Read from a configuration file (`key = value` lines,
// the keys are the long flags without "--") and then from the command line, which wins.
struct CloudConfig {
    std::string database = "sqlite:tarnwick-cloud.db";  // "sqlite:PATH" or "postgresql://…"
    std::string listenHost = "127.0.0.1";
    int port = 8750;
    std::vector<ProviderConfig> providers;
    std::string tlsCertificate;  // PEM files; both given → HTTPS
    std::string tlsKey;
    bool allowAnonymous = false;
    int threads = 64;  // worker threads; each keep-alive client holds one
    int databaseConnections = 16;
    int64_t sessionDays = 30;
    size_t maxBodyBytes = 1 << 20;
    int readTimeoutSeconds = 5;  // a client silent this long (mid-request or idle) is dropped
    // Behind a reverse proxy every client comes from the proxy's address; with this set the
    // rate limits count the address the proxy appends last to X-Forwarded-For instead.
    bool trustForwardedFor = false;
    double signInBurst = 20;             // sign-in requests per client address at once …
    double signInSecondsPerRequest = 3;  // … then one more every this many seconds
};

struct CommandLine {
    CloudConfig config;
    bool showHelp = false;
};

// Parses `tarnwick-cloud [--config FILE] [flags]`; a readable error names the bad option.
Result<CommandLine> parseCommandLine(const std::vector<std::string>& arguments);

std::string helpText();

}  // namespace tarnwick::cloud
