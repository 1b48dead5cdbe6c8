#include "core/text_case.h"

#include <QChar>
#include <QList>
#include <QStringView>

namespace norvellix {

QString title_case(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool after_letter = false;
    for (const char32_t code_point : QStringView(text).toUcs4()) {
        char32_t mapped = code_point;
        const bool letter = QChar::isLetter(code_point);
        if (letter)
            mapped = after_letter ? QChar::toLower(code_point) : QChar::toUpper(code_point);
        after_letter = letter;
        result.append(QString::fromUcs4(&mapped, 1));
    }
    return result;
}

} // namespace norvellix
