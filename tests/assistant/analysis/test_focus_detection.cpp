#include "assistant/analysis/data_analyzer.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;

class TestFocusDetection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void message_gets_its_focus_data();
    void message_gets_its_focus();
};

void TestFocusDetection::message_gets_its_focus_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("context");
    QTest::addColumn<QString>("focus");

    const QVariantMap none;
    const auto after = [](const char *focus) {
        return QVariantMap { { QStringLiteral("last_assistant_focus"), QString::fromLatin1(focus) } };
    };
    const QVariantMap system { { QStringLiteral("source"), QStringLiteral("system") } };

    QTest::newRow("acknowledgement word") << "sure" << none << "acknowledgement";
    QTest::newRow("two-word acknowledgement") << "all right" << none << "acknowledgement";
    QTest::newRow("acknowledgement is the whole text") << "ok then" << none << "general";
    QTest::newRow("no list holds it") << "nice one" << none << "general";
    QTest::newRow("thanks") << "thanks for the help" << none << "companion";
    QTest::newRow("thank inside a word wins over hello") << "ok thanks, hello" << none << "companion";
    QTest::newRow("greeting phrase") << "hey there" << none << "greeting";
    QTest::newRow("hi inside this") << "show me this week" << none << "greeting";
    QTest::newRow("morning") << "where did my morning go" << none << "greeting";
    QTest::newRow("greeting trigger") << "welcome" << none << "greeting";
    QTest::newRow("system source") << "show my apps" << system << "greeting";
    QTest::newRow("system source, empty text") << "" << system << "greeting";
    QTest::newRow("comparison") << "am i doing better than yesterday" << none << "comparison";
    QTest::newRow("yesterday alone") << "how much did i use yesterday" << none << "screen_time";
    QTest::newRow("screen time") << "how long was i on youtube" << none << "screen_time";
    QTest::newRow("screen time before coaching") << "what should i do today" << none << "screen_time";
    QTest::newRow("recent activity") << "what did i do in the past hour" << none << "recent_activity";
    QTest::newRow("pattern") << "do i usually work late" << none << "pattern";
    QTest::newRow("productivity before coaching") << "what should i focus on" << none << "productivity";
    QTest::newRow("break") << "i need a rest" << none << "break";
    QTest::newRow("apps") << "open discord" << none << "apps";
    QTest::newRow("app inside happy") << "i am happy" << none << "apps";
    QTest::newRow("coaching") << "any plans" << none << "coaching";
    QTest::newRow("nothing matches") << "tell me a joke" << none << "general";
    QTest::newRow("greeting list comes before the pattern phrase")
        << "am i more productive in the mornings or afternoons" << none << "greeting";
    QTest::newRow("short reply after a greeting") << "sounds good" << after("greeting") << "acknowledgement";
    QTest::newRow("three words after a greeting") << "tell me more" << after("greeting") << "acknowledgement";
    QTest::newRow("four words after a greeting") << "sounds good to me" << after("greeting") << "general";
    QTest::newRow("short reply after small talk") << "nice one" << after("companion") << "acknowledgement";
    QTest::newRow("empty reply after small talk") << "" << after("companion") << "acknowledgement";
    QTest::newRow("tabs separate words") << "a\tb\u2003c d" << after("companion") << "general";
    QTest::newRow("short reply after a topic") << "sounds good" << after("screen_time") << "general";
    QTest::newRow("short phrase keeps its list") << "stop" << after("greeting") << "break";
    QTest::newRow("empty text without context") << "" << none << "general";
    QTest::newRow("null focus") << "sounds good"
                                << QVariantMap { { QStringLiteral("last_assistant_focus"), QVariant() } } << "general";
}

void TestFocusDetection::message_gets_its_focus()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, context);
    const WellbeingAnalyzer analyzer;
    QTEST(analyzer._detect_focus(text, context), "focus");
    if (context.isEmpty())
        QTEST(analyzer._detect_focus(text), "focus");
}

NORVELLIX_TEST_CLASS(TestFocusDetection)
#include "test_focus_detection.moc"
