#include "platform/notification_markup.h"
#include "support/test_main.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>

using namespace norvellix;

class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)

public:
    bool host = true;
    bool host_registered() const { return host; }
};

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
};

// Asks a private message bus whose tray host and notification server are played by this test
// (on a thread of their own, since the question blocks).
class TestNotificationMarkup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markup_needs_host_and_capability_data()
    {
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<bool>("markup");
        const QStringList markup { "actions", "body", "body-markup" };
        QTest::newRow("host and markup server") << true << true << true << markup << true;
        QTest::newRow("server without markup") << true << true << true << QStringList { "body" } << false;
        QTest::newRow("no host registered") << true << false << true << markup << false;
        QTest::newRow("no watcher") << false << false << true << markup << false;
        QTest::newRow("no server") << true << true << false << markup << false;
    }
    void markup_needs_host_and_capability()
    {
        QFETCH(bool, watcher);
        QFETCH(bool, host);
        QFETCH(bool, server);
        QFETCH(QStringList, capabilities);
        QFETCH(bool, markup);
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QProcess bus;
        bus.start(
            daemon, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());

        const QString server_name = QStringLiteral("markup-server-%1").arg(QTest::currentDataTag());
        const QString client_name = QStringLiteral("markup-client-%1").arg(QTest::currentDataTag());
        {
            QDBusConnection services = QDBusConnection::connectToBus(address, server_name);
            QVERIFY(services.isConnected());
            QThread thread;
            auto *fake_watcher = new FakeStatusNotifierWatcher;
            auto *fake_server = new FakeNotificationServer;
            fake_watcher->host = host;
            fake_server->capabilities = capabilities;
            fake_watcher->moveToThread(&thread);
            fake_server->moveToThread(&thread);
            connect(&thread, &QThread::finished, fake_watcher, &QObject::deleteLater);
            connect(&thread, &QThread::finished, fake_server, &QObject::deleteLater);
            thread.start();
            if (watcher) {
                QVERIFY(services.registerObject(
                    QStringLiteral("/StatusNotifierWatcher"), fake_watcher, QDBusConnection::ExportAllProperties));
                QVERIFY(services.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
            }
            if (server) {
                QVERIFY(services.registerObject(
                    QStringLiteral("/org/freedesktop/Notifications"), fake_server, QDBusConnection::ExportAllSlots));
                QVERIFY(services.registerService(QStringLiteral("org.freedesktop.Notifications")));
            }
            {
                const QDBusConnection client = QDBusConnection::connectToBus(address, client_name);
                QVERIFY(client.isConnected());
                QCOMPARE(notification_body_is_markup(client), markup);
            }
            services.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            services.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            thread.quit();
            thread.wait();
        }
        QDBusConnection::disconnectFromBus(client_name);
        QDBusConnection::disconnectFromBus(server_name);
        bus.kill();
        bus.waitForFinished();
    }

    void no_bus_means_plain_text()
    {
        QCOMPARE(notification_body_is_markup(QDBusConnection(QStringLiteral("not-connected"))), false);
    }
};

NORVELLIX_TEST_CLASS(TestNotificationMarkup)
#include "test_notification_markup.moc"
