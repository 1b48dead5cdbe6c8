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
    QTest::newRow("hi inside this is no greeting") << "what is this" << none << "general";
    QTest::newRow("hi inside archive is no greeting") << "move third.txt to downloads/archive" << none << "general";
    QTest::newRow("good morning") << "good morning" << none << "greeting";
    QTest::newRow("morning alone") << "morning!" << none << "greeting";
    QTest::newRow("morning in a question is no greeting") << "how was my usage this morning" << none
                                                          << "screen_time";
    QTest::newRow("greeting with a question gets the question's") << "hey, how much screen time did i have yesterday?"
                                                                  << none << "screen_time";
    QTest::newRow("greeting trigger") << "welcome" << none << "greeting";
    QTest::newRow("system source") << "show my apps" << system << "greeting";
    QTest::newRow("system source, empty text") << "" << system << "greeting";
    QTest::newRow("comparison") << "am i doing better than yesterday" << none << "comparison";
    QTest::newRow("yesterday alone") << "how much did i use yesterday" << none << "screen_time";
    QTest::newRow("screen time") << "how long was i on youtube" << none << "screen_time";
    QTest::newRow("a day is no topic") << "what should i do today" << none << "coaching";
    QTest::newRow("a day alone asks how it went") << "how did i do yesterday" << none << "screen_time";
    QTest::newRow("a week alone") << "show me this week" << none << "screen_time";
    QTest::newRow("recent activity") << "what did i do in the past hour" << none << "recent_activity";
    QTest::newRow("pattern") << "do i usually work late" << none << "pattern";
    QTest::newRow("productivity before coaching") << "what should i focus on" << none << "productivity";
    QTest::newRow("break") << "i need a rest" << none << "break";
    QTest::newRow("apps") << "open discord" << none << "apps";
    QTest::newRow("app inside happy") << "i am happy" << none << "general";
    QTest::newRow("rest inside interested") << "i'm interested in my apps" << none << "apps";
    QTest::newRow("plain ending") << "i got distracted by my phone, how focused was i" << none << "productivity";
    QTest::newRow("a tip before the topic its words name") << "give me a tip to focus better" << none << "coaching";
    QTest::newRow("two days side by side") << "was i more productive yesterday than today?" << none
                                           << "productivity";
    QTest::newRow("coaching") << "any plans" << none << "coaching";
    QTest::newRow("nothing matches") << "tell me a joke" << none << "general";
    QTest::newRow("the pattern phrase is no greeting")
        << "am i more productive in the mornings or afternoons" << none << "pattern";
    QTest::newRow("another day after an apps answer") << "and yesterday?" << after("apps") << "apps";
    QTest::newRow("another day after a productivity answer") << "what about this week" << after("productivity")
                                                            << "productivity";
    QTest::newRow("another day after a greeting") << "and yesterday?" << after("greeting") << "screen_time";
    QTest::newRow("another day after a comparison") << "and last week?" << after("comparison") << "screen_time";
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
