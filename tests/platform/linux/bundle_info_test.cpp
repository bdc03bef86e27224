#include "platform/linux/bundle_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {
namespace fs = boost::filesystem;

std::wstring plistText(const std::wstring& entries) {
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           L"<plist version=\"1.0\"><dict>" +
           entries + L"</dict></plist>\n";
}

const std::wstring kFullEntries =
    L"<key>CFBundleName</key><string>Quillmarsh Synth \u00e9</string>"
    L"<key>ProductId</key><string>qm.synth</string>"
    L"<key>CFBundleShortVersionString</key><string>1.2.3</string>"
    L"<key>CFBundleExecutable</key><string>Quillmarsh Synth</string>";

void expectFull(const BundleInfo& info) {
    EXPECT_EQ(info.name, L"Quillmarsh Synth \u00e9");
    EXPECT_EQ(info.productId, L"qm.synth");
    EXPECT_EQ(info.version, 0x010203u);
    EXPECT_EQ(info.executable, L"Quillmarsh Synth");
}

void expectEmpty(const BundleInfo& info) {
    EXPECT_EQ(info.name, L"");
    EXPECT_EQ(info.productId, L"");
    EXPECT_EQ(info.version, 0u);
    EXPECT_EQ(info.executable, L"");
}

TEST(BundleInfo, ReadsTheFourEntriesFromPlistText) {
    expectFull(BundleInfo::fromPlistText(plistText(kFullEntries)));
}

TEST(BundleInfo, VersionIsZeroWhenMissingOrUnreadable) {
    struct Case {
        const char* label;
        std::wstring entries;
        std::uint32_t version;
    };
    const Case cases[] = {
        {"missing", L"<key>CFBundleName</key><string>X</string>", 0},
        {"not a string", L"<key>CFBundleShortVersionString</key><integer>3</integer>", 0},
        {"two parts", L"<key>CFBundleShortVersionString</key><string>2.1</string>", 0},
        {"four parts", L"<key>CFBundleShortVersionString</key><string>2.10.7.99</string>", 0x020A07},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BundleInfo::fromPlistText(plistText(c.entries)).version, c.version) << c.label;
}

TEST(BundleInfo, TextThatIsNotADictionaryGivesTheEmptyRecord) {
    for (const std::wstring& text :
         {std::wstring(), std::wstring(L"not a plist at all"),
          std::wstring(L"<plist><dict><key>CFBundleName</key>"),
          std::wstring(L"<?xml version=\"1.0\"?><plist "
                       L"version=\"1.0\"><array><string>1.2.3</string></array></plist>")})
        expectEmpty(BundleInfo::fromPlistText(text));
    expectEmpty(BundleInfo::fromDictionary(nullptr));
}

TEST(BundleInfo, ReadsXmlAndBinaryInfoPlistOfABundle) {
    test::TempFolder folder;
    folder.writeFile("Xml.vst3/Contents/Info.plist", [] {
        std::string bytes;
        for (wchar_t c : plistText(kFullEntries))
            bytes += c < 0x80 ? std::string(1, char(c)) : "\xc3\xa9";
        return bytes;
    }());
    expectFull(BundleInfo::fromBundle(folder.path() / "Xml.vst3"));

    // The same dictionary in the binary form.
    plist_t dict = ::plist_new_dict();
    ::plist_dict_set_item(dict, "CFBundleName", ::plist_new_string("Quillmarsh Synth \xc3\xa9"));
    ::plist_dict_set_item(dict, "ProductId", ::plist_new_string("qm.synth"));
    ::plist_dict_set_item(dict, "CFBundleShortVersionString", ::plist_new_string("1.2.3"));
    ::plist_dict_set_item(dict, "CFBundleExecutable", ::plist_new_string("Quillmarsh Synth"));
    expectFull(BundleInfo::fromDictionary(dict));
    char* binary = nullptr;
    uint32_t length = 0;
    ::plist_to_bin(dict, &binary, &length);
    ::plist_free(dict);
    ASSERT_NE(binary, nullptr);
    const std::unique_ptr<char, decltype(&std::free)> owned(binary, &std::free);
    folder.writeFile("Bin.component/Contents/Info.plist", std::string_view(binary, length));
    expectFull(BundleInfo::fromBundle(folder.path() / "Bin.component"));
}

TEST(BundleInfo, BundleWithoutReadableInfoPlistGivesTheEmptyRecord) {
    test::TempFolder folder;
    folder.makeFolder("NoPlist.vst3/Contents");
    folder.writeFile("Empty.vst3/Contents/Info.plist", "");
    folder.makeFolder("Folder.vst3/Contents/Info.plist");
    folder.writeFile("Garbage.vst3/Contents/Info.plist", std::string("bplist00\xff\xff\xff garbage", 20));
    // A fifo nobody writes to would block a reader that waits for data.
    folder.makeFolder("Fifo.vst3/Contents");
    ASSERT_EQ(::mkfifo((folder.path() / "Fifo.vst3/Contents/Info.plist").c_str(), 0666), 0);
    for (const char* bundle :
         {"Missing.vst3", "NoPlist.vst3", "Empty.vst3", "Folder.vst3", "Garbage.vst3", "Fifo.vst3"}) {
        SCOPED_TRACE(bundle);
        expectEmpty(BundleInfo::fromBundle(folder.path() / bundle));
    }
}

// The XML reader of the plist library aborts the process on a NUL inside a string: such a file,
// planted in a shared plug-in folder, must read as unreadable, not end every later run.
TEST(BundleInfo, XmlWithANulByteGivesTheEmptyRecord) {
    const std::wstring entries = L"<key>CFBundleName</key><string>a" + std::wstring(1, L'\0') +
                                 L"b</string><key>CFBundleShortVersionString</key><string>1.2.3</string>";
    expectEmpty(BundleInfo::fromPlistText(plistText(entries)));

    test::TempFolder folder;
    std::string bytes;
    for (wchar_t c : plistText(entries))
        bytes += static_cast<char>(c);
    folder.writeFile("Nul.vst3/Contents/Info.plist", bytes);
    expectEmpty(BundleInfo::fromBundle(folder.path() / "Nul.vst3"));
}

}  // namespace
}  // namespace qm
