#include "core/app_lock_pin.h"

#include "support/test_main.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QTest>

using namespace norvellix;
using namespace norvellix::app_lock_pin;

class TestAppLockPin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void known_vectors()
    {
        const auto key = [](int iterations) {
            return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "password", "salt", iterations, 32)
                .toHex();
        };
        QCOMPARE(key(1), QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
        QCOMPARE(key(4096), QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
    }

    void stored_forms_data()
    {
        const QString fixed = QStringLiteral(
            "pbkdf2_sha256$200000$AQEBAQEBAQEBAQEBAQEBAQ==$6Hn2RKGDmmq9EucmMf0Kcw3Y53y1yEXK7P4n17lkiso=");
        const QString legacy = QString::fromLatin1(QCryptographicHash::hash("0123", QCryptographicHash::Sha256).toHex());
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("expected");
        const int no = int(PinMatch::no_match), yes = int(PinMatch::match), old = int(PinMatch::legacy_match);
        QTest::newRow("fixed value, right PIN") << fixed << "0123" << yes;
        QTest::newRow("fixed value, blanks around the entry") << fixed << " 0123 " << yes;
        QTest::newRow("fixed value, leading zero matters") << fixed << "123" << no;
        QTest::newRow("fixed value, wrong PIN") << fixed << "0124" << no;
        QTest::newRow("blank-wrapped stored value") << "  " + fixed + "\n" << "0123" << yes;
        QTest::newRow("legacy digest") << legacy << "0123" << old;
        QTest::newRow("legacy digest, wrong PIN") << legacy << "1234" << no;
        QTest::newRow("legacy digest upper case is not the old form") << legacy.toUpper() << "0123" << no;
        QTest::newRow("empty") << QString() << "" << no;
        QTest::newRow("other text") << "0123" << "0123" << no;
        QTest::newRow("wrong prefix") << QString(fixed).replace("pbkdf2_sha256", "pbkdf2_sha1") << "0123" << no;
        QTest::newRow("zero iterations") << QString(fixed).replace("$200000$", "$0$") << "0123" << no;
        QTest::newRow("too many iterations") << QString(fixed).replace("$200000$", "$10000001$") << "0123" << no;
        QTest::newRow("bad salt base64") << QString(fixed).replace("AQEBAQ", "AQ!BAQ") << "0123" << no;
        QTest::newRow("bad key base64") << QString(fixed).replace("6Hn2", "6H*2") << "0123" << no;
        QTest::newRow("missing field") << "pbkdf2_sha256$200000$AQEBAQEBAQEBAQEBAQEBAQ==" << "0123" << no;
    }
    void stored_forms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, entry);
        QFETCH(int, expected);
        QCOMPARE(int(verify_pin(stored, entry)), expected);
    }

    void a_real_value_is_salted_and_verifies()
    {
        const QString first = make_stored_value(QStringLiteral("  4821 "));
        const QStringList parts = first.split(u'$');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QStringLiteral("pbkdf2_sha256"));
        QCOMPARE(parts[1], QStringLiteral("200000"));
        QCOMPARE(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
        QVERIFY(!first.contains(QStringLiteral("4821")));
        QCOMPARE(verify_pin(first, QStringLiteral("4821")), PinMatch::match);
        QCOMPARE(verify_pin(first, QStringLiteral("4822")), PinMatch::no_match);
        QVERIFY(make_stored_value(QStringLiteral("4821"), 2) != make_stored_value(QStringLiteral("4821"), 2));
    }

    void validation_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four digits") << "0123" << true;
        QTest::newRow("blank-wrapped") << "  0123  " << true;
        QTest::newRow("three digits") << "123" << false;
        QTest::newRow("inner blank") << "12 34" << false;
        QTest::newRow("letter") << "12a4" << false;
        QTest::newRow("twelve digits") << "123456789012" << true;
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0660\u0661\u0662\u0663") << true;
        QTest::newRow("superscript two is a digit") << QStringLiteral("123\u00B2") << true;
        QTest::newRow("empty") << "" << false;
        // Four UTF-16 units but two code points.
        QTest::newRow("two digits outside the basic plane") << QStringLiteral("\U0001D7CE\U0001D7CF") << false;
    }
    void validation()
    {
        QFETCH(QString, pin);
        QFETCH(bool, valid);
        QCOMPARE(is_valid_pin(pin), valid);
    }
};

NORVELLIX_TEST_CLASS(TestAppLockPin)

#include "test_app_lock_pin.moc"
