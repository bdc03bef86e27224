#include "platform/linux/desktop_open.h"

#include <gtest/gtest.h>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/child_reaper.h"
#include "tests/support/fake_program.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

TEST(DesktopOpenTest, OnlyWebAndMailLinksAreOpenable) {
    struct Case {
        const wchar_t* url;
        bool openable;
    };
    for (const Case& c :
         {Case{L"http://example.com/", true}, Case{L"HTTPS://example.com/a?b=c", true},
          Case{L"mailto:support@example.com?subject=Bug%20Report", true}, Case{L"-http://example.com", false},
          Case{L"--help", false}, Case{L"file:///etc/passwd", false}, Case{L"javascript:alert(1)", false},
          Case{L"ftp://example.com", false}, Case{L" http://example.com", false},
          Case{L"http://example.com/\nsecond", false}, Case{L"http:", false}, Case{L"", false}}) {
        SCOPED_TRACE(std::string(c.url, c.url + std::wcslen(c.url)));
        EXPECT_EQ(isOpenableUrl(c.url), c.openable);
    }
}

// A fake "xdg-open" first on PATH; each call leaves a file with its arguments, one per line.
class FakeOpener {
  public:
    FakeOpener() { fake_.folder().makeFolder("calls"); }

    // The argument lists of the calls, once `count` calls have finished.
    std::set<std::vector<std::string>> calls(std::size_t count) const {
        std::set<std::vector<std::string>> result;
        test::waitUntil([&] {
            result.clear();
            for (const auto& file : fs::directory_iterator(fake_.folder().path() / "calls")) {
                if (file.path().filename().string().front() == '.')
                    continue;
                std::ifstream in(file.path().string());
                std::vector<std::string> arguments;
                for (std::string line; std::getline(in, line);)
                    arguments.push_back(line);
                result.insert(arguments);
            }
            return result.size() >= count;
        });
        return result;
    }

  private:
    test::FakeProgram fake_{"xdg-open",
                            "#!/bin/sh\n"
                            "calls=\"$(dirname \"$0\")/calls\"\n"
                            "printf '%s\\n' \"$@\" > \"$calls/.$$\" && mv \"$calls/.$$\" \"$calls/$$\"\n"};
};

TEST(DesktopOpenTest, OpenerGetsTheLinkOrFolderAsOneArgument) {
    FakeOpener opener;
    test::TempFolder folder;
    const fs::path existing = folder.makeFolder("a folder; $(id)");
    const fs::path file = folder.writeFile("file.txt", "text");

    EXPECT_TRUE(openUrl(L"https://example.com/a b?c=$(id)&d='e'"));
    EXPECT_FALSE(openUrl(L"-https://example.com"));
    EXPECT_TRUE(openFolder(existing));
    EXPECT_FALSE(openFolder(file));
    EXPECT_FALSE(openFolder(folder.path() / "missing"));
    EXPECT_EQ(opener.calls(2), (std::set<std::vector<std::string>>{{"https://example.com/a b?c=$(id)&d='e'"},
                                                                   {existing.string()}}));
}

TEST(DesktopOpenTest, AnOpenerThatIsMissingOrFailsIsLoggedWithTheTarget) {
    struct Case {
        const char* name;
        const char* opener;  // the fake's script; none: no opener on PATH
        bool started;
        const wchar_t* logged;  // none: nothing logged
    };
    const Case cases[] = {
        {"missing", nullptr, false, L"xdg-open could not be started"},
        {"failing", "#!/bin/sh\nexit 3\n", true, L"xdg-open ended with code 3"},
        {"working", "#!/bin/sh\nexit 0\n", true, nullptr},
    };
    test::processSandboxRoot();  // the log lies below it, and Paths sees its root first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder empty;
        std::optional<test::ScopedEnvironment> path;
        std::optional<test::FakeProgram> opener;
        if (c.opener) {
            opener.emplace("xdg-open", c.opener);
        } else {
            path.emplace("PATH", empty.path().string());
        }
        test::LogCapture log;
        EXPECT_EQ(openUrl(L"https://example.com/page"), c.started);
        // The opener is not waited for: its end shows once the reaper has collected it.
        ASSERT_TRUE(test::waitUntil([] { return ChildReaper::instance().pendingCount() == 0; }));
        if (c.logged) {
            EXPECT_TRUE(test::waitUntil([&] { return log.countContaining(c.logged) == 1; }));
            EXPECT_EQ(log.countContaining(L"Could not open \"https://example.com/page\""), 1);
        } else {
            EXPECT_TRUE(log.warningTexts().empty());
        }
    }
}

}  // namespace
}  // namespace qm
