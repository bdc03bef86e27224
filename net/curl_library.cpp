/*
 * Looks up the libcurl functions by name and runs libcurl's global set-up. The constructor binds
 * before it initialises, because globalInit is itself one of the bound pointers. Callers get the
 * finished table through curlLibrary(), which hands out the same const object on every successful
 * call.
 */
#include "net/curl_library.h"

#include <stdexcept>

namespace qm {

CurlLibrary::CurlLibrary() {
    library.bind(globalInit, "curl_global_init");
    library.bind(easyInit, "curl_easy_init");
    library.bind(easyCleanup, "curl_easy_cleanup");
    library.bind(easySetopt, "curl_easy_setopt");
    library.bind(easyGetinfo, "curl_easy_getinfo");
    library.bind(easyHeader, "curl_easy_header");
    library.bind(easyPause, "curl_easy_pause");
    library.bind(easyStrerror, "curl_easy_strerror");
    library.bind(multiInit, "curl_multi_init");
    library.bind(multiCleanup, "curl_multi_cleanup");
    library.bind(multiAddHandle, "curl_multi_add_handle");
    library.bind(multiRemoveHandle, "curl_multi_remove_handle");
    library.bind(multiPerform, "curl_multi_perform");
    library.bind(multiPoll, "curl_multi_poll");
    library.bind(multiWakeup, "curl_multi_wakeup");
    library.bind(multiInfoRead, "curl_multi_info_read");
    library.bind(multiStrerror, "curl_multi_strerror");
    library.bind(slistAppend, "curl_slist_append");
    library.bind(slistFreeAll, "curl_slist_free_all");
    library.bind(urlNew, "curl_url");
    library.bind(urlCleanup, "curl_url_cleanup");
    library.bind(urlSet, "curl_url_set");
    library.bind(urlGet, "curl_url_get");
    library.bind(freeText, "curl_free");
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw std::runtime_error("libcurl could not be initialised");
    }
}

const CurlLibrary& curlLibrary() {
    // The language lets one thread construct this static while others wait, so the set-up does not
    // run twice at once. If the constructor throws, the next call tries again.
    static const CurlLibrary loaded;
    return loaded;
}

}  // namespace qm
