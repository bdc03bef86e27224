/*
 * Checks which relative paths may name a file in the cache, the reason given for each refusal, and
 * how a path is joined to the cache folder.
 */
#include "net/cache_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(CachePathTest, SubfoldersAreAllowedButNothingThatLeavesTheCache) {
    struct Case {
        std::wstring cachePath;
        std::optional<std::wstring> problem;
    };
    // Dots are judged per component between slashes, so ..hidden and name.. pass, while sub/.. is
    // refused although it would end inside the cache. The explicit length 3 keeps the NUL in the
    // last path.
    const std::vector<Case> cases = {
        {L"index.json", std::nullopt},
        {L"sub/dir/package.zip", std::nullopt},
        {L"..hidden", std::nullopt},
        {L"name..", std::nullopt},
        {L".meta/a b", std::nullopt},
        {L"", L"it is empty"},
        {L"/etc/passwd", L"it starts with \"/\""},
        {L"..", L"it has a \"..\" component"},
        {L"../escape.zip", L"it has a \"..\" component"},
        {L"sub/../../escape.zip", L"it has a \"..\" component"},
        {L"sub/..", L"it has a \"..\" component"},
        {L"./a.zip", L"it has a \".\" component"},
        {L"a/./b.zip", L"it has a \".\" component"},
        {L"a//b.zip", L"it has an empty component"},
        {L"sub/", L"it has an empty component"},
        {std::wstring(L"a\0b", 3), L"it holds a NUL character"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cachePathProblem(c.cachePath), c.problem)
            << std::string(c.cachePath.begin(), c.cachePath.end());
    }
}

TEST(CachePathTest, ErrorShowsTheRefusedPath) {
    // The NUL is written out as a backslash and a zero, so the message stays printable.
    EXPECT_EQ(
        invalidCachePathError(std::wstring(L"a\0b", 3), L"it holds a NUL character").entries.at(0).second,
        L"Invalid cache path 'a\\0b': it holds a NUL character");
}

TEST(CachePathTest, LocalPathJoinsWithOneSeparator) {
    // The accented letter becomes its two UTF-8 bytes, and a slash already ending the folder is
    // not doubled.
    EXPECT_EQ(cacheLocalPath("/data/cache", L"sub/f\u00e9.zip").string(), "/data/cache/sub/f\xc3\xa9.zip");
    EXPECT_EQ(cacheLocalPath("/data/cache/", L"index.json").string(), "/data/cache/index.json");
}

}  // namespace
}  // namespace qm
