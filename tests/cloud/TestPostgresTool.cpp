// cloud-test-postgres: starts or stops the throwaway PostgreSQL cluster that the test command
// shares among the cloud test processes (each case runs in a process of its own).
//
//   cloud-test-postgres start DIR     always exits 0; without PostgreSQL it says why, and the
//   cloud-test-postgres stop DIR      PostgreSQL cases skip with that reason
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/cloud/TemporaryPostgres.h"

int main(int argc, char** argv) {
    using tarnwick::cloud::testing::TemporaryPostgres;
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "start") {
        // A cluster left running by an interrupted run goes first.
        if (auto left = TemporaryPostgres::attach(argv[2])) left->stop();
        TemporaryPostgres cluster(/*durable=*/false, argv[2]);
        if (!cluster.available()) {
            std::cout << "PostgreSQL cases will skip: " << cluster.unavailableReason() << "\n";
            return 0;
        }
        cluster.keepRunning();
        std::cout << "PostgreSQL test cluster running in " << argv[2] << "\n";
        return 0;
    }
    if (command == "stop") {
        if (auto cluster = TemporaryPostgres::attach(argv[2])) cluster->stop();
        std::error_code ignored;
        std::filesystem::remove_all(argv[2], ignored);
        return 0;
    }
    std::cerr << "usage: cloud-test-postgres start|stop DIR\n";
    return 2;
}
