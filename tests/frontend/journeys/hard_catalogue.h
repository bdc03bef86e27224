// HardCatalogue: a catalogue no maker has published yet, as the journeys serve it. Forty hard products
// whose names run to 200 characters, are written in a dozen scripts and emoji, hold zero-width
// characters, a line feed, or brackets that look like mark-up; tag lines long and short, some rich;
// thirty releases from 1.0.0 to 3.9.0 with previews among them and notes of tens of kilobytes.
// The banks also come as VST3, so every tile can be chosen for installing. Release 3.7.0 is the
// newest stable one; 3.6.0 lacks the products the journey installs, so choosing
// it warns that they go. Only the packages of what the journey installs are served; plain products
// after the hard ones bring the products whose packages are missing to 250.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/src/common/util/utf.h"
#include "tests/app/fixture_catalogue.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/journey.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

struct HardProduct {
    std::string id;
    std::string fileName;
    // UTF-8, as the catalogue holds it; the display name may hold a line feed.
    std::string name;
    std::string tagLine;
    bool bank = false;
    bool free = false;
};

class HardCatalogue {
  public:
    static constexpr std::uint32_t kLatestStable = 0x030700;
    static constexpr std::uint32_t kWithoutInstalled = 0x030600;
    static constexpr const char* kLatestText = "3.7.0";
    static constexpr const char* kPremiumId = "alpha";
    static constexpr std::size_t kInstalledCount = 4;

    // A text of exactly n characters (code points): the words repeated and cut.
    static std::string repeatTo(const std::wstring& words, std::size_t n) {
        std::wstring text;
        while (text.size() < n)
            text += words;
        text.resize(n);
        return wideToUtf8(text);
    }

    static const std::vector<HardProduct>& products() {
        static const std::vector<HardProduct> list = [] {
            std::vector<HardProduct> p;
            const auto add = [&p](std::string name, std::string tagLine, bool bank = false,
                                  bool free = false) {
                const std::string number = std::to_string(p.size() + 1);
                const std::string id = "p" + std::string(number.size() < 2 ? "0" : "") + number;
                p.push_back({id, "P" + id.substr(1), std::move(name), std::move(tagLine), bank, free});
            };
            // The products the journey installs come first.
            add("[b]x[/b]", "Brackets that are no mark-up");
            add("<i>Italic</i> Delay", "Angle brackets");
            add("[b|Bold Markup]", "A name that looks like a bold span");
            add(repeatTo(L"Extraordinarily Long Analogue Modelled Tape Delay ", 200),
                repeatTo(L"A tag line that goes on and on ", 200), false, true);
            add(repeatTo(L"\u30a2\u30ca\u30ed\u30b0\u30fb\u30c6\u30fc\u30d7\u30c7\u30a3\u30ec\u30a4 ", 200),
                "\u65e5\u672c\u8a9e\u306e\u30bf\u30b0");
            add(repeatTo(L"\u6a21\u62df\u78c1\u5e26\u5ef6\u8fdf\u6548\u679c\u5668 ", 200), "\u4e2d\u6587");
            add(repeatTo(L"\uc544\ub0a0\ub85c\uadf8 \ud14c\uc774\ud504 \ub51c\ub808\uc774 ", 200),
                "\ud55c\uad6d\uc5b4");
            add(repeatTo(L"\u062a\u0623\u062e\u064a\u0631 \u0634\u0631\u064a\u0637\u064a "
                         L"\u062a\u0646\u0627\u0638\u0631\u064a ",
                         200),
                "\u0639\u0631\u0628\u064a");
            add(repeatTo(L"\u05d4\u05e9\u05d4\u05d9\u05d4 \u05d0\u05e0\u05dc\u05d5\u05d2\u05d9\u05ea ", 200),
                "\u05e2\u05d1\u05e8\u05d9\u05ea");
            add(repeatTo(L"\u090f\u0928\u093e\u0932\u0949\u0917 \u091f\u0947\u092a \u0921\u093f\u0932\u0947 ",
                         200),
                "\u0939\u093f\u0928\u094d\u0926\u0940");
            add(repeatTo(L"\u0e14\u0e35\u0e40\u0e25\u0e22\u0e4c\u0e40\u0e17\u0e1b ", 200),
                "\u0e44\u0e17\u0e22");
            add(repeatTo(L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ae "
                         L"\u0391\u03bd\u03c4\u03ae\u03c7\u03b7\u03c3\u03b7 ",
                         200),
                "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac");
            add(repeatTo(L"\u0410\u043d\u0430\u043b\u043e\u0433\u043e\u0432\u0430\u044f "
                         L"\u0437\u0430\u0434\u0435\u0440\u0436\u043a\u0430 ",
                         200),
                "\u0420\u0443\u0441\u0441\u043a\u0438\u0439");
            add(repeatTo(L"\U0001F3B8\U0001F525 Emoji Amp \U0001F3B9\U0001F941 ", 200), "\U0001F600 fun");
            add("Zero\u200bWidth\u200dJoiner\u00adSoft\ufe0fHyphen\ufeffMark", "Invisible characters");
            add("Two\nLine Delay", "A line feed\nin the tag line too");
            add("Chorus", "[b|Bold] rich tag line");
            add("Plug 2", "The second plug");
            add("Plug 10", "The tenth plug");
            add("\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03cc Reverb", "Greek");
            for (int i = 1; i <= 14; ++i)
                add("Groundkit Tool " + std::to_string(i) +
                        (i % 3 == 0 ? repeatTo(L" with a very long name that goes on", 150) : ""),
                    i % 2 == 0 ? repeatTo(L"long tag line ", 120) : "Short tag");
            add(repeatTo(L"Orchestral Strings Sample Library ", 200), "Strings", true);
            add("\u5f26\u697d\u30e9\u30a4\u30d6\u30e9\u30ea Bank", "Japanese bank", true);
            add("[c=x|Link] Bank", "Brackets in a bank", true);
            add("Piano Bank", "Keys", true, true);
            add("Drum Bank\nTwo", "Kits", true);
            add(repeatTo(L"\u0411\u0430\u043d\u043a \u0437\u0432\u0443\u043a\u043e\u0432 ", 200), "Cyrillic",
                true);
            // The journey's bundle holds the menu picture of "alpha": a premium product.
            p[3].id = kPremiumId;
            return p;
        }();
        return list;
    }

