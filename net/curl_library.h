// CurlLibrary: the libcurl functions the HTTP requests use, bound when the first request is sent
// rather than linked, so that start-up (and the window's first frame) does not wait for libcurl and
// the TLS, Kerberos and LDAP libraries it pulls in.
#pragma once

#include <curl/curl.h>

#include "platform/linux/shared_library.h"

namespace qm {

struct CurlLibrary {
    CurlLibrary();

    SharedLibrary library{"libcurl.so.4"};
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_header) easyHeader;
    decltype(&curl_easy_pause) easyPause;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_cleanup) multiCleanup;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_perform) multiPerform;
    decltype(&curl_multi_poll) multiPoll;
    decltype(&curl_multi_wakeup) multiWakeup;
    decltype(&curl_multi_info_read) multiInfoRead;
    decltype(&curl_multi_strerror) multiStrerror;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
    decltype(&curl_url) urlNew;
    decltype(&curl_url_cleanup) urlCleanup;
    decltype(&curl_url_set) urlSet;
    decltype(&curl_url_get) urlGet;
    decltype(&curl_free) freeText;
};

// The process's one table: the first call loads libcurl.so.4, binds every function and runs
// libcurl's process-wide set-up, exactly once whichever thread gets there first. Throws
// std::runtime_error naming what is missing or failed; a later call then tries again.
const CurlLibrary& curlLibrary();

}  // namespace qm
