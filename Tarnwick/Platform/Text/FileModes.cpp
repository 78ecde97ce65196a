#include "Tarnwick/Platform/Text/FileModes.h"

#include <QStringView>

namespace tarnwick::FileModes {

namespace {

// The file types ls shows first: file, folder, link, character and block device, pipe,
// socket, door.
constexpr QStringView types = u"-dlcbpsD";
// After the nine places, an access list or security context may be marked.
constexpr QStringView marks = u".+@";

struct Place {
    QStringView right;     // what the place may show: its letter, or the set-id and sticky ones
    QStringView alike;     // its letter in the other script of the page, drawn the same
    QStringView mistaken;  // what the engine reads for its letter
    QChar letter;
};

// r, w and x by turns; x's place shows s or S where the set-id bits are, t or T for sticky.
// In small bitmap fonts it takes w for y; reading Russian too, it also takes r for г, w for
// и, у, ш or ы and x for х.
constexpr QStringView readForR = u"tfг";
constexpr QStringView readForW = u"uvyWиушы";
constexpr QStringView cyrillicX = u"хХ";
constexpr Place places[] = {
    {u"r", {}, readForR, u'r'}, {u"w", {}, readForW, u'w'}, {u"xsS", cyrillicX, u"X", u'x'},
    {u"r", {}, readForR, u'r'}, {u"w", {}, readForW, u'w'}, {u"xsS", cyrillicX, u"X", u'x'},
    {u"r", {}, readForR, u'r'}, {u"w", {}, readForW, u'w'}, {u"xtT", cyrillicX, u"X", u'x'},
};

} // namespace

QString mended(const QString& word)
{
    const qsizetype length = std::size(places) + 1;
    if (word.size() != length && !(word.size() == length + 1 && marks.contains(word.back())))
        return word;
    if (!types.contains(word.front()))
        return word;
    QString result = word;
    int right = 0;
    int mistaken = 0;
    for (qsizetype i = 0; i < qsizetype(std::size(places)); ++i) {
        const Place& place = places[i];
        const QChar c = word[i + 1];
        if (c == u'-' || place.right.contains(c)) {
            ++right;
        } else if (place.alike.contains(c)) {
            ++right;
            result[i + 1] = place.letter;
        } else if (place.mistaken.contains(c)) {
            ++mistaken;
            result[i + 1] = place.letter;
        } else {
            return word;
        }
    }
    return right > mistaken ? result : word;
}

void mend(std::vector<std::vector<EngineLines::Word>>& lines)
{
    for (std::vector<EngineLines::Word>& words : lines) {
        for (EngineLines::Word& word : words) {
            const QString text = mended(word.text);
            if (text == word.text)
                continue;
            word.text = text;
            // Sure now: a second reading of the word by itself would only guess again.
            word.confidence = 100;
            if (qsizetype(word.symbols.size()) == text.size()) {
                for (size_t i = 0; i < word.symbols.size(); ++i)
                    word.symbols[i].text = text[qsizetype(i)];
            }
        }
    }
}

} // namespace tarnwick::FileModes
