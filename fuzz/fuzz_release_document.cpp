// The update channel's answers: the release document, the checksum file it points to and the
// user's token file. The input holds the three texts separated by NUL bytes; a scripted client
// serves the first for the release address and the second for any other.

#include "fuzz_support.h"

#include "core/http_client.h"
#include "core/updater.h"

#include <algorithm>

using namespace norvellix;

namespace {

const QString kApi = QStringLiteral("https://api.example.test/repos/quastrel/norvellix/releases/latest");

class ScriptedClient final : public HttpClient {
public:
    QByteArray release;
    QByteArray checksum;

    void get(const QString &url, const HttpHeaders &, int, const HttpHeadHandler &on_head,
        const HttpChunkHandler &on_chunk) override
    {
        if (on_head)
            on_head(HttpResponseHead {});
        const QByteArray &body = url == kApi ? release : checksum;
        for (qsizetype at = 0; at < body.size(); at += max_chunk_size)
            on_chunk(QByteArrayView(body).sliced(at, std::min(max_chunk_size, body.size() - at)));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    const QList<QByteArray> parts = fuzz::parts_of(data, size, 3);
    const QString token_file = fuzz::scratch_folder() + QStringLiteral("/token.json");
    fuzz::write_file(token_file, parts[2]);

    ScriptedClient client;
    client.release = parts[0];
    client.checksum = parts[1];
    UpdaterSettings settings;
    settings.api_url = kApi;
    settings.token_file = token_file;
    ReleaseUpdater updater(client, settings);

    const ReleaseInfo release = updater.get_latest_release_info();
    FUZZ_CHECK(release.success != release.error.has_value());
    if (release.success) {
        const ChecksumResult checksum = updater.fetch_release_checksum(release);
        if (checksum.digest)
            FUZZ_CHECK(checksum.digest->size() == 64);
        (void)ReleaseUpdater::_parse_checksum_text(QString::fromUtf8(parts[1]), release.asset_name);
        (void)updater.check_for_updates();
    }
    return 0;
}
