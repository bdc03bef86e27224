// DataLoader: the service through which the system obtains a file of the maker's server. The caller
// names it by its path below the server base URL and by its path below the download cache folder, and
// gets a FileFuture at once. Online the file is downloaded into the cache first; offline it is read
// from the cache that an offline payload filled.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "net/file_future.h"
#include "net/http_request_task.h"

namespace qm {

class DataLoader {
  public:
    virtual ~DataLoader();

    // A plain request of the server's urlPath, already queued; empty offline.
    virtual boost::shared_ptr<HTTPRequestTask> request(const std::wstring& urlPath) = 0;

    // The future of the file at cachePath (a relative path below the cache folder; one that could lead
    // out of it makes a future that fails). Never empty, already queued. allowStaleCopy: a failed
    // download is answered with the copy already in the cache. reuse: a future of the same cache path
    // that is still alive is returned in place of a new one, and a new one is remembered for later
    // loads; callers that pass reuse use one thread at a time.
    virtual boost::shared_ptr<FileFuture> load(const std::wstring& urlPath, const std::wstring& cachePath,
                                               bool allowStaleCopy, bool reuse) = 0;

    // True when every load is answered from the download cache and the server is never asked (an
    // offline run): what such a loader gives says nothing about whether the server can be reached.
    virtual bool readsOnlyTheCache() const { return false; }

  protected:
    DataLoader() = default;
    DataLoader(const DataLoader&) = delete;
    DataLoader& operator=(const DataLoader&) = delete;
};

}  // namespace qm
