/*
 * Builds a file system in three steps: attach() ties an unnamed image file to a loop device,
 * format() runs mkfs.ext4 on that device, and the constructor mounts it. The first step that fails
 * leaves its reason in problem_ and stops the rest without throwing. The destructor therefore runs
 * after a partial setup too, and undoes just what mounted_ and attached_ say was done.
 */
#include "tests/support/loop_file_system.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace qm::test {

namespace {

// Reads errno, so it belongs right after the call that failed.
std::string failed(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

LoopFileSystem::LoopFileSystem(const boost::filesystem::path& at, std::uint64_t bytes) : at_(at) {
    if (!attach(bytes) || !format()) {
        return;
    }
    if (::mount(deviceName_.c_str(), at_.c_str(), "ext4", 0, nullptr) != 0) {
        problem_ = failed("mounting " + deviceName_ + " as ext4");
        return;
    }
    mounted_ = true;
}

LoopFileSystem::~LoopFileSystem() {
    // Unmounting comes before the detach, as a mounted file system still uses the device. If files
    // in it are open, the plain unmount fails, and MNT_DETACH takes it out of the tree now and
    // finishes once they close.
    if (mounted_ && ::umount2(at_.c_str(), 0) != 0) {
        ::umount2(at_.c_str(), MNT_DETACH);
    }
    // Set to clear itself, the device lets its image go when the last user does.
    if (attached_) {
        ::ioctl(device_.get(), LOOP_CLR_FD, 0);
    }
}

bool LoopFileSystem::attach(std::uint64_t bytes) {
    // The image lies beside the mount point, and goes with its last descriptor.
    const UniqueFd image(::open(at_.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // The file is sparse: it has its full size at once but takes disk blocks only as they are
    // written.
    if (!image || ::ftruncate(image.get(), static_cast<off_t>(bytes)) != 0) {
        problem_ = failed("making an image file beside " + at_.string());
        return false;
    }
    const UniqueFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!control) {
        problem_ = failed("opening /dev/loop-control");
        return false;
    }
    // Another process may take the free device first: then ask again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // This names a free device without reserving it, so another process can attach to it
        // before LOOP_SET_FD below.
        const int number = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (number < 0) {
            problem_ = failed("asking for a free loop device");
            return false;
        }
        deviceName_ = "/dev/loop" + std::to_string(number);
        device_.reset(::open(deviceName_.c_str(), O_RDWR | O_CLOEXEC));
        if (!device_) {
            problem_ = failed("opening " + deviceName_);
            return false;
        }
        // The device keeps its own reference to the image, so closing the descriptor on return
        // does not lose the file.
        if (::ioctl(device_.get(), LOOP_SET_FD, image.get()) == 0) {
            // Set before the next ioctl, so that the destructor detaches the device even when
            // setting the flags fails.
            attached_ = true;
            loop_info64 info{};
            info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (::ioctl(device_.get(), LOOP_SET_STATUS64, &info) != 0) {
                problem_ = failed("setting up " + deviceName_);
                return false;
            }
            return true;
        }
        // Only EBUSY means that the device was lost to another process; a new try would not cure
        // other errors. errno is still the ioctl's when failed() reads it below.
        if (errno != EBUSY) {
            break;
        }
    }
    problem_ = failed("attaching an image to " + deviceName_);
    return false;
}

bool LoopFileSystem::format() {
    // -F keeps mkfs from asking questions, and -m 0 reserves no blocks for root.
    std::vector<std::string> arguments = {"mkfs.ext4", "-q", "-F",           "-m",
                                          "0",         "-O", "^has_journal", deviceName_};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The PATH is searched first, then the two system folders, which an ordinary user's PATH may
    // lack.
    for (const char* program : {"mkfs.ext4", "/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"}) {
        pid_t child = 0;
        const int error = ::posix_spawnp(&child, program, nullptr, nullptr, argv.data(), environ);
        if (error == ENOENT) {
            continue;
        }
        if (error != 0) {
            // posix_spawnp returns its error instead of setting errno, which failed() reads.
            errno = error;
            problem_ = failed("starting mkfs.ext4");
            return false;
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A program that ran and failed ends the search; the next name is tried only when one was
        // not found.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            problem_ = "mkfs.ext4 failed on " + deviceName_;
            return false;
        }
        return true;
    }
    problem_ = "mkfs.ext4 is not installed";
    return false;
}

}  // namespace qm::test
