/*
 * Supplies the default openFile, which opens whatever path localPath reports.
 */
#include "net/file_future.h"

namespace qm {

FileFuture::~FileFuture() = default;

CachedFile FileFuture::openFile() const {
    return openCachedFile({}, localPath());
}

}  // namespace qm
