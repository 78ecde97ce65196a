/*
 * Draws text into images and keeps the drawn words beside them, so that a recogniser's output can
 * be scored without a hand-made transcript. UiTextScreenshot builds either a window or a page of
 * prose; both wrap paragraphs with the same helper and record only the lines they really draw. The
 * recorded words and the recognised text go through the same splitting, comparableWords, before
 * wordRecall, wordF1 and wordScores count matches. The scores ignore word order, so the order of
 * drawing need not be the order of reading.
 */
#pragma once

// Screenshot-like pictures of text drawn with Qt in DejaVu Sans, with the words drawn as the
// ground truth: a window (menu bar, title, toolbar, sidebar with a selected item and grey
// badges, paragraphs in English and Russian side by side, a table with a selected row, a dark
// terminal panel and a status bar) and pages of running text, light or dark, at one size. For
// the text recognition tests and benchmark. Needs a QGuiApplication (fonts).

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <map>

namespace tarnwick::testing {

// A picture of text lines on one background: for the recognition tests.
inline QImage textLines(const QStringList& lines, int pixelSize, QColor ink, QColor paper, int width = 0)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    const QFontMetrics metrics(font);
    // Half a line of extra space separates the rows: a font height of 24 gives rows of 36.
    const int lineHeight = metrics.height() * 3 / 2;
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int margin = pixelSize * 2;
    // The given width is only a minimum. The picture grows to the longest line plus both margins,
    // so no line is cut off.
    QImage image(std::max(width, textWidth + 2 * margin), int(lines.size()) * lineHeight + 2 * margin,
                 QImage::Format_RGBA8888_Premultiplied);
    image.fill(paper);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ink);
    // drawText takes the baseline, so the ascent is added to the top of the row.
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(margin, margin + i * lineHeight + metrics.ascent(), lines[i]);
    return image;
}

