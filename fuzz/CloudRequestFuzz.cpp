// What a request brings to the backup service's database routes: the path after /v1/db/ (as
// on the wire), a newline, then the body of a PATCH. The path is parsed and checked for the
// caller "u1"; the body is parsed as an update at that path and turned into the write batch.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cloud/Tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick::cloud;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view rawPath = input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    static const TreeLimits limits;
    auto path = parseNodePath(rawPath, limits);
    if (!path) return 0;
    (void)checkOwnership(path.value(), "u1");
    (void)batchForRemoval(path.value());
    auto children = parseUpdateBody(body, path.value(), limits);
    if (!children) return 0;
    const WriteBatch batch = batchForUpdate(path.value(), children.value());
    // What a later read of the node would answer from the leaves just written.
    std::vector<Leaf> leaves = batch.inserts;
    (void)assembleTree(path.value(), leaves).dump();
    return 0;
}