    // Plain products after the hard ones, whose packages are never served: an install of every
    // product not installed fails for 250 of them, the hard ones among them. Their names start with
    // a late character, so they stand below the hard ones in their group.
    static constexpr std::size_t kFailingCount = 250;
    static const std::vector<HardProduct>& extras() {
        static const std::vector<HardProduct> list = [] {
            std::vector<HardProduct> p;
            for (std::size_t i = 1; p.size() + products().size() < kFailingCount + kInstalledCount; ++i) {
                std::string number = std::to_string(i);
                number.insert(0, 3 - number.size(), '0');
                p.push_back({"f" + number, "F" + number,
                             wideToUtf8(L"\U0001F9F0 Failing Tool ") + number +
                                 (i % 5 == 0 ? repeatTo(L" with a longer name", 60) : ""),
                             "Never served"});
            }
            return p;
        }();
        return list;
    }

    // The products the journey installs: the first four, the premium one among them.
    static std::vector<HardProduct> installed() {
        return {products().begin(), products().begin() + kInstalledCount};
    }

    // The release index as the server serves it.
    static std::string index() {
        std::string releases;
        for (int i = 29; i >= 0; --i) {
            const std::uint32_t version = std::uint32_t((1 + i / 10) << 16 | (i % 10) << 8);
            const bool preview = version > kLatestStable || i % 7 == 3;
            std::string plugins =
                entry("core", "Anvilbase", "The engine", "Anvilbase", false, "anvilbase", version);
            std::vector<HardProduct> listed = products();
            listed.insert(listed.end(), extras().begin(), extras().end());
            for (std::size_t k = 0; k < listed.size(); ++k) {
                const HardProduct& product = listed[k];
                // Release 3.6.0 and those before 2.0.0 lack the installed products.
                if (k < kInstalledCount && (version == kWithoutInstalled || version < 0x020000))
                    continue;
                // Two appends: `"," + std::string` inserts at the front, which g++ 12 at -O3 reports as an
                // overlapping copy (-Wrestrict) that cannot happen.
                plugins += ',';
                plugins += entry(product.id, product.name, product.tagLine, product.fileName, product.free,
                                 product.bank ? "bank\", \"vst3" : "au\", \"vst3", version);
            }
            releases += std::string(releases.empty() ? "" : ",") + "{\"version\": \"" +
                        std::to_string(version) + "\", \"date\": \"" +
                        std::to_string(1500000000 + i * 2000000) + "\", \"notes\": \"" + json(notes(i)) +
                        "\"" + (preview ? ", \"preview\": \"true\"" : "") + ", \"plugins\": [" + plugins +
                        "]}";
        }
        return "{\"releases\": [" + releases + "]}";
    }

