#include "platform/linux/trash.h"

#include <gio/gio.h>

#include <memory>

namespace qm {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

bool moveToTrash(const boost::filesystem::path& path) {
    if (path.empty())
        return false;
    const std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path.c_str()));
    GError* rawError = nullptr;
    const bool trashed = g_file_trash(file.get(), nullptr, &rawError) != FALSE;
    const std::unique_ptr<GError, ErrorFree> error(rawError);
    return trashed;
}

}  // namespace qm
