#include "core/curl_library.h"

#include <QLibrary>

#include <atomic>

namespace norvellix {

namespace {

struct LoadedCurl {
    CurlApi api;
    QString error;
    bool ready = false;
    bool released = false;
};

std::atomic<bool> g_load_tried { false };

template <typename Function> bool resolve(QLibrary &library, const char *name, Function &slot)
{
    slot = reinterpret_cast<Function>(library.resolve(name));
    return slot != nullptr;
}

LoadedCurl load()
{
    g_load_tried.store(true);
    LoadedCurl loaded;
    // Kept loaded for the rest of the process: libcurl's global state lives in it.
    QLibrary library(QStringLiteral("curl"), 4);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        loaded.error = QStringLiteral("the HTTPS library could not be loaded: ") + library.errorString();
        return loaded;
    }
    CurlApi &api = loaded.api;
    const bool complete = resolve(library, "curl_global_init", api.global_init)
        && resolve(library, "curl_global_cleanup", api.global_cleanup)
        && resolve(library, "curl_easy_init", api.easy_init) && resolve(library, "curl_easy_cleanup", api.easy_cleanup)
        && resolve(library, "curl_easy_setopt", api.easy_setopt)
        && resolve(library, "curl_easy_getinfo", api.easy_getinfo)
        && resolve(library, "curl_easy_perform", api.easy_perform)
        && resolve(library, "curl_easy_strerror", api.easy_strerror)
        && resolve(library, "curl_slist_append", api.slist_append)
        && resolve(library, "curl_slist_free_all", api.slist_free_all);
    if (!complete) {
        loaded.error = QStringLiteral("the HTTPS library lacks a function the program needs");
        return loaded;
    }
    // Every libcurl call of the program comes through here, after this one set-up, so no call
    // of libcurl can run beside it; the libraries it sets up in turn (OpenSSL 3) do so safely
    // while other threads run.
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = QStringLiteral("the HTTPS library could not be initialised");
        return loaded;
    }
    loaded.ready = true;
    return loaded;
}

LoadedCurl &loaded_curl()
{
    // Initialised once, by the first caller, while any other waits.
    static LoadedCurl loaded = load();
    return loaded;
}

} // namespace

const CurlApi *curl_api(QString *error)
{
    LoadedCurl &loaded = loaded_curl();
    if (!loaded.ready) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

void release_curl_api()
{
    // A process that made no transfer has nothing to release, and loads nothing for it.
    if (!g_load_tried.load())
        return;
    LoadedCurl &loaded = loaded_curl();
    if (loaded.ready && !loaded.released) {
        loaded.released = true;
        loaded.api.global_cleanup();
    }
}

} // namespace norvellix
