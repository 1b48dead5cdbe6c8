#include "config.h"
#include "support/db_fixture.h"
#include "support/test_main.h"
#include "views/focus_cards.h"
#include "views/focus_view.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QString lines(const QStringList &parts)
{
    return parts.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The colour of the card sheet's border line, read back as a style engine would.
QColor sheet_border(const QString &sheet)
{
    const auto match = QRegularExpression(
        QStringLiteral(R"(border: 1px solid (?:rgba\((\d+),(\d+),(\d+),(\d+)\)|(#[0-9A-Fa-f]{6}));)"))
                           .match(sheet);
    if (!match.hasMatch())
        return {};
    if (!match.captured(5).isEmpty())
        return QColor(match.captured(5));
    return QColor(
        match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
}

} // namespace

class TestFocusCards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void card_follows_the_theme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("start_alpha");
        QTest::addColumn<QString>("end_alpha");
        QTest::addColumn<int>("shadow_alpha");
        QTest::addColumn<int>("shadow_offset");
        QTest::addColumn<QString>("border");
        QTest::newRow("light") << "light"
                               << "0.90"
                               << "1.00" << 80 << 6 << "#D6DFEC";
        QTest::newRow("dark") << "dark"
                              << "0.06"
                              << "0.10" << 55 << 4 << "#384152";
        QTest::newRow("unknown name counts as dark") << "solarized"
                                                     << "0.06"
                                                     << "0.10" << 55 << 4 << "#384152";
    }
    void card_follows_the_theme()
    {
        QFETCH(QString, theme);
        QFETCH(QString, start_alpha);
        QFETCH(QString, end_alpha);
        QFETCH(int, shadow_alpha);
        QFETCH(int, shadow_offset);
        QFETCH(QString, border);
        DbFixture fixture;
        fixture.config().set_theme(theme);
        FocusCard card;
        QCOMPARE(card.objectName(), QStringLiteral("focus-card"));
        QVERIFY(card.parent() == nullptr);
        QCOMPARE(card.styleSheet(),
            lines({ "QFrame#focus-card {", "background: qlineargradient(x1:0, y1:0, x2:1, y2:1,",
                "stop:0 rgba(255,255,255," + start_alpha + "),", "stop:1 rgba(255,255,255," + end_alpha + "));",
                "border-radius: 18px;", "border: 1px solid " + border + ";", "}" }));
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(card.graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 18.0);
        QCOMPARE(shadow->color(), QColor(0, 0, 0, shadow_alpha));
        QCOMPARE(shadow->offset(), QPointF(0, shadow_offset));
    }

    void card_border_takes_the_accent_see_through_data()
    {
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QColor>("border");
        QTest::newRow("accent") << "#12B886" << QColor(18, 184, 134, 85);
        QTest::newRow("primary") << "#4F8BFF" << QColor(79, 139, 255, 85);
        QTest::newRow("none") << QString() << QColor(QStringLiteral("#384152"));
        QTest::newRow("empty") << "" << QColor(QStringLiteral("#384152"));
    }
    void card_border_takes_the_accent_see_through()
    {
        QFETCH(QString, accent);
        QFETCH(QColor, border);
        DbFixture fixture;
        FocusCard card(accent);
        const QColor parsed = sheet_border(card.styleSheet());
        QCOMPARE(parsed.rgba(), border.rgba());
    }

    void renamed_card_keeps_only_its_shadow()
    {
        DbFixture fixture;
        FocusCard card(QStringLiteral("#4F8BFF"));
        card.setObjectName(QStringLiteral("focus-hero-card"));
        card.setStyleSheet(QStringLiteral("QFrame#focus-hero-card { border-radius: 22px; }"));
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect *>(card.graphicsEffect()));
        QVERIFY(!card.styleSheet().contains(QStringLiteral("focus-card")));
    }

    void metric_chip_shows_caption_and_value()
    {
        DbFixture fixture;
        fixture.config().set_theme(QStringLiteral("light"));
        MetricChip chip(QStringLiteral("today's sessions"), QStringLiteral("0"), QStringLiteral("#12B886"));
        QCOMPARE(chip.objectName(), QStringLiteral("focus-metric-chip"));
        QCOMPARE(chip.styleSheet(),
            lines({ "QFrame#focus-metric-chip {", "background: #FFFFFF;", "border: 1px solid #D6DFEC;",
                "border-radius: 14px;", "}", "QLabel.metric-title {", "color: #334155;", "font-size: 11px;",
                "font-weight: 700;", "letter-spacing: 0.8px;", "}", "QLabel.metric-value {", "color: #12B886;",
                "font-size: 22px;", "font-weight: 900;", "}" }));
        auto *layout = qobject_cast<QVBoxLayout *>(chip.layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(14, 12, 14, 12));
        QCOMPARE(layout->spacing(), 4);
        QCOMPARE(layout->count(), 2);
        auto *caption = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
        QVERIFY(caption);
        QCOMPARE(caption->text(), QStringLiteral("today's sessions"));
        QCOMPARE(caption->property("class").toString(), QStringLiteral("metric-title"));
        QCOMPARE(layout->itemAt(1)->widget(), chip.value_label);
        QCOMPARE(chip.value_label->property("class").toString(), QStringLiteral("metric-value"));
        QCOMPARE(chip.value_label->text(), QStringLiteral("0"));

        chip.set_value(QStringLiteral("3"));
        chip.set_value(QStringLiteral("1h 30m"));
        QCOMPARE(chip.value_label->text(), QStringLiteral("1h 30m"));
        chip.set_value(QString());
        QCOMPARE(chip.value_label->text(), QString());
        QCOMPARE(caption->text(), QStringLiteral("today's sessions"));
    }

    void class_rules_reach_the_chip_labels()
    {
        DbFixture fixture;
        MetricChip chip(QStringLiteral("FOCUS TIME"), QStringLiteral("0m"), QStringLiteral("#12B886"));
        chip.ensurePolished();
        chip.value_label->ensurePolished();
        QCOMPARE(chip.value_label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#12B886")));
    }

    void hero_chips_are_new_parentless_labels()
    {
        DbFixture fixture;
        std::unique_ptr<QLabel> first(FocusView::_make_chip(QStringLiteral("Today: 0 sessions")));
        std::unique_ptr<QLabel> second(FocusView::_make_chip(QStringLiteral("Today: 0 sessions")));
        QVERIFY(first.get() != second.get());
        QVERIFY(first->parent() == nullptr);
        QCOMPARE(first->text(), QStringLiteral("Today: 0 sessions"));
        QCOMPARE(first->styleSheet(),
            lines({ "color: #E4E7EC;", "background: rgba(255,255,255,0.06);", "border: 1px solid #384152;",
                "border-radius: 10px;", "padding: 8px 12px;", "font-size: 12px;", "font-weight: 700;" }));
    }
};

NORVELLIX_TEST_CLASS(TestFocusCards)

#include "test_focus_cards.moc"
