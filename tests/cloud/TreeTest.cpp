/*
 * Table tests of the cloud tree's input checks under the default TreeLimits. They cover node path
 * parsing with its segment, length and depth limits, whether a path is owned by a user, and update
 * body parsing. Rejections are checked by HTTP status: 400 for malformed input, 403 for a subtree
 * of another user and 413 for an oversize body.
 */
#include <gtest/gtest.h>

#include "cloud/Tree.h"

namespace tarnwick::cloud {
namespace {

const TreeLimits kLimits;

// Joins times copies of part with the separator between them; for example, ("a", 3, "/") gives
// "a/a/a".
std::string repeated(const std::string& part, int times, const std::string& separator) {
    std::string out;
    for (int i = 0; i < times; ++i) out += (i ? separator : "") + part;
    return out;
}

struct PathCase {
    const char* name;
    std::string raw;
    bool valid;
};

TEST(NodePathTest, OneSpellingPerNodeEverythingElseMalformed) {
    // The 128 and 32 rows sit on the limits and the 129 and 33 rows one past them. The last row is
    // six segments of 100 characters, 605 characters with slashes, which stays within the depth
    // limit.
    const PathCase cases[] = {
        {"plain", "users/u1/backups", true},
        {"backup uuid", "users/u1/backups/0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"empty", "", false},
        {"leading slash", "/users/u1", false},
        {"trailing slash", "users/u1/", false},
        {"empty segment", "users//u1", false},
        {"dot dot", "users/u2/../u1", false},
        {"dot", "users/./u1", false},
        {"escaped dots", "users/%2e%2e/u1", false},
        {"escaped slash", "users/u1%2Fbackups", false},
        {"escaped letter", "users/u%31", false},
        {"backslash", "users\\u1", false},
        {"space", "users/u 1", false},
        {"key of 128", "users/u1/" + std::string(128, 'k'), true},
        {"key of 129", "users/u1/" + std::string(129, 'k'), false},
        {"32 deep", repeated("a", 32, "/"), true},
        {"33 deep", repeated("a", 33, "/"), false},
        {"over 512 characters", repeated(std::string(100, 'a'), 6, "/"), false},
    };
    for (const auto& c : cases) {
        auto parsed = parseNodePath(c.raw, kLimits);
        EXPECT_EQ(parsed.ok(), c.valid) << c.name;
        if (parsed.ok()) {
            // A valid path keeps its exact spelling, so each node has one accepted text.
            EXPECT_EQ(parsed->text(), c.raw) << c.name;
        }
        if (!parsed.ok()) {
            EXPECT_EQ(parsed.error().status, 400) << c.name;
        }
    }
}

TEST(NodePathTest, OnlyTheCallersOwnSubtreeIsOpen) {
    const struct {
        const char* raw;
        bool allowed;
    } cases[] = {
        {"users/u1", true},
        {"users/u1/backups/x", true},
        {"users/u10/backups", false},
        {"users/u2/backups", false},
        {"users", false},
        {"backups/u1", false},
        {"u1/users/u1", false},
    };
    for (const auto& c : cases) {
        auto path = parseNodePath(c.raw, kLimits);
        ASSERT_TRUE(path.ok()) << c.raw;
        // users/u10 is refused for u1, so ownership compares whole segments, not a text prefix;
        // users alone is refused as well.
        auto owned = checkOwnership(path.value(), "u1");
        EXPECT_EQ(owned.ok(), c.allowed) << c.raw;
        if (!owned.ok()) {
            EXPECT_EQ(owned.error().status, 403) << c.raw;
        }
    }
}

TEST(UpdateBodyTest, AcceptsMapsOfStringsNumbersAndRemovalsOnly) {
    // The deep nest row wraps 1 in 200 levels of objects and is rejected as malformed, not as
    // oversize.
    const struct {
        const char* name;
        std::string body;
        int status;  // 0: accepted
    } cases[] = {
        {"backup record",
         R"({"B1":{"uuid":"B1","data":"AAE=","createdDate":1.5e9,"chainCount":2,"timerCount":3,"version":0}})",
         0},
        {"removal", R"({"B1":null})", 0},
        {"not JSON", "{", 400},
        {"array", "[1]", 400},
        {"string", R"("x")", 400},
        {"empty map", "{}", 400},
        {"boolean", R"({"a":true})", 400},
        {"array child", R"({"a":[1,2]})", 400},
        {"bad key", R"({"a b":1})", 400},
        {"bad nested key", R"({"a":{"..":1}})", 400},
        {"deep nest", repeated(R"({"a":)", 200, "") + "1" + std::string(200, '}'), 400},
        {"oversize", R"({"a":")" + std::string(kLimits.maxBodyBytes, 'x') + "\"}", 413},
    };
    // The oversize body's string alone is maxBodyBytes long, so the JSON around it pushes the body
    // past the limit and gives 413.
    auto at = parseNodePath("users/u1/backups", kLimits);
    ASSERT_TRUE(at.ok());
    for (const auto& c : cases) {
        auto parsed = parseUpdateBody(c.body, at.value(), kLimits);
        EXPECT_EQ(parsed.ok() ? 0 : parsed.error().status, c.status) << c.name;
    }
}

TEST(UpdateBodyTest, DepthCountsThePathAndTheValueTogether) {
    auto shallow = parseNodePath("users/u1", kLimits);
    // The deep path is users/u1 plus 29 d segments, 31 in all. Three nested keys take it past the
    // 32 that a path alone may reach, while the shallow path, 2 plus 3, passes.
    auto deep = parseNodePath(repeated("users/u1", 1, "") + "/" + repeated("d", 29, "/"), kLimits);
    ASSERT_TRUE(shallow.ok() && deep.ok());
    const std::string nested = R"({"a":{"b":{"c":1}}})";
    EXPECT_TRUE(parseUpdateBody(nested, shallow.value(), kLimits).ok());
    EXPECT_FALSE(parseUpdateBody(nested, deep.value(), kLimits).ok());
}

}  // namespace
}  // namespace tarnwick::cloud
