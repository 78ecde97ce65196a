#include "Tarnwick/Core/Images/RGBColor.h"

namespace tarnwick {

namespace {

int hexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

std::optional<quint32> hexDigitsValue(QStringView digits)
{
    quint32 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | quint32(digit);
    }
    return value;
}

} // namespace

QString RGBColor::hex() const
{
    return QStringLiteral("#%1%2%3")
        .arg(uint(red), 2, 16, QLatin1Char('0'))
        .arg(uint(green), 2, 16, QLatin1Char('0'))
        .arg(uint(blue), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Read by hand, so that no space or "0x" slips through. A leading sign counts as one of the six
// characters and is taken as unsigned integer parsing takes it: "+" before five digits, "-" only
// before zero, the one negative value an unsigned number can have.
std::optional<RGBColor> RGBColor::fromHex(QStringView text)
{
    if (text.startsWith(u'#'))
        text = text.sliced(1);
    if (text.size() != 6)
        return std::nullopt;
    const QChar sign = text.front();
    const bool hasSign = sign == u'+' || sign == u'-';
    const std::optional<quint32> value = hexDigitsValue(hasSign ? text.sliced(1) : text);
    if (!value || (sign == u'-' && *value != 0))
        return std::nullopt;
    return RGBColor{quint8(*value >> 16), quint8(*value >> 8), quint8(*value)};
}

} // namespace tarnwick