    // Serves the index and the packages of the engine and the installed products at 3.7.0.
    static void serve(JourneyServer& server) {
        server.scripted().setFallback(JourneyServer::cataloguePath("index.json"),
                                      ScriptedAnswer::ok(index()));
        TempFolder folder("qm-hard-catalogue-");
        const std::string core = "Anvilbase-" + std::string(kLatestText) + ".zip";
        ZipBuilder(folder.path() / core)
            .folder("Anvilbase.core/")
            .file("Anvilbase.core/Contents/Info.plist", FixtureCatalogue::infoPlist(kLatestText))
            .file("Anvilbase.core/Contents/MacOS/Anvilbase", "code of the engine", 0755)
            .close();
        server.scripted().setFallback(JourneyServer::cataloguePath(core),
                                      ScriptedAnswer::ok(readFileText(folder.path() / core)));
        for (const HardProduct& product : installed()) {
            const std::string file = packageName(product, kLatestStable);
            FixtureCatalogue::pluginPackage(folder.path() / file, product.fileName, kLatestText);
            server.scripted().setFallback(JourneyServer::cataloguePath(file),
                                          ScriptedAnswer::ok(readFileText(folder.path() / file)));
        }
    }

  private:
    static std::string versionText(std::uint32_t version) {
        return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xff) + "." +
               std::to_string(version & 0xff);
    }

    static std::string packageName(const HardProduct& product, std::uint32_t version) {
        return product.fileName + "-" + versionText(version) + ".zip";
    }

    static std::string entry(const std::string& id, const std::string& name, const std::string& tagLine,
                             const std::string& fileName, bool free, const std::string& formats,
                             std::uint32_t version) {
        const std::string package = id == "core" ? "Anvilbase-" + versionText(version) + ".zip"
                                                 : fileName + "-" + versionText(version) + ".zip";
        return "{\"id\": \"" + id + "\", \"displayName\": \"" + json(name) + "\", \"fileName\": \"" +
               fileName + "\", \"packageMac\": \"" + package + "\", \"tagLine\": \"" + json(tagLine) + "\"" +
               (free ? ", \"free\": \"true\"" : "") + ", \"formats\": [\"" + formats + "\"]}";
    }

    // Notes of about a kilobyte and a half, with bullets in several scripts; the newest stable
    // release's run to about twelve.
    static std::string notes(int release) {
        std::string text = "Release notes of build " + std::to_string(release) + "\n";
        const int bullets = release == 27 ? 120 : 14;
        for (int i = 0; i < bullets; ++i) {
            text += "* ";
            text += i % 4 == 0   ? "\u30c6\u30fc\u30d7\u306e\u63fa\u308c\u3092\u76f4\u3057\u307e\u3057\u305f "
                    : i % 4 == 1 ? "[b|Fixed] a crash when the host closes a window while a preset loads "
                    : i % 4 == 2 ? "\u0418\u0441\u043f\u0440\u0430\u0432\u043b\u0435\u043d\u0430 "
                                   "\u043e\u0448\u0438\u0431\u043a\u0430 "
                                 : "Improved the sound of the filter at high resonance ";
            text += "and the meters now follow the output level more closely than before.\n";
        }
        return text;
    }

    static std::string json(const std::string& text) {
        std::string escaped;
        for (const char c : text) {
            if (c == '\n')
                escaped += "\\n";
            else if (c == '"' || c == '\\')
                escaped += std::string("\\") + c;
            else
                escaped += c;
        }
        return escaped;
    }
};

}  // namespace qm::test
