#include "platform/linux/file_users.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/posix/unique_fd.h"
#include "tests/support/run_as_user.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;

std::vector<std::pair<pid_t, std::string>> entries(const std::vector<FileUser>& users) {
    std::vector<std::pair<pid_t, std::string>> result;
    for (const FileUser& user : users) {
        result.emplace_back(user.pid, user.name);
    }
    return result;
}

// A made-up /proc: each process folder holds only what a case needs.
class FakeProcTest : public testing::Test {
  protected:
    void SetUp() override {
        engine_ = folder_.writeFile("engine/Anvilbase", "engine");
        other_ = folder_.writeFile("engine/Other", "other");
        struct stat status {};
        ASSERT_EQ(::stat(engine_.c_str(), &status), 0);
        char text[32];
        std::snprintf(text, sizeof text, "%02x:%02x", major(status.st_dev), minor(status.st_dev));
        device_ = text;
        inode_ = std::to_string(status.st_ino);
    }

    fs::path process(int pid) const { return folder_.makeFolder("proc/" + std::to_string(pid)); }
    void descriptor(int pid, int fd, const fs::path& target) const {
        fs::create_directories(process(pid) / "fd");
        fs::create_symlink(target, process(pid) / "fd" / std::to_string(fd));
    }
    void executable(int pid, const std::string& target) const {
        fs::create_symlink(target, process(pid) / "exe");
    }
    void command(int pid, const std::string& name) const {
        folder_.writeFile("proc/" + std::to_string(pid) + "/comm", name + "\n");
    }
    void maps(int pid, const std::string& lines) const {
        folder_.writeFile("proc/" + std::to_string(pid) + "/maps", lines);
    }
    // A mapping line with the given device, inode and path.
    static std::string mapping(const std::string& device, const std::string& inode, const std::string& path) {
        return "7f0000000000-7f0000001000 r-xp 00000000 " + device + " " + inode + "                     " +
               path + "\n";
    }

    std::vector<FileUser> list(std::size_t maxCount = 4096) const {
        return listFileUsers(engine_, maxCount, folder_.path() / "proc");
    }

    test::TempFolder folder_;
    fs::path engine_;
    fs::path other_;
    std::string device_;
    std::string inode_;
};

TEST_F(FakeProcTest, FindsDescriptorsAndMappingsOncePerProcessInProcessOrder) {
    const std::string anonymous = "7f0000002000-7f0000003000 rw-p 00000000 00:00 0 \n";
    // A descriptor; the name from the executable.
    descriptor(12, 3, engine_);
    executable(12, "/usr/bin/Host App");
    command(12, "Host App");
    // The device and inode match under another path (an overlay); no executable link: the command name.
    maps(7, anonymous + mapping(device_, inode_, "/merged/engine/Anvilbase"));
    command(7, "short name");
    // Both match: one entry. The kernel marks a replaced executable " (deleted)".
    descriptor(30, 5, engine_);
    maps(30, mapping(device_, inode_, engine_.string()));
    executable(30, "/opt/daw/DAW (deleted)");
    // The path matches while device and inode do not.
    maps(40, mapping("00:01", "1", engine_.string()) + anonymous);
    executable(40, "/bin/host");
    // Neither name can be read.
    descriptor(60, 9, engine_);
    // Sorted by number, not by text.
    descriptor(100, 4, engine_);
    executable(100, "/bin/late");
    // Not users: another file, a deleted older engine, a mapping without a file, a folder that is no
    // process.
    descriptor(50, 3, other_);
    maps(50, anonymous);
    maps(41, mapping("00:01", "1", engine_.string() + " (deleted)"));
    maps(42, anonymous);
    descriptor(43, 3, engine_.string() + " (deleted)");
    folder_.makeFolder("proc/self");
    descriptor(0, 3, engine_);

    EXPECT_EQ(entries(list()),
              (std::vector<std::pair<pid_t, std::string>>{
                  {7, "short name"}, {12, "Host App"}, {30, "DAW"}, {40, "host"}, {60, ""}, {100, "late"}}));
    EXPECT_EQ(entries(list(2)),
              (std::vector<std::pair<pid_t, std::string>>{{7, "short name"}, {12, "Host App"}}));
}

TEST_F(FakeProcTest, AMissingFileOrProcessFolderGivesNoEntries) {
    descriptor(12, 3, engine_);
    EXPECT_EQ(list().size(), 1u);
    EXPECT_TRUE(listFileUsers(folder_.path() / "missing", 4096, folder_.path() / "proc").empty());
    EXPECT_TRUE(listFileUsers(engine_, 4096, folder_.path() / "no-proc").empty());
}

// Real processes: a copy of a program run from the engine's place, and a program holding the engine
// open.
class RunningProgram {
  public:
    explicit RunningProgram(const SpawnRequest& request) : child_(ChildProcess::spawn(request).child) {}
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        if (child_) {
            ::kill(child_->pid(), SIGKILL);
            child_->wait();
        }
    }
    pid_t pid() const { return child_ ? child_->pid() : -1; }

  private:
    std::unique_ptr<ChildProcess> child_;
};

TEST(FileUsersTest, ListsRunningProgramsThatMapOrHoldTheFile) {
    test::TempFolder folder;
    const fs::path engine = folder.makeFolder("Anvilbase.core/Contents/MacOS") / "Anvilbase";
    fs::copy_file("/bin/sleep", engine);
    fs::permissions(engine,
                    fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
    EXPECT_TRUE(listFileUsers(engine, 4096).empty());

    const RunningProgram host(SpawnRequest{engine.string(), {"300"}});
    ASSERT_GT(host.pid(), 0);
    std::unique_ptr<RunningProgram> holder;
    {
        const UniqueFd open(::open(engine.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(open);
        SpawnRequest request{"/bin/sleep", {"300"}};
        request.inheritedFds = {{open.get(), 3}};
        holder = std::make_unique<RunningProgram>(request);
    }
    ASSERT_GT(holder->pid(), 0);

    std::vector<std::pair<pid_t, std::string>> expected{{host.pid(), "Anvilbase"}, {holder->pid(), "sleep"}};
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<pid_t, std::string>> found;
    // The host maps its executable once it has started.
    EXPECT_TRUE(test::waitUntil([&] {
        found = entries(listFileUsers(engine, 4096));
        return found == expected;
    })) << found.size();

    holder.reset();
    EXPECT_EQ(entries(listFileUsers(engine, 4096)),
              (std::vector<std::pair<pid_t, std::string>>{{host.pid(), "Anvilbase"}}));
}

TEST(FileUsersTest, SkipsProcessesOfOtherUsersThatCannotBeRead) {
    QM_REQUIRE_PRIVILEGE_SPLIT();
    test::TempFolder folder;
    const fs::path file = folder.writeFile("engine", "engine", 0644);
    // This (root) process holds the file too; the other user may not look into it.
    const UniqueFd held(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(listFileUsers(file, 4096).size(), 1u);

    const test::RunResult result = test::runHelperAsUser("file_users_probe", {file.string()});
    ASSERT_TRUE(result.exitedWith(0)) << result.output;
    int self = 0;
    ASSERT_EQ(std::sscanf(result.output.c_str(), "self %d", &self), 1) << result.output;
    EXPECT_EQ(result.output,
              "self " + std::to_string(self) + "\n" + std::to_string(self) + " file_users_probe\n");
}

}  // namespace
}  // namespace qm
