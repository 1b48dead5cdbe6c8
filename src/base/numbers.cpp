#include "base/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace norvellix {

namespace {

QString non_finite_text(double x)
{
    if (std::isnan(x))
        return QStringLiteral("nan");
    return x < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

} // namespace

QString fixed_text(double x, int decimals)
{
    if (!std::isfinite(x))
        return non_finite_text(x);
    char buf[400];
    // to_chars with a precision rounds the exact binary value, ties to even.
    const auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    return QString::fromLatin1(buf, static_cast<qsizetype>(result.ptr - buf));
}

double round_half_even(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    const QByteArray text = fixed_text(x, decimals).toLatin1();
    double value = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

QString repr_text(double x)
{
    if (!std::isfinite(x))
        return non_finite_text(x);
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string sci(buf, result.ptr);
    // sci is "[-]d[.ddd]e[+-]xx": split into sign, digits and decimal exponent.
    const size_t e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    const int exponent = std::atoi(sci.c_str() + e_pos + 1);
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits.push_back(c);
    }
    const int ndigits = static_cast<int>(digits.size());
    std::string out;
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            if (ndigits <= exponent + 1) {
                out = digits + std::string(static_cast<size_t>(exponent + 1 - ndigits), '0') + ".0";
            } else {
                out = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
            }
        } else {
            out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        out = digits.substr(0, 1);
        if (ndigits > 1)
            out += "." + digits.substr(1);
        char exp_buf[16];
        std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp_buf;
    }
    return QString::fromLatin1((sign + out).c_str());
}

QString countdown_text(std::int64_t seconds)
{
    if (seconds < 60)
        return QStringLiteral("less than a minute");
    const std::int64_t minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString bool_text(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString float_list_text(const std::vector<double> &values)
{
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        out += repr_text(values[i]);
    }
    out += QLatin1Char(']');
    return out;
}

} // namespace norvellix
