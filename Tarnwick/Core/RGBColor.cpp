/*
 * Turns a colour into "#RRGGBB" text and parses such text back, with or without the leading "#"
 * and in either letter case.
 */
#include "Tarnwick/Core/RGBColor.h"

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

} // namespace

QString RGBColor::hex() const
{
    // Each channel is padded to two digits, so 5 becomes "05"; without the padding the text could
    // fall short of the six digits fromHex requires.
    return QStringLiteral("#%1%2%3")
        .arg(uint(red), 2, 16, QLatin1Char('0'))
        .arg(uint(green), 2, 16, QLatin1Char('0'))
        .arg(uint(blue), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Digits only, by hand: general integer parsing would also take a sign ("+1E1E1", "-00000"),
// which is no colour.
std::optional<RGBColor> RGBColor::fromHex(QStringView text)
{
    if (text.startsWith(u'#'))
        text = text.sliced(1);
    if (text.size() != 6)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Six digits of four bits fill 24 bits, so the value cannot overflow: "1E90FF" gives
        // 0x1E90FF, split below into 0x1E, 0x90 and 0xFF.
        value = value << 4 | quint32(digit);
    }
    return RGBColor{quint8(value >> 16), quint8(value >> 8), quint8(value)};
}

} // namespace tarnwick
