/*
 * Converts a line of inline Markdown to HTML in one pass from left to right. At each position
 * run() first closes the innermost span that ends there, then tries an escape, code, a link and
 * emphasis, and otherwise writes the character escaped. A span is opened only once its closing
 * marker has been found, and each search stops at the end of the innermost open span, so tags nest
 * properly and each one opened is closed.
 */
#include "KestrinKit/KestrinChangelog/InlineMarkdown.h"

#include <QUrl>

#include <array>
#include <vector>

namespace kestrin {

namespace {

struct Marker {
    QStringView text;
    QStringView tag;
};

// Longer markers first, so that "**" is not read as two "*".
constexpr std::array<Marker, 4> markers{{
    {u"**", u"b"},
    {u"~~", u"s"},
    {u"*", u"i"},
    {u"_", u"i"},
}};
// Slots in m_memos for the searches that are not emphasis markers; another one needs a larger
// array there.
constexpr std::size_t linkMarker = markers.size();
constexpr std::size_t codeMarker = markers.size() + 1;
constexpr std::size_t addressEndMarker = markers.size() + 2;

void appendEscaped(QString& out, QChar c)
{
    switch (c.unicode()) {
    case u'&':
        out += QStringLiteral("&amp;");
        break;
    case u'<':
        out += QStringLiteral("&lt;");
        break;
    case u'>':
        out += QStringLiteral("&gt;");
        break;
    case u'"':
        out += QStringLiteral("&quot;");
        break;
    default:
        out += c;
    }
}

void appendEscaped(QString& out, QStringView text)
{
    for (const QChar c : text)
        appendEscaped(out, c);
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

class Converter {
public:
    explicit Converter(QStringView text)
        : m_text(text)
    {
        m_out.reserve(text.size() + 32);
    }

    QString run()
    {
        const qsizetype n = m_text.size();
        qsizetype i = 0;
        while (i < n) {
            // Checked before anything else, since the closing marker would otherwise be read as an
            // opener. The position cannot jump over closeAt, because each construct below ends
            // within limit().
            if (!m_open.empty() && i == m_open.back().closeAt) {
                const Open open = m_open.back();
                m_open.pop_back();
                m_out += QStringLiteral("</");
                m_out += open.tag;
                m_out += u'>';
                i += open.length;
                continue;
            }
            const QChar c = m_text[i];
            if (c == u'\\' && i + 1 < limit() && m_text[i + 1].isPunct()) {
                appendEscaped(m_out, m_text[i + 1]);
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype close = find(codeMarker, u"`", i + 1);
                // Fails for a missing closer (-1) and for an empty pair, so "``" stays as written.
                // Markers inside the code are not read.
                if (close > i + 1) {
                    m_out += QStringLiteral("<code>");
                    appendEscaped(m_out, m_text.mid(i + 1, close - i - 1));
                    m_out += QStringLiteral("</code>");
                    i = close + 1;
                    continue;
                }
            }
            if (c == u'[') {
                if (const qsizetype next = link(i); next > i) {
                    i = next;
                    continue;
                }
            }
            if (const qsizetype next = emphasis(i); next > i) {
                i = next;
                continue;
            }
            appendEscaped(m_out, c);
            ++i;
        }
        return std::move(m_out);
    }

private:
    struct Open {
        qsizetype closeAt;
        qsizetype length;
        QStringView tag;
    };
    // What the last search for a marker learnt: no occurrence in [from, to), and the first
    // one from `from` on is at `found` (-1: not known). Later searches inside that stretch
    // are answered from it, so that a line of a million "[" stays linear.
    struct Memo {
        qsizetype from = -1;
        qsizetype to = -1;
        qsizetype found = -1;
    };

    qsizetype limit() const { return m_open.empty() ? m_text.size() : m_open.back().closeAt; }

    // The first `what` at or after `from` that ends inside the innermost open span; -1 when none.
    qsizetype find(std::size_t marker, QStringView what, qsizetype from)
    {
        const qsizetype end = limit();
        if (from >= end)
            return -1;
        Memo& memo = m_memos[marker];
        // The remembered hit is also the first one from any later position up to it, but may lie
        // past the end of a span opened since, hence the check against end. A remembered miss
        // holds only if that search reached at least as far as this one. In "[[[[" the first
        // bracket searches positions 1 to 3 in vain, and the others are answered without a scan.
        if (from >= memo.from) {
            if (memo.found >= from)
                return memo.found + what.size() <= end ? memo.found : -1;
            if (memo.found < 0 && end <= memo.to)
                return -1;
        }
        const qsizetype at = m_text.mid(from, end - from).indexOf(what);
        memo = {from, end, at < 0 ? -1 : from + at};
        return memo.found;
    }

    // Returns the position after the opening marker, or i when nothing opens. The first marker
    // that matches decides: in "**a*" the "**" has no partner, so one star is written as it
    // stands, and the next round reads the second star as an opener and makes the a italic.
    qsizetype emphasis(qsizetype i)
    {
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const Marker& marker = markers[k];
            if (!m_text.mid(i).startsWith(marker.text))
                continue;
            const qsizetype length = marker.text.size();
            const qsizetype inner = i + length;
            // An opener is followed by text, not a blank; "_" only at the start of a word.
            if (inner >= limit() || m_text[inner].isSpace())
                return i;
            if (marker.text == u"_" && i > 0 && isWordCharacter(m_text[i - 1]))
                return i;
            // Searching from inner + 1 keeps at least one character between the markers. Only the
            // first candidate is tried: in "*a *b*" it follows a blank, so the first star stays
            // literal and b becomes italic.
            const qsizetype close = find(k, marker.text, inner + 1);
            if (close < 0 || m_text[close - 1].isSpace())
                return i;
            m_open.push_back({close, length, marker.tag});
            m_out += u'<';
            m_out += marker.tag;
            m_out += u'>';
            return inner;
        }
        return i;
    }

    // "[text](address)" with a web or mail address; anything else stays as written.
    qsizetype link(qsizetype i)
    {
        const qsizetype closeText = find(linkMarker, u"]", i + 1);
        if (closeText < 0 || closeText + 1 >= limit() || m_text[closeText + 1] != u'(')
            return i;
        // The first ")" ends the address, so an address cannot contain one unencoded.
        const qsizetype end = find(addressEndMarker, u")", closeText + 2);
        if (end < 0)
            return i;
        const QStringView address = m_text.mid(closeText + 2, end - closeText - 2);
        const QUrl url(address.toString(), QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != u"https" && scheme != u"http" && scheme != u"mailto"))
            return i;
        m_out += QStringLiteral("<a href=\"");
        appendEscaped(m_out, QStringView(url.toString(QUrl::FullyEncoded)));
        m_out += QStringLiteral("\">");
        // The link text is only escaped; markers in it are not read.
        appendEscaped(m_out, m_text.mid(i + 1, closeText - i - 1));
        m_out += QStringLiteral("</a>");
        return end + 1;
    }

    QStringView m_text;
    QString m_out;
    std::vector<Open> m_open;
    std::array<Memo, markers.size() + 3> m_memos;
};

} // namespace

QString InlineMarkdown::toHtml(QStringView text)
{
    return Converter(text).run();
}

} // namespace kestrin
