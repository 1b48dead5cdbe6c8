#include "app/update_offer.h"

#include "app/dialogs.h"
#include "base/diag.h"
#include "app/tray_icon.h"
#include "platform/platform.h"
#include "platform/private_folder.h"
#include "platform/process_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace norvellix {

namespace {

// Only an https address with a host is downloaded from.
bool is_https_address(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Closes the progress dialog however the download ends.
class ProgressDialogCloser {
public:
    explicit ProgressDialogCloser(ProgressDialog &dialog)
        : dialog_(dialog)
    {
    }
    ~ProgressDialogCloser() { dialog_.close(); }
    ProgressDialogCloser(const ProgressDialogCloser &) = delete;
    ProgressDialogCloser &operator=(const ProgressDialogCloser &) = delete;

private:
    ProgressDialog &dialog_;
};

const QString kUpdateFailedTitle = QStringLiteral("Update Failed");
const QString kUpdateNotVerifiedText
    = QStringLiteral("Norvellix could not verify the downloaded installer, so the update was stopped.");

} // namespace

StartupUpdateOffer::StartupUpdateOffer(
    UpdateOfferHost host, Dialogs &dialogs, Updater &updater, ProcessLauncher &launcher, QString current_version)
    : host_(std::move(host))
    , dialogs_(dialogs)
    , updater_(updater)
    , launcher_(launcher)
    , current_version_(std::move(current_version))
{
}

void StartupUpdateOffer::_run_startup_update_check()
{
    try {
        const ReleaseInfo release = updater_.get_latest_release_info();
        if (!release.success)
            return;
        if (!release.version || release.version->isEmpty())
            return;
        if (version_key(release.version) <= version_key(current_version_))
            return;
        _startup_update_release = release;
        _prompt_for_startup_update(release);
    } catch (...) {
        diag_line(QStringLiteral("Update check failed at startup: ") + current_error_text());
    }
}

void StartupUpdateOffer::_prompt_for_startup_update(const ReleaseInfo &release_info)
{
    const QString latest_version = release_info.version.value_or(QString());
    const QString asset_name = release_info.asset_name && !release_info.asset_name->isEmpty()
        ? *release_info.asset_name
        : QStringLiteral("the installer");
    UpdatePromptRequest request;
    request.parent = host_.window;
    request.title = QStringLiteral("Update Available");
    request.text = QStringLiteral("Norvellix %1 is available.").arg(latest_version);
    request.informative_text = QStringLiteral("A newer build is ready to download as %1.\n\n"
                                              "Do you want to download it now or later?")
                                   .arg(asset_name);
    switch (dialogs_.update_prompt(request)) {
    case UpdateChoice::download_now:
        download_and_install_update(release_info);
        break;
    case UpdateChoice::later:
        _notify_update_available_later(latest_version);
        break;
    case UpdateChoice::none:
        break;
    }
}

void StartupUpdateOffer::_notify_update_available_later(const QString &latest_version)
{
    NorvellixTrayIcon *tray = host_.tray_icon ? host_.tray_icon() : nullptr;
    if (!tray || !host_.notifications_enabled || !host_.notifications_enabled())
        return;
    tray->show_message(QStringLiteral("Update Available"),
        QStringLiteral("Norvellix %1 is available whenever you're ready.").arg(latest_version),
        QSystemTrayIcon::Information, 3000);
}

void StartupUpdateOffer::download_and_install_update(const std::optional<ReleaseInfo> &release_info)
{
    const std::optional<ReleaseInfo> release = release_info ? release_info : _startup_update_release;
    if (!release)
        return;

    // "Download Now" was the confirmation; without a checksum nothing is downloaded. A checksum
    // that could not be fetched is told apart from one the release does not publish.
    const ChecksumResult checksum = updater_.fetch_release_checksum(*release);
    if (checksum.error) {
        dialogs_.warning(host_.window, QStringLiteral("Checksum Unavailable"),
            QStringLiteral("Norvellix could not fetch the checksum for this release:\n\n") + *checksum.error);
        return;
    }
    if (!checksum.digest) {
        dialogs_.warning(host_.window, QStringLiteral("Checksum Missing"),
            QStringLiteral("This release does not include a checksum file yet, so Norvellix will not run the "
                           "installer automatically."));
        return;
    }
    const QString download_url = release->download_url.value_or(QString());
    if (!is_https_address(download_url)) {
        show_download_failure(QStringLiteral("only https download addresses are accepted"));
        return;
    }
    const QString file_name = installer_file_name(release->asset_name.value_or(QString()));
    try {
        ensure_private_folder(update_folder);
    } catch (...) {
        show_download_failure(current_error_text());
        return;
    }
    const QString installer_path = QDir(update_folder).filePath(file_name);

    DownloadResult downloaded;
    {
        const std::unique_ptr<ProgressDialog> progress = dialogs_.open_progress_dialog(
            { host_.window, QStringLiteral("Downloading Update"), QStringLiteral("Downloading update...") });
        const ProgressDialogCloser closer(*progress);
        QCoreApplication::processEvents();
        ProgressDialog &dialog = *progress;
        downloaded = updater_.download_update(download_url, installer_path, checksum.digest,
            [&dialog](std::int64_t downloaded_bytes, std::int64_t total_bytes) {
                on_progress(dialog, downloaded_bytes, total_bytes);
            });
    }
    // A quit during the download stopped it: nothing more is shown or started.
    if (host_.quit_requested && host_.quit_requested())
        return;
    if (!downloaded.path) {
        if (downloaded.checksum_mismatch)
            dialogs_.warning(host_.window, kUpdateFailedTitle, kUpdateNotVerifiedText);
        else
            show_download_failure(downloaded.error);
        return;
    }
    try {
        if (!QFile::setPermissions(
                *downloaded.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            throw PlatformError("The installer could not be made executable");
        launcher_.start_detached(*downloaded.path, {});
    } catch (...) {
        dialogs_.warning(host_.window, QStringLiteral("Installer Launch Failed"),
            QStringLiteral("Norvellix downloaded the installer, but could not launch it:\n\n") + current_error_text());
        return;
    }
    dialogs_.information(host_.window, QStringLiteral("Installer Launched"),
        QStringLiteral("The verified installer has been launched. Norvellix will close now so the update can "
                       "proceed."));
    quit_for_installer();
}

void StartupUpdateOffer::quit_for_installer()
{
    QObject *context = host_.window ? static_cast<QObject *>(host_.window) : QCoreApplication::instance();
    QTimer::singleShot(quit_delay_ms, context, [stop_and_quit = host_.stop_services_and_quit] {
        if (stop_and_quit)
            stop_and_quit();
    });
}

void StartupUpdateOffer::show_download_failure(const QString &error)
{
    dialogs_.warning(host_.window, kUpdateFailedTitle,
        QStringLiteral("Norvellix could not download the installer, so the update was stopped:\n\n") + error);
}

void StartupUpdateOffer::on_progress(ProgressDialog &dialog, std::int64_t downloaded_bytes, std::int64_t total_bytes)
{
    if (total_bytes > 0) {
        const double share = static_cast<double>(downloaded_bytes) * 100.0 / static_cast<double>(total_bytes);
        const int percent = static_cast<int>(std::clamp(share, 0.0, 100.0));
        dialog.set_maximum(100);
        dialog.set_value(percent);
        dialog.set_label_text(QStringLiteral("Downloading update... %1%").arg(percent));
    } else {
        // No announced length: a busy bar.
        dialog.set_maximum(0);
        dialog.set_label_text(QStringLiteral("Downloading update..."));
    }
    QCoreApplication::processEvents();
}

} // namespace norvellix
