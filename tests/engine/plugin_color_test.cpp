#include "engine/plugin_color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qm {
namespace {

TEST(PluginColorTest, ReadsHexadecimalTextAsAnOpaqueColour) {
    struct Case {
        std::optional<std::wstring> text;
        std::uint32_t color;
    };
    const Case cases[] = {
        {L"ff8800", 0xFFFF8800},   {L"0x00ff00", 0xFF00FF00}, {L"0X0000FF", 0xFF0000FF},
        {L"  12ab", 0xFF0012AB},    // leading white space
        {L"abcxyz", 0xFF000ABC},    // reading stops at the first other character
        {L"-1", 0xFFFFFFFF},        // a sign is read; the alpha is set anyway
        {L"7fffffff", 0xFFFFFFFF},  // the largest value that fits
        {L"80000000", 0xFFFF00FF},  // beyond the signed range
        {L"#ff8800", 0xFFFF00FF},   // no digits where reading starts
        {L"", 0xFFFF00FF},         {L"zz", 0xFFFF00FF},       {std::nullopt, 0xFFFF00FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pluginColorFromText(c.text), c.color)
            << (c.text ? std::string(c.text->begin(), c.text->end()) : "none");
    }
}

}  // namespace
}  // namespace qm
