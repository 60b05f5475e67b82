#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/Result.h"

namespace tarnwick::cloud {

// Bounds on what a client may address and send. A path or body beyond them is malformed.
struct TreeLimits {
    size_t maxPathLength = 512;  // characters of the whole path
    size_t maxKeyLength = 128;   // characters of one segment or map key
    size_t maxDepth = 32;        // segments of a path, counting the levels of a written value
    size_t maxBodyBytes = 1 << 20;
};

// A node address: segments of [A-Za-z0-9_-], joined by single slashes. The character set
// leaves no room for escapes, dot segments or empty segments, so one spelling names a node.
struct NodePath {
    std::vector<std::string> segments;
    std::string text() const;  // "users/u1/backups"
};

bool isValidKey(std::string_view key, const TreeLimits& limits);

// Parses the path as it came on the wire (still percent-encoded, without leading "/").
Result<NodePath> parseNodePath(std::string_view raw, const TreeLimits& limits);

// A caller reads and writes only users/<its uid> and below; anything else is 403.
Status checkOwnership(const NodePath& path, const std::string& uid);

// One stored leaf: its full path and its value as JSON text (a string, an integer or a
// double; the text keeps which of the three it was).
struct Leaf {
    std::string path;
    std::string json;
};

// What one write does, applied by the storage in one transaction: first the exact rows and the
// subtrees (each subtree includes its root) are deleted, then the leaves are inserted.
struct WriteBatch {
    std::vector<std::string> exactDeletes;
    std::vector<std::string> subtreeDeletes;
    std::vector<Leaf> inserts;
};

// Parses an update body: a map of child keys to values (strings, integers, doubles, maps of
// these, or null to remove the child). Refuses other JSON, bad keys, too deep or too large.
Result<nlohmann::json> parseUpdateBody(std::string_view body, const NodePath& at,
                                       const TreeLimits& limits);

// The batch for a multi-child update at `at`: each given child is replaced by its new value,
// the other children stay; a leaf at `at` or above it gives way to the map.
WriteBatch batchForUpdate(const NodePath& at, const nlohmann::json& children);

// The batch that removes the node at `at` with all it holds.
WriteBatch batchForRemoval(const NodePath& at);

// Rebuilds the value at `at` from the leaves at and below it: null when there are none.
nlohmann::json assembleTree(const NodePath& at, const std::vector<Leaf>& leaves);

}  // namespace tarnwick::cloud
