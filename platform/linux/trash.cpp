#include "platform/linux/trash.h"

#include <gio/gio.h>

#include <exception>
#include <memory>

#include "platform/linux/shared_library.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

// GIO and the GLib it needs are loaded at the first move to the trash: a run that never trashes
// anything (nearly every run) does not load them before its first frame.
struct Gio {
    SharedLibrary library{"libgio-2.0.so.0"};
    decltype(&g_file_new_for_path) fileNewForPath;
    decltype(&g_file_trash) fileTrash;
    decltype(&g_object_unref) objectUnref;
    decltype(&g_error_free) errorFree;

    Gio() {
        library.bind(fileNewForPath, "g_file_new_for_path");
        library.bind(fileTrash, "g_file_trash");
        library.bind(objectUnref, "g_object_unref");
        library.bind(errorFree, "g_error_free");
    }
};

// Throws std::runtime_error when GIO is missing; the next call tries again.
const Gio& gio() {
    static const Gio loaded;
    return loaded;
}

}  // namespace

bool moveToTrash(const boost::filesystem::path& path) {
    if (path.empty())
        return false;
    const Gio* api = nullptr;
    try {
        api = &gio();
    } catch (const std::exception& failure) {
        logWarning(L"Cannot move to the trash: " + utf8ToWide(failure.what()));
        return false;
    }
    const auto unref = [api](GFile* file) { api->objectUnref(file); };
    const std::unique_ptr<GFile, decltype(unref)> file(api->fileNewForPath(path.c_str()), unref);
    GError* rawError = nullptr;
    const bool trashed = api->fileTrash(file.get(), nullptr, &rawError) != FALSE;
    if (rawError != nullptr) {
        api->errorFree(rawError);
    }
    return trashed;
}

}  // namespace qm
