/*
 * Checks paths and JSON bodies for the data tree and converts between nested JSON and the flat
 * leaves that storage keeps. A path is a list of keys joined by '/'. Each non-null scalar in a
 * written value becomes one leaf, holding its path and its JSON text, while maps exist only
 * through the leaves under them. parseUpdateBody parses and checks an update, batchForUpdate turns
 * it into deletes and inserts, and assembleTree rebuilds JSON from the leaves of a subtree.
 */
#include "cloud/Tree.h"

#include <cmath>

namespace tarnwick::cloud {

namespace {

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// An empty parent gives the bare key, so paths never begin with '/'.
std::string joined(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "/" + key;
}

// Validates a written value; `depth` is the level of the value below the root of the tree.
std::optional<Error> checkValue(const nlohmann::json& value, size_t depth,
                                const TreeLimits& limits) {
    if (depth > limits.maxDepth) return malformed("the value nests too deep");
    switch (value.type()) {
        case nlohmann::json::value_t::string:
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::null:
            return std::nullopt;
        case nlohmann::json::value_t::number_float:
            if (!std::isfinite(value.get<double>())) return malformed("numbers must be finite");
            return std::nullopt;
        case nlohmann::json::value_t::object:
            for (const auto& [key, child] : value.items()) {
                if (!isValidKey(key, limits)) return malformed("a key is not a valid name");
                if (auto error = checkValue(child, depth + 1, limits)) return error;
            }
            return std::nullopt;
        // Booleans, arrays and any other type land here and are refused.
        default:
            return malformed("values are strings, integers, doubles or maps of these");
    }
}

// Null values and empty maps produce no leaf, so writing null at a child clears it only through
// the batch's subtree delete.
void flatten(const std::string& path, const nlohmann::json& value, std::vector<Leaf>& out) {
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) flatten(joined(path, key), child, out);
    } else if (!value.is_null()) {
        out.push_back({path, value.dump()});
    }
}

}  // namespace

std::string NodePath::text() const {
    std::string out;
    for (const auto& segment : segments) out = joined(out, segment);
    return out;
}

// '/' is not a key character, so each key is exactly one path segment.
bool isValidKey(std::string_view key, const TreeLimits& limits) {
    if (key.empty() || key.size() > limits.maxKeyLength) return false;
    for (char c : key)
        if (!isKeyChar(c)) return false;
    return true;
}

Result<NodePath> parseNodePath(std::string_view raw, const TreeLimits& limits) {
    if (raw.size() > limits.maxPathLength) return malformed("the path is too long");
    NodePath path;
    size_t start = 0;
    // Looping while start <= size turns an empty input, or a leading, trailing or doubled slash,
    // into an empty segment that isValidKey rejects; "users/u" gives the segments users and u.
    while (start <= raw.size()) {
        size_t slash = raw.find('/', start);
        if (slash == std::string_view::npos) slash = raw.size();
        std::string_view segment = raw.substr(start, slash - start);
        if (!isValidKey(segment, limits)) return malformed("the path has an invalid segment");
        path.segments.emplace_back(segment);
        // Checked after the push, so exactly maxDepth segments are still accepted.
        if (path.segments.size() > limits.maxDepth) return malformed("the path is too deep");
        start = slash + 1;
    }
    return path;
}

// Only paths at or below users/<uid> pass; the bare users node and other users' nodes are refused.
Status checkOwnership(const NodePath& path, const std::string& uid) {
    if (path.segments.size() < 2 || path.segments[0] != "users" || path.segments[1] != uid)
        return forbidden("the path lies outside the caller's own data");
    return success();
}

Result<nlohmann::json> parseUpdateBody(std::string_view body, const NodePath& at,
                                       const TreeLimits& limits) {
    if (body.size() > limits.maxBodyBytes) return Error{413, "the body is too large"};
    // The parser callback sees the depth before a deep value is built; past the limit the
    // parse stops at once instead of building the whole nest.
    const size_t allowedDepth = limits.maxDepth - std::min(limits.maxDepth, at.segments.size()) + 1;
    // allowedDepth is the depth left below `at`, plus one for the body's own map: with maxDepth 32
    // and at users/u it is 31. The min keeps the unsigned subtraction from wrapping, and
    // checkValue repeats the exact check afterwards.
    bool tooDeep = false;
    auto callback = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (static_cast<size_t>(depth) > allowedDepth) tooDeep = true;
        return !tooDeep;
    };
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(body.begin(), body.end(), callback);
    } catch (const nlohmann::json::exception&) {
        // Once the limit trips, the callback returns false for every later event, so any parse
        // error that follows is reported as too deep rather than as bad JSON.
        if (tooDeep) return malformed("the value nests too deep");
        return malformed("the body is not JSON");
    }
    if (tooDeep) return malformed("the value nests too deep");
    if (!parsed.is_object() || parsed.empty())
        return malformed("an update is a map of one or more children");
    // Depth starts at the segment count of `at`, so the checked depth is measured from the tree
    // root.
    if (auto error = checkValue(parsed, at.segments.size(), limits)) return *error;
    return parsed;
}

// Exact deletes of every ancestor of `at`, `at` itself included, remove any scalar leaf that would
// otherwise sit above the new children. Each named child then gets a subtree delete and its
// flattened leaves, and children not named are left alone. Example: at users/u with {"a":{"b":1}}
// gives the exact deletes users and users/u, the subtree delete users/u/a, and the leaf
// users/u/a/b = 1.
WriteBatch batchForUpdate(const NodePath& at, const nlohmann::json& children) {
    WriteBatch batch;
    std::string prefix;
    for (const auto& segment : at.segments) {
        prefix = joined(prefix, segment);
        batch.exactDeletes.push_back(prefix);
    }
    const std::string base = at.text();
    for (const auto& [key, value] : children.items()) {
        const std::string childPath = joined(base, key);
        batch.subtreeDeletes.push_back(childPath);
        flatten(childPath, value, batch.inserts);
    }
    return batch;
}

WriteBatch batchForRemoval(const NodePath& at) {
    WriteBatch batch;
    batch.subtreeDeletes.push_back(at.text());
    return batch;
}

// Returns null when no leaf lies at or under `at`.
nlohmann::json assembleTree(const NodePath& at, const std::vector<Leaf>& leaves) {
    const std::string base = at.text();
    nlohmann::json root;  // null
    for (const auto& leaf : leaves) {
        nlohmann::json value = nlohmann::json::parse(leaf.json, nullptr, false);
        // A leaf whose text does not parse is skipped rather than failing the read.
        if (value.is_discarded()) continue;
        // A leaf exactly at base means the node is a scalar, so that value is the whole answer.
        if (leaf.path == base) return value;
        // Skips leaves not strictly below base, such as users/ab when base is users/a.
        if (leaf.path.size() <= base.size() + 1 || leaf.path.compare(0, base.size(), base) != 0 ||
            leaf.path[base.size()] != '/')
            continue;
        nlohmann::json* node = &root;
        std::string_view rest = std::string_view(leaf.path).substr(base.size() + 1);
        while (true) {
            // An intermediate node that holds a scalar from an earlier leaf becomes a map,
            // dropping that scalar.
            if (!node->is_object()) *node = nlohmann::json::object();
            const size_t slash = rest.find('/');
            const std::string key(rest.substr(0, slash));
            node = &(*node)[key];
            if (slash == std::string_view::npos) break;
            rest = rest.substr(slash + 1);
        }
        *node = std::move(value);
    }
    return root;
}

}  // namespace tarnwick::cloud
