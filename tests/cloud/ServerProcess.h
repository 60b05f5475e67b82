#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick::cloud::testing {

// The real tarnwick-cloud program as a child process: started with the given flags on a free
// loopback port; `port()` is read from its "listening on" line. Killed with SIGKILL by
// `kill()` or at destruction.
class ServerProcess {
  public:
    // `logPath`: where the program's stderr (its log) goes; inherited when empty.
    explicit ServerProcess(const std::vector<std::string>& flags, const std::string& logPath = "") {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            if (!logPath.empty()) freopen(logPath.c_str(), "w", stderr);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> arguments{TARNWICK_CLOUD_EXECUTABLE, "--listen",
                                               "127.0.0.1:0"};
            arguments.insert(arguments.end(), flags.begin(), flags.end());
            std::vector<char*> argv;
            for (auto& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        FILE* stream = fdopen(out[0], "r");
        char line[256];
        while (stream && fgets(line, sizeof line, stream)) {
            const std::string text(line);
            const size_t colon = text.rfind(':');
            if (text.find("listening on") != std::string::npos && colon != std::string::npos) {
                port_ = std::stoi(text.substr(colon + 1));
                break;
            }
        }
        if (stream) fclose(stream);
    }
    ~ServerProcess() { kill(); }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // Asks the program to stop with SIGTERM; returns its exit status (-1 when it did not exit).
    int terminate() {
        int status = 0;
        ::kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Runs the program to its end with `arguments`; returns its exit status and output.
    static std::pair<int, std::string> runToEnd(const std::string& arguments) {
        std::string output;
        FILE* stream = popen(
            (std::string(TARNWICK_CLOUD_EXECUTABLE) + " " + arguments + " 2>&1").c_str(), "r");
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0) output.append(buffer, n);
        const int status = pclose(stream);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

  private:
    pid_t pid_ = -1;
    int port_ = -1;
};

}  // namespace tarnwick::cloud::testing
