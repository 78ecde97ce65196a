/*
 * Splits the text of a JSON object into its top-level members and converts the pieces: strings to
 * UTF-8 bytes, other values through Qt's parser, binary data to and from Base64. members drives a
 * Scanner, which finds only where each value ends, and decodes the keys at once through string.
 * The values come back as views into the caller's data, so those bytes must outlive the list. A
 * caller can pass such a view on to string or value, and the bytes from string to fromBase64. No
 * state is kept between calls.
 */
#include "Tarnwick/EditorModel/Model/ProjectText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>

#include <array>
#include <cstring>

namespace tarnwick {

namespace {

// Just the four white space characters of JSON; std::isspace would also take form feed and
// vertical tab, and depends on the locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A cursor that moves only forward over data it does not own. After a success it stands just past
// what was read; after value has failed its place means nothing, and members gives up.
class Scanner {
public:
    explicit Scanner(QByteArrayView data) : m_data(data) { }

    bool atEnd() const { return m_at >= m_data.size(); }
    // The '\0' at the end looks the same as a zero byte in the data, so whoever must know that the
    // data are used up asks atEnd.
    char peek() const { return atEnd() ? '\0' : m_data[m_at]; }
    void skipSpace()
    {
        while (!atEnd() && isSpace(m_data[m_at]))
            ++m_at;
    }
    // When the character does not match it stays unread, though the white space before it is gone.
    // That lets members try for "}" first and then go on to a key.
    bool take(char c)
    {
        skipSpace();
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    // One value's extent; its inside is checked by whoever reads it.
    std::optional<QByteArrayView> value()
    {
        skipSpace();
        const qsizetype start = m_at;
        if (peek() == '"') {
            if (!skipString())
                return std::nullopt;
        } else if (peek() == '{' || peek() == '[') {
            if (!skipNested())
                return std::nullopt;
        } else {
            // Numbers, true, false and null run up to the next delimiter. strchr also finds the
            // zero that ends its own list, so a zero byte stops the run too.
            while (!atEnd() && !isSpace(m_data[m_at]) && !std::strchr(",:{}[]\"", m_data[m_at]))
                ++m_at;
        }
        // Nothing was passed over, as after the colon in {"a":,}, so there is no value here.
        if (m_at == start)
            return std::nullopt;
        return m_data.sliced(start, m_at - start);
    }

private:
    // To the quote that is not escaped: one after an even number of backslashes.
    bool skipString()
    {
        // Expects m_at on the opening quote, and leaves it there until the closing one is found,
        // as the lower bound for counting backslashes.
        const char* begin = m_data.data();
        qsizetype from = m_at + 1;
        while (from < m_data.size()) {
            const void* found = std::memchr(begin + from, '"', size_t(m_data.size() - from));
            if (!found)
                break;
            const qsizetype quote = static_cast<const char*>(found) - begin;
            qsizetype backslashes = 0;
            // In "a\"b" one backslash stands before the second quote, which is odd, so the search
            // goes on; in "a\\" there are two, so that quote ends the string.
            while (quote - backslashes - 1 > m_at && begin[quote - backslashes - 1] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0) {
                m_at = quote + 1;
                return true;
            }
            from = quote + 1;
        }
        m_at = m_data.size();
        return false;
    }

    // Brackets are counted, not matched: Qt's parser checks the pairs when it reads the value.
    bool skipNested()
    {
        // The first round steps over the opening bracket and makes the depth 1, so 0 is reached
        // only at the end: [1,{"a":2}] goes 1, 2, 1, 0.
        qsizetype depth = 0;
        while (!atEnd()) {
            const char c = m_data[m_at];
            // Strings are skipped whole so that brackets inside them do not count, as in
            // {"a":"}"}. m_at has not moved yet, because skipString needs it on the quote.
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    QByteArrayView m_data;
    qsizetype m_at = 0;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads four hex digits: 00e9 gives 0, 0, 14 and then 14 * 16 + 9 = 233. Four digits reach at most
// 0xFFFF, which just fits a char16_t.
std::optional<char16_t> hexUnit(QByteArrayView text, qsizetype at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    int unit = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + digit;
    }
    return char16_t(unit);
}

} // namespace

// An empty object gives an empty list. A key that occurs twice is kept twice, in order, so the
// caller decides which one counts. A comma must be followed by another key, so {"a":1,} fails.
ModelResult<QList<ProjectText::Member>> ProjectText::members(QByteArrayView data)
{
    const ModelError broken{QStringLiteral("The project is not a JSON object")};
    Scanner in(data);
    if (!in.take('{'))
        return broken;
    QList<Member> members;
    if (!in.take('}')) {
        do {
            in.skipSpace();
            if (in.peek() != '"')
                return broken;
            const auto keyValue = in.value();
            const auto key = keyValue ? string(*keyValue) : std::nullopt;
            if (!key || !in.take(':'))
                return broken;
            const auto value = in.value();
            if (!value)
                return broken;
            // Stateless: a sequence cut short at the end of the key is an error too.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // string copies bytes from 0x80 up without checking them, so this decoding is what
            // rejects a key that is not valid UTF-8.
            QString keyText = utf8(*key);
            if (utf8.hasError())
                return broken;
            members.append({std::move(keyText), *value});
        } while (in.take(','));
        if (!in.take('}'))
            return broken;
    }
    // Only white space may follow the closing brace; {"a":1}{} is refused.
    in.skipSpace();
    if (!in.atEnd())
        return broken;
    return members;
}

// Expects the text to begin and end with its quotes, as Scanner::value delimits it. Each round
// copies one plain run and then decodes one escape.
std::optional<QByteArray> ProjectText::string(QByteArrayView value)
{
    // A lone quote is both front and back, so without the size check the slice below would get a
    // length of -1.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::nullopt;
    const QByteArrayView inside = value.sliced(1, value.size() - 2);
    QByteArray result;
    result.reserve(inside.size());
    qsizetype at = 0;
    while (at < inside.size()) {
        // Plain runs are copied whole: Base64 text is nearly all of them.
        const qsizetype run = at;
        // The cast to uchar matters where char is signed: bytes of UTF-8 from 0x80 up would be
        // negative there and pass for control characters.
        while (at < inside.size() && inside[at] != '\\' && inside[at] != '"' && uchar(inside[at]) >= 0x20)
            ++at;
        result.append(inside.sliced(run, at - run));
        if (at == inside.size())
            break;
        // The run stopped at a bare quote, a control character or a backslash. Only a backslash
        // with a character behind it can go on.
        if (inside[at] != '\\' || at + 1 == inside.size())
            return std::nullopt;
        const char escaped = inside[at + 1];
        at += 2;
        switch (escaped) {
        case '"': result.append('"'); break;
        case '\\': result.append('\\'); break;
        case '/': result.append('/'); break;
        case 'b': result.append('\b'); break;
        case 'f': result.append('\f'); break;
        case 'n': result.append('\n'); break;
        case 'r': result.append('\r'); break;
        case 't': result.append('\t'); break;
        case 'u': {
            const auto unit = hexUnit(inside, at);
            if (!unit)
                return std::nullopt;
            at += 4;
            char16_t units[2] = {*unit, 0};
            qsizetype count = 1;
            // Surrogates come in pairs; a lone one is no character.
            if (QChar::isLowSurrogate(*unit))
                return std::nullopt;
            if (QChar::isHighSurrogate(*unit)) {
                const auto low = at + 1 < inside.size() && inside[at] == '\\' && inside[at + 1] == 'u'
                                   ? hexUnit(inside, at + 2)
                                   : std::nullopt;
                if (!low || !QChar::isLowSurrogate(*low))
                    return std::nullopt;
                units[1] = *low;
                count = 2;
                at += 6;
            }
            result.append(QStringView(units, count).toUtf8());
            break;
        }
        default: return std::nullopt;
        }
    }
    return result;
}

std::optional<QJsonValue> ProjectText::value(QByteArrayView text)
{
    // The brackets let a bare number or string through Qt's parser as an array's element. The size
    // check then refuses empty text, which parses as [], and two values such as 1,2.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || parsed.array().size() != 1)
        return std::nullopt;
    return parsed.array().at(0);
}

void ProjectText::appendBase64String(QByteArray& out, QByteArrayView bytes)
{
    const QByteArray base64 = toBase64(bytes);
    // Counted first so that one reservation is enough: each slash gains a backslash, and two
    // quotes go around it all. AB/C takes 4 + 1 + 2 = 7 bytes.
    const qsizetype slashes = base64.count('/');
    out.reserve(out.size() + base64.size() + slashes + 2);
    out.append('"');
    const char* begin = base64.constData();
    qsizetype at = 0;
    while (at < base64.size()) {
        const void* found = std::memchr(begin + at, '/', size_t(base64.size() - at));
        const qsizetype end = found ? static_cast<const char*>(found) - begin : base64.size();
        out.append(begin + at, end - at);
        if (!found)
            break;
        out.append("\\/", 2);
        at = end + 1;
    }
    out.append('"');
}

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0 to 63 for the alphabet, 64 for "=", 255 for anything else.
constexpr std::array<quint8, 256> decodeTable = [] {
    std::array<quint8, 256> table{};
    table.fill(255);
    for (int i = 0; i < 64; ++i)
        table[quint8(alphabet[i])] = quint8(i);
    table[quint8('=')] = 64;
    return table;
}();

} // namespace

// Three bytes make one 24-bit group, cut into four symbols of six bits. The bytes 1, 2, 3 give
// 0x010203, the indexes 0, 16, 8, 3 and the text AQID.
QByteArray ProjectText::toBase64(QByteArrayView bytes)
{
    const qsizetype whole = bytes.size() / 3;
    // Rounded up to whole groups, so 4 bytes need 8 characters. The array may start uninitialized
    // because the loop and the tail write every character.
    QByteArray text(4 * ((bytes.size() + 2) / 3), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const quint8*>(bytes.data());
    char* out = text.data();
    for (qsizetype i = 0; i < whole; ++i, in += 3, out += 4) {
        const quint32 group = quint32(in[0]) << 16 | quint32(in[1]) << 8 | in[2];
        out[0] = alphabet[group >> 18];
        out[1] = alphabet[(group >> 12) & 63];
        out[2] = alphabet[(group >> 6) & 63];
        out[3] = alphabet[group & 63];
    }
    const qsizetype rest = bytes.size() - 3 * whole;
    if (rest > 0) {
        // The second byte is read only if there is one. A single byte 1 gives the indexes 0 and
        // 16, and so AQ==.
        const quint32 group = quint32(in[0]) << 16 | (rest > 1 ? quint32(in[1]) << 8 : 0);
        out[0] = alphabet[group >> 18];
        out[1] = alphabet[(group >> 12) & 63];
        out[2] = rest > 1 ? alphabet[(group >> 6) & 63] : '=';
        out[3] = '=';
    }
    return text;
}

std::optional<QByteArray> ProjectText::fromBase64(QByteArrayView text)
{
    // Whole groups of four are assumed from here on. Empty text passes and gives an empty array,
    // not a failure.
    if (text.size() % 4 != 0)
        return std::nullopt;
    const auto* in = reinterpret_cast<const quint8*>(text.data());
    qsizetype padding = 0;
    if (text.size() > 0 && in[text.size() - 1] == '=')
        padding = text.size() > 1 && in[text.size() - 2] == '=' ? 2 : 1;
    // Each "=" stands for one byte less: AQ== gives 3 - 2 = 1 byte.
    QByteArray bytes(text.size() / 4 * 3 - padding, Qt::Uninitialized);
    auto* out = reinterpret_cast<quint8*>(bytes.data());
    // The padded group is left to the code after the loop, so that any "=" met inside the loop is
    // an error: AQ==AQID fails in its first group.
    const qsizetype groups = text.size() / 4 - (padding > 0 ? 1 : 0);
    for (qsizetype i = 0; i < groups; ++i, in += 4, out += 3) {
        const quint32 a = decodeTable[in[0]];
        const quint32 b = decodeTable[in[1]];
        const quint32 c = decodeTable[in[2]];
        const quint32 d = decodeTable[in[3]];
        // Any byte outside the alphabet (or "=") sets a bit above the six of a symbol.
        if ((a | b | c | d) & 0xC0)
            return std::nullopt;
        const quint32 group = a << 18 | b << 12 | c << 6 | d;
        out[0] = quint8(group >> 16);
        out[1] = quint8(group >> 8);
        out[2] = quint8(group);
    }
    if (padding > 0) {
        const quint32 a = decodeTable[in[0]];
        const quint32 b = decodeTable[in[1]];
        // With two "=" the third symbol is not looked up but counts as 0. The first two are still
        // checked, so A=== fails on its second character.
        const quint32 c = padding == 1 ? decodeTable[in[2]] : 0;
        if ((a | b | c) & 0xC0)
            return std::nullopt;
        const quint32 group = a << 18 | b << 12 | c << 6;
        out[0] = quint8(group >> 16);
        if (padding == 1)
            out[1] = quint8(group >> 8);
    }
    return bytes;
}

} // namespace tarnwick
