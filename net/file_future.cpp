#include "net/file_future.h"

namespace qm {

FileFuture::~FileFuture() = default;

}  // namespace qm
