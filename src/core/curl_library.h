#pragma once

#include <QString>

#include <curl/curl.h>

namespace norvellix {

// The libcurl functions the program calls. libcurl is loaded when the first transfer needs it
// rather than with the program: its thirty-odd libraries (TLS, Kerberos, LDAP, SSH and more)
// would otherwise be mapped and relocated at every start, for a release check and a feedback
// mail that run seldom.
struct CurlApi {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_global_cleanup) global_cleanup = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// libcurl, loaded and initialised by the first call in the process; nullptr when it cannot be,
// and `error` (when given) then says why. Safe from any thread.
const CurlApi *curl_api(QString *error = nullptr);

// Releases libcurl's global state when it was loaded. Only at the end of the process, when no
// transfer runs any more.
void release_curl_api();

} // namespace norvellix
