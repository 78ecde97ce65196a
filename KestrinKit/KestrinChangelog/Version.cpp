/*
 * Compares and recognises dotted version numbers. compare() skips empty parts and reads unreadable
 * ones as 0, so it gives an order for any text; isVersion() is the strict test that refuses such
 * text.
 */
#include "KestrinKit/KestrinChangelog/Version.h"

#include <QList>

#include <limits>

namespace kestrin {

namespace {

// An optional sign, then ASCII digits only; anything else, or an overflow, is 0.
qint64 partValue(QStringView part)
{
    bool negative = false;
    if (!part.isEmpty() && (part.front() == u'+' || part.front() == u'-')) {
        negative = part.front() == u'-';
        part = part.mid(1);
    }
    if (part.isEmpty())
        return 0;
    // Accumulated as a negative number, so that the lowest value fits too.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        // Division rounds towards zero, so this tells whether value * 10 - digit would fall below
        // lowest. With value -922337203685477580 the digit 8 still fits and 9 does not.
        if (value < (lowest + digit) / 10)
            return 0;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart in 64 bits, so negating it would overflow.
    if (value == lowest)
        return 0;
    return -value;
}

QList<QStringView> parts(QStringView text)
{
    QList<QStringView> result;
    for (QStringView part : text.tokenize(u'.', Qt::SkipEmptyParts))
        result.append(part);
    return result;
}

} // namespace

std::strong_ordering Version::compare(QStringView a, QStringView b)
{
    const QList<QStringView> left = parts(a);
    const QList<QStringView> right = parts(b);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = i < left.size() ? partValue(left[i]) : 0;
        const qint64 y = i < right.size() ? partValue(right[i]) : 0;
        // The first differing part decides, by number: 1.10 is above 1.9.
        if (x != y)
            return x <=> y;
    }
    return std::strong_ordering::equal;
}

bool Version::isVersion(QStringView text)
{
    // Empty parts are kept here, unlike in parts(), so "1." and "1..2" are refused.
    for (QStringView part : text.tokenize(u'.')) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
    }
    return !text.isEmpty();
}

} // namespace kestrin
