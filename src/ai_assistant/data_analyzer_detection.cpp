#include "ai_assistant/data_analyzer.h"

namespace norvellix {

const QSet<QString> WellbeingAnalyzer::ACKNOWLEDGEMENTS = {
    QStringLiteral("ok"),
    QStringLiteral("okay"),
    QStringLiteral("kk"),
    QStringLiteral("alright"),
    QStringLiteral("all right"),
    QStringLiteral("alr"),
    QStringLiteral("sure"),
    QStringLiteral("cool"),
    QStringLiteral("nice"),
    QStringLiteral("yeah"),
    QStringLiteral("ya"),
    QStringLiteral("yep"),
    QStringLiteral("got it"),
    QStringLiteral("hmm"),
    QStringLiteral("hmmm"),
};

const QSet<QString> WellbeingAnalyzer::WEBSITE_ALIASES = {
    QStringLiteral("chatgpt"),
    QStringLiteral("github"),
    QStringLiteral("gmail"),
    QStringLiteral("google"),
    QStringLiteral("netflix"),
    QStringLiteral("reddit"),
    QStringLiteral("spotify"),
    QStringLiteral("stackoverflow"),
    QStringLiteral("twitter"),
    QStringLiteral("x"),
    QStringLiteral("youtube"),
};

const QSet<QString> WellbeingAnalyzer::APP_NAMES = {
    QStringLiteral("calc"),
    QStringLiteral("calculator"),
    QStringLiteral("chrome"),
    QStringLiteral("cmd"),
    QStringLiteral("command prompt"),
    QStringLiteral("discord"),
    QStringLiteral("edge"),
    QStringLiteral("explorer"),
    QStringLiteral("file explorer"),
    QStringLiteral("firefox"),
    QStringLiteral("notepad"),
    QStringLiteral("paint"),
    QStringLiteral("powershell"),
    QStringLiteral("spotify"),
    QStringLiteral("sublime"),
    QStringLiteral("sublime text"),
    QStringLiteral("task manager"),
    QStringLiteral("terminal"),
    QStringLiteral("vs code"),
    QStringLiteral("vscode"),
    QStringLiteral("windows terminal"),
};

const QSet<QString> WellbeingAnalyzer::CONFIRMATIONS = {
    QStringLiteral("yes"),
    QStringLiteral("yes please"),
    QStringLiteral("confirm"),
    QStringLiteral("proceed"),
    QStringLiteral("go ahead"),
    QStringLiteral("do it"),
    QStringLiteral("okay do it"),
};

const QSet<QString> WellbeingAnalyzer::CANCELLATIONS = {
    QStringLiteral("cancel"),
    QStringLiteral("stop"),
    QStringLiteral("no thanks"),
    QStringLiteral("never mind"),
    QStringLiteral("don't do it"),
    QStringLiteral("dont do it"),
};

QString WellbeingAnalyzer::_detect_focus(const QString &, const QVariantMap &) const
{
    return QStringLiteral("general");
}

std::optional<AssistantAction> WellbeingAnalyzer::_detect_action(const QString &, const QVariantMap &) const
{
    return std::nullopt;
}

bool WellbeingAnalyzer::_looks_like_app_request(const QString &)
{
    return false;
}

} // namespace norvellix
