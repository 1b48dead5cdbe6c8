#include "core/http_client.h"
#include "core/updater.h"
#include "support/diag_capture.h"
#include "support/local_https_server.h"
#include "support/process_memory.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// What one request gave.
struct Fetched {
    QStringList events; // "head", "chunk" in order
    HttpResponseHead head;
    QByteArray body;
    qsizetype largest_chunk = 0;
    std::optional<QString> error;
};

Fetched fetch(HttpClient &client, const QString &url, const HttpHeaders &headers = {}, int timeout_s = 10)
{
    Fetched fetched;
    try {
        client.get(
            url, headers, timeout_s,
            [&fetched](const HttpResponseHead &head) {
                fetched.events.append(QStringLiteral("head"));
                fetched.head = head;
            },
            [&fetched](QByteArrayView chunk) {
                if (fetched.events.isEmpty() || fetched.events.last() != QLatin1String("chunk"))
                    fetched.events.append(QStringLiteral("chunk"));
                fetched.body.append(chunk);
                fetched.largest_chunk = std::max(fetched.largest_chunk, chunk.size());
            });
    } catch (const HttpError &error) {
        fetched.error = QString::fromUtf8(error.what());
    }
    return fetched;
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestCertificate> certificate_;
    std::unique_ptr<LocalHttpsServer> server_;
    std::unique_ptr<LocalHttpsServer> second_;
    std::unique_ptr<CurlHttpClient> client_;

    QString url(const QString &path) const { return server_->url(path); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QSslSocket::supportsSsl(),
            "Qt's TLS backend did not load (is the OpenSSL library installed?); the HTTPS tests need it");
        certificate_ = std::make_unique<TestCertificate>();
        QVERIFY2(certificate_->error().isEmpty(), qPrintable(certificate_->error()));
        server_ = std::make_unique<LocalHttpsServer>(*certificate_);
        second_ = std::make_unique<LocalHttpsServer>(*certificate_);
        const QString first_error = server_->start();
        QVERIFY2(first_error.isEmpty(), qPrintable(first_error));
        const QString second_error = second_->start();
        QVERIFY2(second_error.isEmpty(), qPrintable(second_error));
        client_ = std::make_unique<CurlHttpClient>(certificate_->certificate_path());
    }

    void cleanupTestCase()
    {
        server_.reset();
        second_.reset();
    }

    void certificate_is_verified()
    {
        server_->route(QStringLiteral("/hello"), LocalHttpsServer::ok("hello"));

        const Fetched trusted = fetch(*client_, url(QStringLiteral("/hello")));
        QVERIFY2(!trusted.error, qPrintable(trusted.error.value_or(QString())));
        QCOMPARE(trusted.body, QByteArray("hello"));
        QCOMPARE(trusted.head.status, 200);
        QCOMPARE(trusted.head.reason, QStringLiteral("OK"));
        QCOMPARE(trusted.head.url, url(QStringLiteral("/hello")));
        QCOMPARE(trusted.head.header("content-length"), QByteArray("5"));

        const Fetched by_name = fetch(*client_, server_->url(QStringLiteral("/hello"), QStringLiteral("localhost")));
        QVERIFY2(!by_name.error, qPrintable(by_name.error.value_or(QString())));

        CurlHttpClient system_trust;
        const Fetched untrusted = fetch(system_trust, url(QStringLiteral("/hello")));
        QVERIFY(untrusted.error);
        QVERIFY2(untrusted.error->contains(QStringLiteral("certificate")), qPrintable(*untrusted.error));
        QVERIFY(untrusted.events.isEmpty());
    }

    void redirects_are_followed_up_to_thirty_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("30") << 30 << true;
        QTest::newRow("31") << 31 << false;
    }
    void redirects_are_followed_up_to_thirty()
    {
        QFETCH(int, hops);
        QFETCH(bool, succeeds);
        server_->route(QStringLiteral("/hop/0"), LocalHttpsServer::ok("arrived"));
        for (int i = 1; i <= 31; ++i) {
            server_->route(QStringLiteral("/hop/%1").arg(i),
                LocalHttpsServer::redirect(QStringLiteral("/hop/%1").arg(i - 1), i % 2 ? 302 : 301));
        }
        const Fetched fetched = fetch(*client_, url(QStringLiteral("/hop/%1").arg(hops)));
        if (succeeds) {
            QVERIFY2(!fetched.error, qPrintable(fetched.error.value_or(QString())));
            QCOMPARE(fetched.body, QByteArray("arrived"));
            QCOMPARE(fetched.head.url, url(QStringLiteral("/hop/0")));
            QCOMPARE(fetched.events, (QStringList { "head", "chunk" }));
        } else {
            QVERIFY(fetched.error);
            QVERIFY2(fetched.error->contains(QStringLiteral("30")), qPrintable(*fetched.error));
            QVERIFY(fetched.events.isEmpty());
        }
    }

    void plain_http_is_refused()
    {
        server_->route(QStringLiteral("/hello"), LocalHttpsServer::ok("hello"));
        const QString plain = QStringLiteral("http://127.0.0.1:%1/hello").arg(server_->port());
        server_->route(QStringLiteral("/downgrade"), LocalHttpsServer::redirect(plain));

        const int before = server_->connections();
        const Fetched direct = fetch(*client_, plain);
        QCOMPARE(direct.error, QStringLiteral("only https addresses are accepted: ") + plain);
        QCOMPARE(server_->connections(), before);

        const int requests = static_cast<int>(server_->requests_for(QStringLiteral("/hello")).size());
        const Fetched redirected = fetch(*client_, url(QStringLiteral("/downgrade")));
        QVERIFY(redirected.error);
        QVERIFY(redirected.events.isEmpty());
        QCOMPARE(server_->requests_for(QStringLiteral("/hello")).size(), requests);
    }

    void authorization_stays_with_its_origin_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same host and port") << "same" << true;
        QTest::newRow("other host name") << "localhost" << false;
        QTest::newRow("other port") << "second" << false;
    }
    void authorization_stays_with_its_origin()
    {
        QFETCH(QString, target);
        QFETCH(bool, kept);
        const QString path = QStringLiteral("/echo-") + target;
        LocalHttpsServer &answering = target == QLatin1String("second") ? *second_ : *server_;
        answering.route(path, LocalHttpsServer::ok("echo"));
        const QString location = target == QLatin1String("same") ? server_->url(path)
            : target == QLatin1String("localhost")               ? server_->url(path, QStringLiteral("localhost"))
                                                                 : second_->url(path);
        server_->route(QStringLiteral("/to-") + target, LocalHttpsServer::redirect(location));

        const HttpHeaders headers { { QStringLiteral("Accept"), QStringLiteral("application/vnd.github+json") },
            { QStringLiteral("User-Agent"), QStringLiteral("Norvellix/2.1.2") },
            { QStringLiteral("Authorization"), QStringLiteral("Bearer tok-123") } };
        const Fetched fetched = fetch(*client_, url(QStringLiteral("/to-") + target), headers);
        QVERIFY2(!fetched.error, qPrintable(fetched.error.value_or(QString())));
        QCOMPARE(fetched.head.url, location);

        const LocalHttpsServer::Request first = server_->requests_for(QStringLiteral("/to-") + target).last();
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer tok-123"));
        const LocalHttpsServer::Request second = answering.requests_for(path).last();
        QCOMPARE(second.header("Authorization"), kept ? std::optional<QByteArray>("Bearer tok-123") : std::nullopt);
        QCOMPARE(second.header("Accept"), QByteArray("application/vnd.github+json"));
        QCOMPARE(second.header("User-Agent"), QByteArray("Norvellix/2.1.2"));
    }

    void header_with_a_line_break_is_refused()
    {
        const int before = server_->connections();
        const Fetched fetched = fetch(*client_, url(QStringLiteral("/hello")),
            { { QStringLiteral("Authorization"), QStringLiteral("Bearer tok\r\nX-Injected: 1") } });
        QVERIFY(fetched.error);
        QVERIFY(!fetched.error->contains(QStringLiteral("tok")));
        QCOMPARE(server_->connections(), before);
    }

    void error_status_gives_its_text_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<bool>("redirected");
        QTest::addColumn<QString>("text"); // "<url>" stands for the final address
        QTest::newRow("404") << 404 << QByteArray("Not Found") << false << "404 Client Error: Not Found for url: <url>";
        QTest::newRow("own phrase") << 503 << QByteArray("Busy Now") << false
                                    << "503 Server Error: Busy Now for url: <url>";
        QTest::newRow("no phrase") << 418 << QByteArray() << false << "418 Client Error: I'm a Teapot for url: <url>";
        QTest::newRow("unknown code, no phrase") << 599 << QByteArray() << false << "599 Server Error:  for url: <url>";
        QTest::newRow("after a redirect")
            << 410 << QByteArray("Gone Away") << true << "410 Client Error: Gone Away for url: <url>";
    }
    void error_status_gives_its_text()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(bool, redirected);
        QFETCH(QString, text);
        LocalHttpsServer::Response failing = LocalHttpsServer::ok("failure page");
        failing.status = status;
        failing.reason = reason;
        const QString path = QStringLiteral("/status/%1").arg(status);
        server_->route(path, failing);
        server_->route(QStringLiteral("/moved"), LocalHttpsServer::redirect(path, 301));
        const Fetched fetched = fetch(*client_, url(redirected ? QStringLiteral("/moved") : path));
        QCOMPARE(fetched.error, text.replace(QStringLiteral("<url>"), url(path)));
        QVERIFY(fetched.events.isEmpty());
    }

    void head_comes_once_before_bounded_chunks_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("length");
        QTest::newRow("a megabyte and a bit") << qint64(1048576 + 5) << true;
        QTest::newRow("until the connection closes") << qint64(700000) << false;
        QTest::newRow("empty") << qint64(0) << true;
    }
    void head_comes_once_before_bounded_chunks()
    {
        QFETCH(qint64, size);
        QFETCH(bool, length);
        LocalHttpsServer::Response response;
        response.generated_size = size;
        response.content_length = length;
        server_->route(QStringLiteral("/generated"), response);
        const Fetched fetched = fetch(*client_, url(QStringLiteral("/generated")));
        QVERIFY2(!fetched.error, qPrintable(fetched.error.value_or(QString())));
        QCOMPARE(fetched.events, (size > 0 ? QStringList { "head", "chunk" } : QStringList { "head" }));
        QCOMPARE(fetched.body, LocalHttpsServer::generated_bytes(0, size));
        QVERIFY(fetched.largest_chunk <= HttpClient::max_chunk_size);
    }

    void handler_exception_reaches_the_caller()
    {
        server_->route(QStringLiteral("/hello"), LocalHttpsServer::ok("hello"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
            client_->get(url(QStringLiteral("/hello")), {}, 10, {},
                [](QByteArrayView) { throw std::logic_error("stop here"); }));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
            client_->get(url(QStringLiteral("/hello")), {}, 10,
                [](const HttpResponseHead &) { throw std::invalid_argument("bad head"); }, {}));
    }

    void refused_connection_fails()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        const Fetched fetched = fetch(*client_, QStringLiteral("https://127.0.0.1:%1/x").arg(port), {}, 2);
        QVERIFY(fetched.error);
        QVERIFY(!fetched.error->isEmpty());
    }

    void time_out_bounds_each_wait_not_the_transfer_data()
    {
        QTest::addColumn<bool>("stalls");
        QTest::newRow("slow but steady") << false;
        QTest::newRow("stalls mid-body") << true;
    }
    void time_out_bounds_each_wait_not_the_transfer()
    {
        QFETCH(bool, stalls);
        LocalHttpsServer::Response response = LocalHttpsServer::ok(QByteArray(40, 'z'));
        if (stalls) {
            response.stall_after = 10;
        } else {
            response.piece_size = 4;
            response.interval_ms = 500;
        }
        server_->route(QStringLiteral("/slow"), response);
        QElapsedTimer elapsed;
        elapsed.start();
        const Fetched fetched = fetch(*client_, url(QStringLiteral("/slow")), {}, 2);
        const qint64 ms = elapsed.elapsed();
        if (stalls) {
            QVERIFY(fetched.error);
            QVERIFY2(ms >= 1900 && ms < 6000, qPrintable(QString::number(ms)));
            QCOMPARE(fetched.body, QByteArray(10, 'z'));
        } else {
            QVERIFY2(!fetched.error, qPrintable(fetched.error.value_or(QString())));
            QCOMPARE(fetched.body, QByteArray(40, 'z'));
            QVERIFY2(ms >= 4000, qPrintable(QString::number(ms)));
        }
    }

    void release_and_checksum_requests_process_no_events()
    {
        TempDataDir dirs;
        DiagCapture diag;
        const QString installer = QStringLiteral("Norvellix-Setup-2.2.0.AppImage");
        const QString digest(64, QLatin1Char('e'));
        server_->route(QStringLiteral("/repos/quastrel/norvellix/releases/latest"),
            LocalHttpsServer::ok(
                QStringLiteral("{\"tag_name\": \"v2.2.0\", \"assets\": [\n                {\"name\": \"%1\", "
                               "\"browser_download_url\": \"%2\"},\n                {\"name\": \"%1.sha256\", "
                               "\"browser_download_url\": \"%3\"}]}")
                    .arg(installer, url(QStringLiteral("/dl/") + installer), url(QStringLiteral("/dl/sums")))
                    .toUtf8()));
        server_->route(
            QStringLiteral("/dl/sums"), LocalHttpsServer::ok((digest + QStringLiteral("  ") + installer).toUtf8()));
        UpdaterSettings settings;
        settings.api_url = url(QStringLiteral("/repos/quastrel/norvellix/releases/latest"));
        settings.token_file = dirs.home() + QStringLiteral("/.norvellix_config.json");
        ReleaseUpdater updater(*client_, settings);

        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        const ReleaseInfo release = updater.get_latest_release_info();
        QVERIFY2(release.success, qPrintable(release.error.value_or(QString())));
        QCOMPARE(release.version, QStringLiteral("2.2.0"));
        QVERIFY(!fired);
        const ChecksumResult checksum = updater.fetch_release_checksum(release);
        QCOMPARE(checksum.digest, digest);
        QVERIFY(!fired);
        QTRY_VERIFY(fired);
        QVERIFY(diag.lines().isEmpty());
    }

    // The quit sequence stops the transfers while a download lets events run: the download ends
    // early with its failure, and every later request fails at once.
    void a_quit_during_a_download_stops_the_transfer()
    {
        constexpr qint64 kSize = 64 * 1048576;
        QTemporaryDir temp;
        LocalHttpsServer::Response response;
        response.generated_size = kSize;
        server_->route(QStringLiteral("/stopped.AppImage"), response);
        server_->route(QStringLiteral("/hello"), LocalHttpsServer::ok("hello"));
        CurlHttpClient client(certificate_->certificate_path());
        UpdaterSettings settings;
        settings.api_url = url(QStringLiteral("/api"));
        settings.token_file = temp.filePath(QStringLiteral("no-token.json"));
        ReleaseUpdater updater(client, settings);
        std::int64_t received = 0;
        const DownloadResult result = updater.download_update(url(QStringLiteral("/stopped.AppImage")),
            temp.filePath(QStringLiteral("stopped.AppImage")), QString(64, QLatin1Char('0')),
            [&](std::int64_t done, std::int64_t) {
                received = done;
                updater.stop_transfers();
            });
        QVERIFY(!result.path);
        QCOMPARE(result.error, QString::fromLatin1(HttpClient::kTransfersStopped));
        QVERIFY2(received < kSize, qPrintable(QString::number(received)));
        QCOMPARE(fetch(client, url(QStringLiteral("/hello"))).error,
            std::optional<QString>(QString::fromLatin1(HttpClient::kTransfersStopped)));
        // Another client is not affected.
        QCOMPARE(fetch(*client_, url(QStringLiteral("/hello"))).body, QByteArray("hello"));
    }

    void large_download_streams_to_disk()
    {
        constexpr qint64 kSize = 64 * 1048576;
        QTemporaryDir temp;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (qint64 offset = 0; offset < kSize; offset += 1048576)
            hash.addData(LocalHttpsServer::generated_bytes(offset, 1048576));
        const QString digest = QString::fromLatin1(hash.result().toHex());
        LocalHttpsServer::Response response;
        response.generated_size = kSize;
        server_->route(QStringLiteral("/big.AppImage"), response);
        UpdaterSettings settings;
        settings.api_url = url(QStringLiteral("/api"));
        settings.token_file = temp.filePath(QStringLiteral("no-token.json"));
        ReleaseUpdater updater(*client_, settings);
        const QString output = temp.filePath(QStringLiteral("big.AppImage"));
        std::int64_t last = 0;
        int calls = 0;

        if (!reset_peak_memory())
            QSKIP("the peak resident size cannot be reset here");
        const qint64 start_kb = status_kb("VmHWM");
        const DownloadResult result = updater.download_update(
            url(QStringLiteral("/big.AppImage")), output, digest, [&](std::int64_t done, std::int64_t total) {
                QCOMPARE(total, kSize);
                last = done;
                ++calls;
            });
        const qint64 growth_kb = status_kb("VmHWM") - start_kb;

        QCOMPARE(result.path, output);
        QCOMPARE(QFileInfo(output).size(), kSize);
        QCOMPARE(last, kSize);
        QVERIFY(calls >= kSize / HttpClient::max_chunk_size);
        QVERIFY2(growth_kb < 4096, qPrintable(QStringLiteral("peak grew by %1 kB").arg(growth_kb)));
    }
};

NORVELLIX_TEST_CLASS(TestHttpClient)
#include "test_http_client.moc"