// The words of a text the way the accuracy measure compares them: split at white space,
// punctuation at both ends dropped.
inline QStringList comparableWords(const QString& text)
{
    // Without the Unicode option \w would match ASCII only, and Russian words would be stripped
    // away whole. Only the ends are trimmed, so "2.1", "14:32" and "budget.xlsx" stay one word
    // each. The expression is static so that it is built once for all calls.
    static const QRegularExpression edges(QStringLiteral("^[^\\w]+|[^\\w]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (QString word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        word.remove(edges);
        // A lone dash or "$" is nothing but punctuation and leaves an empty string, which is no
        // word.
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

// The share of the expected words found in the recognised text, each found word used once.
inline double wordRecall(const QStringList& expected, const QString& recognised)
{
    // Nothing was expected, so nothing is missed; this also keeps the division below from dividing
    // by zero.
    if (expected.isEmpty())
        return 1.0;
    // Counts how often each recognised word is still free to be matched. Expected words are looked
    // up as they are, case included, so they must already have the form that comparableWords
    // gives. For expected "a a b" and recognised "a b c" two of three words match and the recall
    // is 0.67.
    std::map<QString, int> found;
    for (const QString& word : comparableWords(recognised))
        ++found[word];
    int matched = 0;
    for (const QString& word : expected) {
        auto it = found.find(word);
        // A used-up word stays in the map with a count of zero, so finding it is not enough.
        if (it != found.end() && it->second > 0) {
            --it->second;
            ++matched;
        }
    }
    return double(matched) / double(expected.size());
}

// Word-level F1 of a recognised text against the expected words: the harmonic mean of the
// share of expected words found and the share of recognised words that were expected, each
// word matched once.
inline double wordF1(const QStringList& expected, const QString& recognised)
{
    const QStringList read = comparableWords(recognised);
    // Two empty sides agree fully; if just one is empty, no word can match. Past this point both
    // divisors are above zero.
    if (expected.isEmpty() || read.isEmpty())
        return expected.isEmpty() && read.isEmpty() ? 1.0 : 0.0;
    const double recall = wordRecall(expected, recognised);
    // Turns the recall back into the number of matched words. With 4 expected, 5 read and 3
    // matched, recall is 0.75, precision 0.6 and F1 0.67.
    const double matched = recall * double(expected.size());
    const double precision = matched / double(read.size());
    // When no word matched, both shares are zero and the harmonic mean would divide by zero.
    return recall + precision > 0 ? 2 * recall * precision / (recall + precision) : 0.0;
}

// Word-level precision (the share of recognised words that were expected), recall and their
// F1, each word matched once.
struct WordScores {
    // All three scores lie between 0 and 1.
    double precision = 0;
    double recall = 0;
    double f1 = 0;
};

inline WordScores wordScores(const QStringList& expected, const QString& recognised)
{
    const qsizetype read = comparableWords(recognised).size();
    WordScores scores;
    scores.recall = wordRecall(expected, recognised);
    // With nothing read, precision is 1 only if nothing was expected either, in line with wordF1.
    // If words were read but none expected, recall is 1 while precision and F1 are 0.
    scores.precision = read > 0 ? scores.recall * double(expected.size()) / double(read) : (expected.isEmpty() ? 1 : 0);
    scores.f1 = wordF1(expected, recognised);
    return scores;
}

// A picture and its ground truth, filled together by make or prose. Both start from an empty shot
// and return it by value once the drawing is complete.
class UiTextScreenshot {
public:
    QImage image;
    // Repeated words are kept as often as they are drawn, since wordRecall uses up one recognised
    // word for each. They are stored trimmed, as comparableWords returns them.
    QStringList words;  // every drawn word, in drawing order

    // A screenshot of width x height device pixels at the given scale (2 for HiDPI), which
    // becomes its device pixel ratio.
    static UiTextScreenshot make(int width, int height, int scale)
    {
        UiTextScreenshot shot;
        shot.image = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
        shot.image.fill(QColor(0xec, 0xec, 0xec));
        {
            // The inner block ends the painting before the image is changed and returned. The
            // layout works in logical pixels: 2400 x 1600 at scale 2 is laid out as 1200 x 800, so
            // scale must be at least 1.
            Painter p(shot, scale);
            p.paint(width / scale, height / scale);
        }
        // Set only after painting: a QPainter begun on an image with a ratio of 2 scales by
        // itself, and together with the Painter's own scale everything would come out four times
        // as large.
        shot.image.setDevicePixelRatio(scale);  // as captures of HiDPI screens carry it
        return shot;
    }

    // A page of running text at one size, light or dark, in as many columns of about 80
    // characters as the width holds: English and Russian paragraphs in turn, to the bottom.
    static UiTextScreenshot prose(int width, int height, int pixelSize, bool dark)
    {
        UiTextScreenshot shot;
        shot.image = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
        shot.image.fill(dark ? QColor(0x1e, 0x1f, 0x24) : QColor(0xfb, 0xfb, 0xfa));
        QPainter painter(&shot.image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(dark ? QColor(0xdc, 0xdc, 0xdc) : QColor(0x1c, 0x1c, 0x1e));
        const QFontMetrics metrics(font);
        const int margin = 2 * pixelSize + 8;
        const int gutter = 3 * pixelSize;
        const int columnWidth = metrics.averageCharWidth() * 80;
        // n columns need only n - 1 gutters, so one gutter is added to the free width before
        // dividing. At width 1920, pixel size 16 and an average character of 9, margin is 40,
        // gutter 48 and column 720: 1888 / 768 gives 2 columns. The lower bound of 1 keeps a
        // narrow page from having none.
        const int columns = std::max(1, (width - 2 * margin + gutter) / (columnWidth + gutter));
        // A page too narrow for a full column uses what lies between its margins: at width 600 in
        // the same example, 520 instead of 720.
        const int usedWidth = std::min(width - 2 * margin, columns * (columnWidth + gutter) - gutter);
        const int textWidth = (usedWidth + gutter) / columns - gutter;
        const int lineHeight = metrics.height() + pixelSize / 4;
        const QStringList& texts = proseParagraphs();
        // Runs on from column to column, so the next column opens with the next paragraph and not
        // with the rest of one cut off at the bottom. The modulo below starts the texts over when
        // they are used up.
        int paragraph = 0;
        for (int column = 0; column < columns; ++column) {
            const int x = margin + column * (textWidth + gutter);
            int y = margin;
            while (y + lineHeight <= height - margin) {
                const QString& text = texts[paragraph++ % texts.size()];
                for (const QString& line : Painter::wrapped(text, font, textWidth)) {
                    // The rest of the paragraph is neither drawn nor recorded, so the words hold
                    // nothing that the picture lacks. The outer loop then ends too, because y only
                    // grows.
                    if (y + lineHeight > height - margin)
                        break;
                    painter.drawText(x, y + metrics.ascent(), line);
                    shot.words += comparableWords(line);
                    y += lineHeight;
                }
                y += lineHeight / 2;
            }
        }
        return shot;
    }

private:
    // English and Russian texts alternate, which gives the taking of them in turn its change of
    // language. The list is built on the first call and then shared.
    static const QStringList& proseParagraphs()
    {
        static const QStringList paragraphs{
            QStringLiteral("The museum opens its new wing next spring. Visitors will walk through rooms of maps, "
                           "old instruments and letters written by sailors who crossed the northern sea. Each room "
                           "tells one part of the story, and a short film explains how the ships were built."),
            QStringLiteral("Утром мы вышли из города и поехали на север. Дорога шла вдоль реки, мимо старых "
                           "деревень и широких полей. К обеду погода испортилась, начался дождь, и нам пришлось "
                           "остановиться в маленьком кафе у заправки."),
            QStringLiteral("To install the package, open a terminal and run the command shown below. The installer "
                           "checks your system, downloads the missing libraries and asks before it changes any "
                           "settings. When it is done, restart the computer and sign in again."),
            QStringLiteral("Библиотека работает с понедельника по субботу. Читатели могут брать до пяти книг "
                           "на две недели, а журналы и словари выдаются только в читальном зале. Новые книги "
                           "появляются на полке у входа каждую пятницу."),
            QStringLiteral("Bread needs time more than skill. Mix the flour, water and salt, let the dough rest for "
                           "an hour, then fold it a few times and leave it overnight in a cool place. In the "
                           "morning it will have doubled and is ready for a hot oven."),
            QStringLiteral("Вечером в парке играл оркестр. Люди сидели на скамейках, дети бегали у фонтана, "
                           "а продавец мороженого едва успевал обслуживать длинную очередь. Концерт закончился "
                           "поздно, когда над озером уже зажглись фонари."),
            QStringLiteral("Our support team answers most questions within one working day. Please describe what "
                           "you were doing when the problem appeared, which version you use and whether the "
                           "error happens every time. Screenshots help us find the cause much faster."),
            QStringLiteral("Зимой в горах рано темнеет, поэтому выходить лучше на рассвете. Возьмите с собой "
                           "тёплую одежду, воду и карту, даже если маршрут кажется знакомым. Погода меняется "
                           "быстро, и туман может закрыть тропу за несколько минут."),
        };
        return paragraphs;
    }

    // Draws the window of a screenshot in logical pixels and adds each text's words to the shot.
    // The methods that fill the content area take the top y and the lowest y allowed, and return
    // the y at which the next item may start, so the pieces stack without knowing each other's
    // height. The shot must outlive the painter.
    class Painter {
    public:
        Painter(UiTextScreenshot& shot, int scale) : m_shot(shot), m_painter(&shot.image)
        {
            m_painter.setRenderHint(QPainter::Antialiasing);
            // Scales fonts as well as shapes: text of 15 pixels is drawn 30 device pixels high at
            // scale 2, with real detail and not as an enlarged bitmap.
            m_painter.scale(scale, scale);
        }

        // Later fills cover earlier ones, so the order runs from the back to the front: menu bar,
        // window, title bar, then what lies inside the window.
        void paint(int w, int h)
        {
            fill(QRect(0, 0, w, 26), QColor(0xf6, 0xf6, 0xf6));
            row(QStringLiteral("Brackwen File Edit View Window Help"), 14, 12, 18, QColor(0x20, 0x20, 0x20), 16);
            text(QStringLiteral("Mon 14:32"), 14, w - 90, 18, QColor(0x20, 0x20, 0x20));

            // Leaves 36 pixels at each side and 34 below. For a layout of 1200 x 800 the window
            // spans x 36 to 1163 and y 50 to 765, as QRect's right and bottom are the last pixels
            // inside.
            const QRect window(36, 50, w - 72, h - 84);
            fill(window, Qt::white);
            fill(QRect(window.left(), window.top(), window.width(), 34), QColor(0xe4, 0xe4, 0xe8));
            text(QStringLiteral("Quarterly report — Notes"), 15, window.center().x() - 90, window.top() + 23,
                 QColor(0x30, 0x30, 0x30));
            toolbar(window.left() + 200, window.top() + 44);
            // Takes off the title bar's 34 and the status bar's 24 pixels. In the 1200 x 800
            // layout the sidebar ends at y 741 and the status bar begins at 742.
            sidebar(QRect(window.left(), window.top() + 34, 180, window.height() - 34 - 24));
            // The sidebar is 180 wide, which leaves a gap of 24 before the content; the same 24 is
            // kept free at the right.
            const int contentLeft = window.left() + 204;
            const int contentWidth = window.right() - contentLeft - 24;
            int y = window.top() + 104;
            // Content must stop above the status bar, which is filled afterwards and would cover
            // words already recorded.
            y = paragraphs(contentLeft, y, contentWidth, window.bottom() - 24);
            fill(QRect(window.left(), window.bottom() - 23, window.width(), 24), QColor(0xf0, 0xf0, 0xf0));
            text(QStringLiteral("Ready. 128 items, 3 selected"), 12, window.left() + 12, window.bottom() - 7,
                 QColor(0x50, 0x50, 0x50));
        }

    private:
        static QFont font(int pixelSize, bool bold = false)
        {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(pixelSize);
            f.setBold(bold);
            return f;
        }

        void fill(const QRect& r, const QColor& c) { m_painter.fillRect(r, c); }

        // Draws a line of text at a baseline and records its words.
        int text(const QString& line, int size, int x, int baseline, const QColor& ink, bool bold = false)
        {
            // The same font object draws and measures, so the returned advance is right for bold
            // text too; row relies on it to place the next word.
            const QFont f = font(size, bold);
            m_painter.setFont(f);
            m_painter.setPen(ink);
            m_painter.drawText(x, baseline, line);
            // Words are recorded without a look at the picture's edges. Where content runs
            // downwards, the callers check the remaining height before they call.
            m_shot.words += comparableWords(line);
            return QFontMetrics(f).horizontalAdvance(line);
        }

        // Words spaced apart like menu titles.
        void row(const QString& items, int size, int x, int baseline, const QColor& ink, int gap)
        {
            // Splitting at spaces makes each title a single word; only the first one is bold. The
            // next x is the end of the word plus the gap.
            for (const QString& item : items.split(u' ')) {
                x += text(item, size, x, baseline, ink, item == QStringLiteral("Brackwen")) + gap;
            }
        }

        void toolbar(int x, int y)
        {
            const QStringList buttons{QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("Save"),
                                      QStringLiteral("Share"), QStringLiteral("Export"), QStringLiteral("Печать")};
            for (const QString& label : buttons) {
                // 12 pixels of padding on each side of the label, measured in the font that draws
                // it; the label then starts at x + 12.
                const int width = QFontMetrics(font(13)).horizontalAdvance(label) + 24;
                // Set again for each button because text leaves the pen in the label's ink, which
                // would give the next button a dark outline.
                m_painter.setPen(QColor(0xc0, 0xc0, 0xc4));
                m_painter.setBrush(QColor(0xfa, 0xfa, 0xfa));
                m_painter.drawRoundedRect(QRect(x, y, width, 26), 5, 5);
                text(label, 13, x + 12, y + 18, QColor(0x10, 0x10, 0x10));
                x += width + 10;
            }
        }

        void sidebar(const QRect& r)
        {
            fill(r, QColor(0xf3, 0xf1, 0xee));
            const QStringList items{QStringLiteral("Inbox"),    QStringLiteral("Drafts"),    QStringLiteral("Archive"),
                                    QStringLiteral("Sent"),     QStringLiteral("Входящие"),  QStringLiteral("Черновики"),
                                    QStringLiteral("Projects"), QStringLiteral("Invoices"),  QStringLiteral("Календарь"),
                                    QStringLiteral("Settings")};
            // Matched to the items by index, so both lists must keep the same length. An empty
            // string means no badge.
            const QStringList badges{QStringLiteral("24"), QStringLiteral("3"), QString(), QString(),
                                     QStringLiteral("New"), QString(), QStringLiteral("Beta"), QStringLiteral("12"),
                                     QString(), QString()};
            text(QStringLiteral("FOLDERS"), 11, r.left() + 14, r.top() + 26, QColor(0x80, 0x80, 0x80), true);
            int y = r.top() + 52;
            // y is the baseline of a row. A low window shows fewer items: rows stop once the
            // baseline comes within 10 pixels of the sidebar's bottom.
            for (int i = 0; i < items.size() && y < r.bottom() - 10; ++i, y += 28) {
                // One row is shown as selected, to have light text on a strong colour among the
                // dark rows. The bar is filled before its label, and reaches from 19 pixels above
                // the baseline to 6 below.
                if (i == 2) {
                    fill(QRect(r.left() + 6, y - 19, r.width() - 12, 26), QColor(0x2f, 0x6f, 0xd6));
                    text(items[i], 14, r.left() + 16, y, Qt::white);
                } else {
                    text(items[i], 14, r.left() + 16, y, QColor(0x22, 0x22, 0x22));
                }
                if (!badges[i].isEmpty())
                    badge(badges[i], r.right() - 12, y);
            }
        }

        // A grey pill with white text, its right edge at x, on the baseline of a 14-pixel row.
        void badge(const QString& label, int right, int baseline)
        {
            // 7 pixels on each side of the label. The pill grows to the left from its fixed right
            // edge, so badges of different lengths line up.
            const int width = QFontMetrics(font(11, true)).horizontalAdvance(label) + 14;
            m_painter.setPen(Qt::NoPen);
            m_painter.setBrush(QColor(0x8e, 0x8e, 0x93));
            // The corner radius of 9 is half the height of 18, which makes the ends fully round.
            m_painter.drawRoundedRect(QRect(right - width, baseline - 14, width, 18), 9, 9);
            text(label, 11, right - width + 7, baseline, Qt::white, true);
        }

    public:
        // Wraps a text into lines no wider than the width.
        static QStringList wrapped(const QString& paragraph, const QFont& f, int width)
        {
            // Fills each line with as many words as fit, measured in the given font. It is public
            // and static because prose wraps its columns with it without a Painter.
            const QFontMetrics metrics(f);
            QStringList lines;
            QString line;
            for (const QString& word : paragraph.split(u' ')) {
                const QString candidate = line.isEmpty() ? word : line + u' ' + word;
                // The test for an empty line lets a word wider than the width have a line to
                // itself; without it an empty line would be added before such a word.
                if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
                    lines.append(line);
                    line = word;
                } else {
                    line = candidate;
                }
            }
            // The last line is still pending when the words run out. An empty paragraph leaves
            // none and gives an empty list.
            if (!line.isEmpty())
                lines.append(line);
            return lines;
        }

    private:
        // Draws a wrapped paragraph from its top y and returns where the next item may start.
        int block(const QString& paragraph, int size, int x, int y, int width, int bottom, const QColor& ink)
        {
            const QFont f = font(size);
            const int lineHeight = QFontMetrics(f).height() + size / 3;
            for (const QString& line : wrapped(paragraph, f, width)) {
                // A line that would cross the bottom ends the block; it and the lines after it are
                // left out of the picture and of the words. The y returned then has no paragraph
                // gap added.
                if (y + lineHeight > bottom)
                    return y;
                text(line, size, x, y + QFontMetrics(f).ascent(), ink);
                y += lineHeight;
            }
            // The gap after a finished paragraph is one font size.
            return y + size;
        }

        struct Section {
            QString title;
            QString english;
            QString russian;
        };

        int paragraphs(int x, int y, int width, int bottom)
        {
            const QColor ink(0x1c, 0x1c, 0x1e);
            text(QStringLiteral("Quarterly report"), 24, x, y + 22, ink, true);
            y += 44;
            // Two equal columns with 32 pixels between them: a width of 899 gives columns of 433,
            // the right one starting 465 after the left.
            const int half = (width - 32) / 2;
            const int right = x + half + 32;
            // The two columns keep their own y from here on, so the table follows the English text
            // and the terminal the Russian one, whichever is longer.
            int left = block(QStringLiteral(
                "The team shipped the new capture history this quarter. Searching old screenshots is now "
                "twice as fast, and the editor opens large images without delay. Customers asked for better "
                "text recognition, so we measured every step and removed the slow parts. Next month we plan "
                "to release the scrolling capture for long documents and web pages."), 15, x, y, half, bottom, ink);
            int other = block(QStringLiteral(
                "Команда выпустила новую историю снимков в этом квартале. Поиск старых снимков стал вдвое "
                "быстрее, а редактор открывает большие изображения без задержки. Пользователи просили лучшее "
                "распознавание текста, поэтому мы измерили каждый шаг и убрали медленные части."), 15, right, y,
                half, bottom, ink);
            left = table(x, left, half, bottom);
            other = terminal(QRect(right, other, half, 130), bottom);
            // Each section's title stands above both columns, so it starts below the longer of
            // them.
            y = std::max(left, other);
            const Section sections[] = {
                {QStringLiteral("Release notes"),
                 QStringLiteral("Pinned images keep their size when you move them to another display. The quick access "
                                "card now remembers its corner, and closing it with the keyboard works again. Recording "
                                "with the microphone starts without a click at the beginning of the movie."),
                 QStringLiteral("Закреплённые снимки сохраняют размер при переносе на другой экран. Карточка быстрого "
                                "доступа запоминает свой угол, а запись со звуком начинается без щелчка в начале ролика.")},
                {QStringLiteral("Open questions"),
                 QStringLiteral("Should the history keep recordings longer than pictures? Several people store hours of "
                                "video and run out of disk space. We could warn them before the folder grows past the "
                                "limit they chose, or offer to move old movies to an external drive."),
                 QStringLiteral("Нужно ли хранить записи дольше, чем снимки? Некоторые пользователи держат часы видео, "
                                "и у них заканчивается место на диске. Можно предупреждать заранее.")},
                {QStringLiteral("Meeting notes"),
                 QStringLiteral("Anna will prepare the design of the new settings window by Friday. Peter checks the "
                                "crash reports from the last release and writes a short summary for the whole team."),
                 QStringLiteral("Анна подготовит макет нового окна настроек к пятнице. Пётр проверит отчёты об ошибках "
                                "последней версии и напишет краткую сводку для всей команды.")},
            };
            for (const Section& section : sections) {
                // A title takes 34 pixels, so this asks for 26 more beneath it; otherwise a title
                // could stand at the bottom with no text.
                if (y + 60 > bottom)
                    break;
                text(section.title, 18, x, y + 18, ink, true);
                y += 34;
                left = block(section.english, 14, x, y, half, bottom, ink);
                other = block(section.russian, 14, right, y, half, bottom, ink);
                y = std::max(left, other);
            }
            return y;
        }

        // Draws the table whole or leaves it out whole. Left out, it returns y unchanged, so no
        // hole stays in the column.
        int table(int x, int y, int width, int bottom)
        {
            const QStringList header{QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified")};
            const QStringList rows[] = {
                {QStringLiteral("budget.xlsx"), QStringLiteral("48 KB"), QStringLiteral("Yesterday")},
                {QStringLiteral("summary.pdf"), QStringLiteral("2.1 MB"), QStringLiteral("Monday")},
                {QStringLiteral("отчёт.docx"), QStringLiteral("310 KB"), QStringLiteral("Today")},
                {QStringLiteral("photos"), QStringLiteral("1.4 GB"), QStringLiteral("March 3")},
            };
            // The columns follow the table's width: at 433 they start 8, 216 and 324 pixels from
            // its left edge.
            const int columns[] = {x + 8, x + width / 2, x + width * 3 / 4};
            if (y + 24 * 5 > bottom)
                return y;
            fill(QRect(x, y, width, 26), QColor(0xee, 0xee, 0xf0));
            for (int c = 0; c < 3; ++c)
                text(header[c], 13, columns[c], y + 18, QColor(0x40, 0x40, 0x40), true);
            y += 26;
            for (int i = 0; i < 4; ++i) {
                // The second row is selected: white on a blue bar.
                const bool selected = i == 1;
                // The bar goes in before the row's text, which it would otherwise hide.
                if (selected)
                    fill(QRect(x, y, width, 26), QColor(0x2f, 0x6f, 0xd6));
                for (int c = 0; c < 3; ++c)
                    text(rows[i][c], 14, columns[c], y + 19, selected ? QColor(Qt::white) : QColor(0x1c, 0x1c, 0x1e));
                y += 26;
            }
            // A header and four rows of 26 pixels and a gap of 20 put the next item 150 below the
            // table's top.
            return y + 20;
        }

        int terminal(const QRect& r, int bottom)
        {
            // A panel that would reach below the limit is left out with all its words; the
            // returned top lets the column go on as if it had not been planned.
            if (r.bottom() > bottom)
                return r.top();
            fill(r, QColor(0x1e, 0x1f, 0x24));
            const QStringList lines{QStringLiteral("$ make install"), QStringLiteral("Building the project"),
                                    QStringLiteral("Build finished in 42 seconds"),
                                    QStringLiteral("Сборка завершена без ошибок")};
            int y = r.top() + 26;
            for (const QString& line : lines) {
                // The "$" of the prompt is drawn but adds no word, since comparableWords drops
                // lone punctuation.
                text(line, 14, r.left() + 14, y, QColor(0xe8, 0xe8, 0xe8));
                y += 26;
            }
            return r.bottom() + 20;
        }

        UiTextScreenshot& m_shot;
        // Keeps the shot's image open for painting until this object is destroyed.
        QPainter m_painter;
    };
};

} // namespace tarnwick::testing
