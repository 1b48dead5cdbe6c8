#pragma once

#include "platform/platform.h"

namespace norvellix {

// The freedesktop trash through QFile::moveToTrash, with the checks Qt leaves out: the data
// folder is made first (without it Qt 6.4 "trashes" into ./files of the current folder), the
// named item itself is trashed (a link as the link), and the place Qt reports must lie in a real
// trash folder.
class XdgTrash final : public RecycleBin {
public:
    void move_to_trash(const QString &path) override;
};

// Opens paths and addresses through QDesktopServices on the user-interface thread. A call from
// another thread is posted there and waited for at most kAnswerTimeoutMs (or the time given);
// a call given up on is dropped, so nothing opens after the caller was told it failed.
class QtDesktopOpener final : public DesktopOpener {
public:
    static constexpr int kAnswerTimeoutMs = 5000;

    explicit QtDesktopOpener(int answer_timeout_ms = kAnswerTimeoutMs);

    void open_path(const QString &path) override;
    bool open_url(const QUrl &url) override;

private:
    int answer_timeout_ms_;
};

} // namespace norvellix
