/*
 * Checks how a template and a moment become a file name, and how that name is made unique in a
 * folder. The tests follow the text through its stages: tokens are substituted, the result is
 * sanitized into one path component, it is cut to a byte limit between whole characters, and a
 * counter or random tag is added when a name is taken. Small tables pin exact results, while the
 * later tests feed awkward input through the same functions and check rules that must hold for it.
 * Whether a name is taken is decided by a callback, so most cases need no disk.
 */
#include "Tarnwick/Core/Text/FileNameTemplate.h"

#include "Tarnwick/Core/Text/Graphemes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarnwick;
namespace FNT = tarnwick::FileNameTemplate;

namespace {

// A fixed-offset zone, so that renderings do not depend on the machine's zone or tz data.
QTimeZone zoneEastOfUtc(int hours)
{
    // QTimeZone takes the offset in seconds: 9 hours is 32400.
    return QTimeZone(hours * 3600);
}

// The moment that shows the given wall-clock time in `zone`.
QDateTime at(const char* localIso, const QTimeZone& zone)
{
    // The string carries no offset, so it is parsed as local time; just its date and clock
    // readings are kept and then given `zone`. 10:00:00 with a zone of +9 is therefore 01:00:00
    // UTC.
    QDateTime local = QDateTime::fromString(QString::fromLatin1(localIso), Qt::ISODate);
    return QDateTime(local.date(), local.time(), zone);
}

// Both names start out unset; a test that needs them assigns `appName` and `windowTitle`
// afterwards. The default zone is an hour east of UTC, so a mix-up of zone time and UTC shows in
// the result.
FNT::Context context(const char* localIso, int zoneHours = 1, qint64 counter = 0)
{
    const QTimeZone zone = zoneEastOfUtc(zoneHours);
    return FNT::Context{at(localIso, zone), zone, std::nullopt, std::nullopt, counter};
}

// Compared as UTF-8 so that failures print readable text.
std::string u8(const QString& text)
{
    return text.toStdString();
}

// Joining with a bar lets one comparison check the items, their number and their order.
std::string u8(const QStringList& list)
{
    return list.join(u'|').toStdString();
}

// The limits are in bytes, which QString::size() does not count: "я" is one unit of UTF-16 but two
// bytes, and "語" is one unit but three bytes.
qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

QString repeated(const QString& piece, int times)
{
    return piece.repeated(times);
}

// Half of a surrogate pair without its partner, which is not valid UTF-16. Repeating the same half
// never forms a pair, so the text stays invalid at any length.
QString lone(char16_t surrogate, int times = 1)
{
    return QString(times, QChar(surrogate));
}

// The replacement character, three bytes in UTF-8, that is expected wherever a lone surrogate was.
const QString fffd(QChar::ReplacementCharacter);

// A name the file system takes as one file of its own, written exactly as it reads.
::testing::AssertionResult isPlainName(const QString& name, qsizetype maxBytes)
{
    // The checks run on the encoded bytes because that is what the file system sees and limits.
    // Decoding them again at the end catches text that changes on the way: a lone surrogate cannot
    // be encoded as it is, so it would read back as something else.
    const QByteArray onDisk = QFile::encodeName(name);
    if (name.isEmpty() || name == u"." || name == u"..")
        return ::testing::AssertionFailure() << "names no file of its own: \"" << onDisk.toStdString() << '"';
    if (onDisk.contains('/') || onDisk.contains('\0'))
        return ::testing::AssertionFailure() << "not one path component: " << onDisk.toStdString();
    if (onDisk.size() > maxBytes)
        return ::testing::AssertionFailure() << onDisk.size() << " bytes on disk, more than " << maxBytes;
    if (QString::fromUtf8(onDisk) != name)
        return ::testing::AssertionFailure() << "written otherwise than it reads: " << onDisk.toStdString();
    return ::testing::AssertionSuccess();
}

// Inputs that have broken names before: paths, dots, lone surrogates, huge characters, controls.
QStringList hostilePieces()
{
    // Several pieces are longer than both limits. The dot with 200 accents is a single character
    // of 401 bytes, so a cut can keep none of it. The control characters are given with a length
    // of 4, since the leading NUL would otherwise end the string at once. The last piece holds
    // token text, to be tried both as a template and as a value.
    return {
        QString(),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("a/../b"),
        lone(0xDCDC),
        lone(0xDCDC, 200),
        QStringLiteral("x") + lone(0xD83D, 90),
        QStringLiteral(".") + repeated(QStringLiteral("\u0301"), 200),
        QStringLiteral("x") + repeated(QStringLiteral("\u0301"), 300),
        repeated(QStringLiteral("語"), 100),
        repeated(QStringLiteral(". "), 150),
        QString::fromLatin1("\0\t\n\x7f", 4),
        QStringLiteral("{n}{window}{app}{"),
    };
}

} // namespace

TEST(FileNameTemplate, RendersTheTable)
{
    struct Case {
        QString templateText;
        FNT::Context context;
        QString expected;
    };
    // The hour, day and month are single digits here, so a rendering that dropped the leading
    // zeros would show.
    FNT::Context named = context("2024-03-05T04:07:09");
    named.appName = QStringLiteral("Firefox");
    named.windowTitle = QStringLiteral("Inbox");
    // Unset names render as nothing: "{app} - {window}" becomes " - ", and trimming leaves "-".
    // Text that is no exact token stays as typed, be it unknown, unclosed or in another case. In
    // "{{n}}" the inner token is replaced and the outer braces remain. A result with nothing left
    // but dots and spaces becomes "Screenshot".
    const Case cases[] = {
        {FNT::defaultTemplate(), context("2024-03-05T14:07:09"), "Screenshot 2024-03-05 at 14.07.09"},
        {"{hh}{ampm}", context("2024-03-05T00:30:00"), "12AM"},
        {"{hh}{ampm}", context("2024-03-05T12:30:00"), "12PM"},
        {"{hh}{ampm}", context("2024-03-05T13:05:00"), "01PM"},
        {"{hh}{ampm}", context("2024-03-05T11:59:59"), "11AM"},
        {"{time} {utc}", context("2024-03-05T10:00:00", 9), "10.00.00 01.00.00"},
        {"{yyyy}_{MM}_{dd}_{HH}_{mm}_{ss}", context("2024-03-05T04:07:09"), "2024_03_05_04_07_09"},
        {"{n}", context("2024-03-05T10:00:00", 1, 7), "7"},
        {"{n}", context("2024-03-05T10:00:00", 1, 1234567890123), "1234567890123"},
        {"{app} - {window}", context("2024-03-05T10:00:00"), "-"},
        {"{app} - {window}", named, "Firefox - Inbox"},
        {"{foo} {n", context("2024-03-05T10:00:00", 1, 3), "{foo} {n"},
        {"{{n}}", context("2024-03-05T10:00:00", 1, 3), "{3}"},
        {"{N} {Date}", context("2024-03-05T10:00:00", 1, 3), "{N} {Date}"},
        {"}{n}{", context("2024-03-05T10:00:00", 1, 3), "}3{"},
        {"a/b:c", context("2024-03-05T10:00:00"), "a-b-c"},
        {". . .", context("2024-03-05T10:00:00"), "Screenshot"},
        {"", context("2024-03-05T10:00:00"), "Screenshot"},
        // The zone decides the day: 23:30 UTC on New Year's Eve is already the next year at +1.
        {"{date} {utc}", context("2025-01-01T00:30:00", 1), "2025-01-01 23.30.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(FNT::render(c.templateText, c.context)), u8(c.expected)) << u8(c.templateText);
}

TEST(FileNameTemplate, EveryOfferedTokenIsReplaced)
{
    const QStringList tokens = FNT::tokens();
    // A token added to or removed from the list must be matched here and in the joined string
    // below, which also fixes the order.
    ASSERT_EQ(tokens.size(), 14);
    EXPECT_EQ(u8(tokens), "{date}|{time}|{yyyy}|{MM}|{dd}|{HH}|{mm}|{ss}|{hh}|{ampm}|{utc}|{n}|{app}|{window}");
    FNT::Context ctx = context("2024-03-05T14:07:09", 2, 5);
    ctx.appName = QStringLiteral("App");
    ctx.windowTitle = QStringLiteral("Win");
    for (const QString& token : tokens) {
        // The x on either side keeps trimming away from the value and gives a known length: a
        // result longer than 2 means the token produced some text. Neither name in the context has
        // a brace, so a brace in the result can come from nothing but a token left in place.
        const QString rendered = FNT::render(QStringLiteral("x") + token + QStringLiteral("x"), ctx);
        EXPECT_FALSE(rendered.contains(u'{')) << token.toStdString() << " -> " << rendered.toStdString();
        EXPECT_GT(rendered.size(), 2) << token.toStdString();
    }
}

TEST(FileNameTemplate, ComponentsThatCannotBeHadCountAsZero)
{
    // An invalid QDateTime has no date or time to read. Each number falls back to zeros at its
    // usual width, and hour 0 on the twelve-hour clock reads 12AM.
    const FNT::Context invalid{QDateTime(), QTimeZone::utc(), std::nullopt, std::nullopt, 0};
    EXPECT_EQ(u8(FNT::render(QStringLiteral("{date} {time} {hh}{ampm} {utc}"), invalid)),
              "0000-00-00 00.00.00 12AM 00.00.00");
}

TEST(FileNameTemplate, UsesCounterOnlyForTheExactToken)
{
    // The rule matches what rendering does: the counter is used where "{n}" stands exactly, even
    // inside other braces, and not for another case or an unclosed brace.
    EXPECT_TRUE(FNT::usesCounter(QStringLiteral("Shot {n}")));
    EXPECT_TRUE(FNT::usesCounter(QStringLiteral("{{n}}")));
    EXPECT_FALSE(FNT::usesCounter(QStringLiteral("Shot {N}")));
    EXPECT_FALSE(FNT::usesCounter(QStringLiteral("Shot {n")));
    EXPECT_FALSE(FNT::usesCounter(FNT::defaultTemplate()));
}

TEST(FileNameTemplate, SubstituteWalksWholeCharacters)
{
    const QHash<QString, QString> values{{QStringLiteral("{n}"), QStringLiteral("3")}};
    // A brace carrying a combining mark is another character, not a brace.
    EXPECT_EQ(u8(FNT::substitute(QStringLiteral("{\u0301n} {n}"), values)), u8(QStringLiteral("{\u0301n} 3")));
    // Here the accent belongs to the n, so the first group is no token; the walk goes on and still
    // replaces the plain one after it.
    EXPECT_EQ(u8(FNT::substitute(QStringLiteral("{n\u0301}x{n}"), values)), u8(QStringLiteral("{n\u0301}x3")));
}

TEST(FileNameTemplate, SanitizeMakesOnePlainComponent)
{
    struct Case {
        QString input;
        QString expected;
    };
    // Slashes and colons turn into dashes, line breaks into spaces, and other control characters
    // vanish without leaving a gap. Runs of plain spaces shrink to one, while tabs and no-break
    // spaces stay. Dots go at the ends but not in the middle: "../../etc/passwd" loses its first
    // two dots and keeps the next two, giving "-..-etc-passwd". If nothing is left, the name is
    // "Screenshot".
    const Case cases[] = {
        {"a/b:c", "a-b-c"},
        {"../../etc/passwd", "-..-etc-passwd"},
        {"line one\nline two", "line one line two"},
        {"a\r\nb", "a b"},
        {QStringLiteral("a\u2028b\u2029c\u0085d\vf\fg"), "a b c d f g"},
        {"  many   spaces  ", "many spaces"},
        {QStringLiteral("no\u00A0break"), QStringLiteral("no\u00A0break")},
        {"a\tb", "a\tb"},
        {" \ta\t\t ", "\ta\t\t"},
        {QStringLiteral("a\u0001\tb"), "a\tb"},
        {QString::fromLatin1("a\0b", 3), "ab"},
        {QStringLiteral("x\u0001\u001F\u007F\u0080\u009Fy"), "xy"},
        {QStringLiteral("\u0001 \u007F"), "Screenshot"},
        {".hidden", "hidden"},
        {"name.", "name"},
        {"a. . .", "a"},
        {".", "Screenshot"},
        {"..", "Screenshot"},
        {" . . ", "Screenshot"},
        {"   ", "Screenshot"},
        {"", "Screenshot"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(FNT::sanitize(c.input)), u8(c.expected)) << u8(c.input);
}

TEST(FileNameTemplate, PrefixNeverSplitsACharacter)
{
    struct Case {
        QString text;
        qsizetype maxBytes;
        QString expected;
    };
    // The limit counts bytes and the cut falls between whole characters. Cyrillic letters take 2
    // bytes, so 5 bytes hold two of them. The family emoji is three emoji of 4 bytes and two
    // joiners of 3, so 18 in all, and with the "a" before it needs 19. The flag takes 8 bytes and
    // the accented e takes 3; when the first character does not fit, the result is empty.
    const Case cases[] = {
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {QStringLiteral("Привет"), 5, QStringLiteral("Пр")},
        {QStringLiteral("Привет"), 6, QStringLiteral("При")},
        {QStringLiteral("日本語"), 8, QStringLiteral("日本")},
        {QStringLiteral("😀😀"), 7, QStringLiteral("😀")},
        {QStringLiteral("a👨‍👩‍👧"), 18, "a"},
        {QStringLiteral("a👨‍👩‍👧"), 19, QStringLiteral("a👨‍👩‍👧")},
        {QStringLiteral("🇩🇪"), 4, ""},
        {QStringLiteral("e\u0301"), 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(FNT::prefix(c.text, c.maxBytes)), u8(c.expected)) << u8(c.text) << " / " << c.maxBytes;
}

TEST(FileNameTemplate, LongRenderingsAreCutAtACharacterWithin200Bytes)
{
    // The leading letters shift where byte 200 falls within a character. "abc" and 49 emoji make
    // 199 bytes, and a fiftieth would make 203; "ab" and 66 three-byte characters land on 200
    // exactly.
    const QString texts[] = {
        repeated(QStringLiteral("я"), 150),                       // 300 bytes of two-byte characters
        QStringLiteral("a") + repeated(QStringLiteral("я"), 150),  // odd start: the cut falls inside a character
        QStringLiteral("ab") + repeated(QStringLiteral("日"), 100),
        QStringLiteral("abc") + repeated(QStringLiteral("😀"), 75),
        QStringLiteral("x") + repeated(QStringLiteral("👨‍👩‍👧"), 20),
        repeated(QStringLiteral("e\u0301"), 100),
    };
    for (const QString& text : texts) {
        const QString name = FNT::render(text, context("2024-03-05T10:00:00"));
        const QStringList all = graphemes(text);
        const QStringList kept = graphemes(name);
        SCOPED_TRACE(text.left(6).toStdString());
        EXPECT_LE(utf8Size(name), 200);
        EXPECT_TRUE(name.isValidUtf16());
        // ASSERT, because the last check reads the character just after the kept ones and needs it
        // to exist.
        ASSERT_LT(kept.size(), all.size());
        EXPECT_EQ(u8(kept), u8(all.mid(0, kept.size()))) << "the name is a run of whole characters from the start";
        EXPECT_GT(utf8Size(name + all.at(kept.size())), 200) << "the next character would not have fitted";
    }
}

TEST(FileNameTemplate, CutDropsAWholeCharacterAndTrimsWhatTheCutLeaves)
{
    // 199 bytes leave room for one more. A space takes that room and is then trimmed, so trimming
    // must also happen after the cut. With 197 letters the cut keeps ". ." as well, and all three
    // characters go.
    const QString a199 = repeated(QStringLiteral("a"), 199);
    EXPECT_EQ(u8(FNT::sanitize(a199 + QStringLiteral("я"))), u8(a199)) << "the two-byte character would pass 200";
    EXPECT_EQ(u8(FNT::sanitize(a199 + QStringLiteral(" b"))), u8(a199)) << "a space left at the end goes";
    EXPECT_EQ(u8(FNT::sanitize(repeated(QStringLiteral("x"), 197) + QStringLiteral(". .yyy"))),
              u8(repeated(QStringLiteral("x"), 197)))
        << "dots and spaces left at the end go";
    // Cutting first would leave 200 dots, and the "a" would be lost with them.
    EXPECT_EQ(u8(FNT::sanitize(repeated(QStringLiteral("."), 300) + QStringLiteral("a"))), "a")
        << "leading dots go before the cut";
}

TEST(FileNameTemplate, UniqueNameCountsUpAndKeepsTheSuffixBeforeTheExtension)
{
    struct Case {
        QSet<QString> taken;
        QString suffix;
        QString expected;
    };
    const Case cases[] = {
        {{}, "", "Shot.png"},
        {{"Shot.png"}, "", "Shot (2).png"},
        {{"Shot.png", "Shot (2).png", "Shot (3).png"}, "", "Shot (4).png"},
        {{"Shot (2).png"}, "", "Shot.png"},
        {{"Shot@2x.png"}, "@2x", "Shot (2)@2x.png"},
        {{"Shot.png"}, "@2x", "Shot@2x.png"},
    };
    for (const Case& c : cases) {
        const QString name = FNT::uniqueFileName(QStringLiteral("Shot"), c.suffix, QStringLiteral("png"),
                                                 [&](const QString& n) { return c.taken.contains(n); });
        EXPECT_EQ(u8(name), u8(c.expected));
    }
}

TEST(FileNameTemplate, UniqueNameFallsBackToARandomTagWhenEveryCounterIsTaken)
{
    QStringList asked;
    // Claims that each name is taken and records the questions, so the test sees both the order of
    // the tries and the point where they stop.
    const auto everything = [&](const QString& n) {
        asked.append(n);
        return true;
    };
    const QString name = FNT::uniqueFileName(QStringLiteral("Shot"), QStringLiteral("@2x"), QStringLiteral("png"),
                                             everything);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Shot [0-9A-F]{8}@2x\\.png$")).match(name).hasMatch())
        << name.toStdString();
    // The plain name and the counters 2 to 9999 make 9999 questions. The random name that follows
    // is returned without being asked about.
    ASSERT_EQ(asked.size(), 9999);
    EXPECT_EQ(u8(asked.at(0)), "Shot@2x.png");
    EXPECT_EQ(u8(asked.at(1)), "Shot (2)@2x.png");
    EXPECT_EQ(u8(asked.last()), "Shot (9999)@2x.png");
    EXPECT_FALSE(asked.contains(name));
}

TEST(FileNameTemplate, UniqueNamesStayWithinTheFileNameLimit)
{
    // "@2x.png" takes 7 of the 255 bytes and leaves 248 for the base; " (2)@2x.png" takes 11 and
    // leaves 244. So "ж" fits 124 times at first and 122 times with a counter. In the last base,
    // 248 bytes end just after the space, which then has to be trimmed.
    const QString bases[] = {
        repeated(QStringLiteral("ж"), 127),   // 254 bytes
        repeated(QStringLiteral("語"), 90),   // 270 bytes
        repeated(QStringLiteral("😀"), 70),   // 280 bytes
        repeated(QStringLiteral("👨‍👩‍👧"), 15),
        repeated(QStringLiteral("a"), 247) + QStringLiteral(" ..b"),
    };
    for (const QString& base : bases) {
        SCOPED_TRACE(base.left(4).toStdString());
        QSet<QString> taken;
        for (int round = 0; round < 3; ++round) {
            const QString name = FNT::uniqueFileName(base, QStringLiteral("@2x"), QStringLiteral("png"),
                                                     [&](const QString& n) { return taken.contains(n); });
            EXPECT_LE(utf8Size(name), 255) << name.toStdString();
            EXPECT_TRUE(name.isValidUtf16());
            EXPECT_TRUE(name.endsWith(round == 0 ? QStringLiteral("@2x.png") : QStringLiteral(" (%1)@2x.png").arg(round + 1)))
                << name.toStdString();
            // Cuts the name back to the part that came from the base: up to the suffix in the
            // first round, up to the counter in later ones.
            const QString kept = name.left(name.lastIndexOf(round == 0 ? QStringLiteral("@2x") : QStringLiteral(" (")));
            EXPECT_TRUE(base.startsWith(kept));
            EXPECT_EQ(u8(graphemes(kept)), u8(graphemes(base).mid(0, graphemes(kept).size()))) << "no character is split";
            EXPECT_FALSE(kept.endsWith(u' ') || kept.endsWith(u'.')) << "the cut leaves no space or dot behind";
            EXPECT_FALSE(taken.contains(name));
            // Taking each name forces the next round to use a counter, which is longer and so
            // shortens the base again.
            taken.insert(name);
        }
    }
}

TEST(FileNameTemplate, UniqueNameIsAlwaysOnePlainComponent)
{
    struct Case {
        QString base;
        QString suffix;
        QString ext;
        QString expected;
    };
    // Base, suffix and extension are each cleaned, but unlike in sanitize the dots at the ends of
    // a short base stay: "../.." becomes "..-.." and then "..-...png". An empty base is accepted
    // as long as the ending makes a name, as in ".png". When the whole would be nothing but dots,
    // "Screenshot" is put in front.
    const Case cases[] = {
        {"a/b", "", "png", "a-b.png"},
        {"../..", "", "png", "..-...png"},
        {QString::fromLatin1("a\0b\n", 4), QStringLiteral("@2x\u0007"), "png", "ab@2x.png"},
        {"Shot", "", "p/ng", "Shot.p-ng"},
        {"", "", "", "Screenshot."},
        {".", "", "", "Screenshot."},
        {"", "", "png", ".png"},
        {"a\tb", "", "png", "a\tb.png"},
        {"", ".", "", "Screenshot.."},
        {"", "", ".", "Screenshot.."},
    };
    for (const Case& c : cases) {
        const QString name = FNT::uniqueFileName(c.base, c.suffix, c.ext, [](const QString&) { return false; });
        EXPECT_EQ(u8(name), u8(c.expected)) << u8(c.base);
    }
    // The extension alone is over the limit, so here the ending has to be cut and not just the
    // base.
    const QString hugeExtension = repeated(QStringLiteral("e"), 300);
    EXPECT_LE(utf8Size(FNT::uniqueFileName(QStringLiteral("Shot"), QString(), hugeExtension,
                                           [](const QString&) { return false; })),
              255);
}

TEST(FileNameTemplate, UniqueNameAgainstARealFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto exists = [&](const QString& name) { return QFileInfo::exists(folder.filePath(name)); };
    const auto create = [&](const QString& name) {
        QFile file(folder.filePath(name));
        // NewOnly makes the open fail if the file exists, so success also proves that the name was
        // free.
        return file.open(QIODevice::NewOnly | QIODevice::WriteOnly);
    };
    ASSERT_TRUE(create(QStringLiteral("Shot@2x.png")));
    ASSERT_TRUE(create(QStringLiteral("Shot (2)@2x.png")));
    EXPECT_EQ(u8(FNT::uniqueFileName(QStringLiteral("Shot"), QStringLiteral("@2x"), QStringLiteral("png"), exists)),
              "Shot (3)@2x.png");

    // The file system takes the longest names made, also once the counter joins in.
    const QString base = repeated(QStringLiteral("語"), 100);
    // The base is 300 bytes. The first round keeps 82 characters, for 253 bytes with the ending;
    // the second adds " (2)" and keeps 81, for 254 bytes.
    for (int round = 0; round < 2; ++round) {
        const QString name = FNT::uniqueFileName(base, QStringLiteral("@2x"), QStringLiteral("png"), exists);
        EXPECT_TRUE(create(name)) << name.toStdString();
    }
    // Two files made by hand and one from each round; a name that overwrote another would lower
    // the count.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
}

TEST(FileNameTemplate, LoneSurrogatesAreMeasuredAsTheyAreWritten)
{
    // A settings file can carry "\udcdc"; the disk gets three bytes (U+FFFD) for each.
    const QString rendered = FNT::render(lone(0xDCDC, 200), context("2024-03-05T10:00:00"));
    EXPECT_TRUE(isPlainName(rendered, FNT::maxRenderedBytes));
    // 66 replacement characters take 198 bytes; one more would make 201 and pass the limit of 200.
    EXPECT_EQ(u8(rendered), u8(fffd.repeated(66)));

    FNT::Context titled = context("2024-03-05T10:00:00");
    titled.windowTitle = lone(0xD800, 150) + QStringLiteral("tail");
    EXPECT_TRUE(isPlainName(FNT::render(QStringLiteral("{window}"), titled), FNT::maxRenderedBytes));

    const QString unique = FNT::uniqueFileName(lone(0xDCDC, 200), QString(), QStringLiteral("png"),
                                               [](const QString&) { return false; });
    EXPECT_TRUE(isPlainName(unique, FNT::maxNameBytes));
    // ".png" leaves 251 of the 255 bytes, which holds 83 characters of three bytes.
    EXPECT_EQ(u8(unique), u8(fffd.repeated(83) + QStringLiteral(".png")));

    struct Case {
        QString text;
        qsizetype maxBytes;
        QString expected;
    };
    // A lone half counts as 3 bytes and comes out as U+FFFD, even where nothing is cut. 0xD83D and
    // 0xDE00 are the two halves of the emoji used here, so these cases also check that a stray
    // half beside a whole emoji does not break its pair: 3 + 4 bytes fit in 7, while 4 + 3 do not
    // fit in 6.
    const Case cases[] = {
        {lone(0xDCDC, 10), 7, fffd + fffd},
        {QStringLiteral("a") + lone(0xD83D) + QStringLiteral("b"), 5, QStringLiteral("a") + fffd + QStringLiteral("b")},
        {lone(0xDE00) + QStringLiteral("😀"), 7, fffd + QStringLiteral("😀")},
        {QStringLiteral("😀") + lone(0xD83D), 6, QStringLiteral("😀")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(u8(FNT::prefix(c.text, c.maxBytes)), u8(c.expected)) << c.maxBytes;
}

TEST(FileNameTemplate, UniqueNameIsNeverEmptyOrDotsAlone)
{
    struct Case {
        QString base;
        QString suffix;
        QString ext;
        QString expected;
    };
    // 200 accents of two bytes each attach to the character before them and make it one character
    // of 401 bytes.
    const QString accents = repeated(QStringLiteral("\u0301"), 200);
    const Case cases[] = {
        // The dot's accents pass the limit: nothing of the ending but a dot would fit.
        {"", "", QStringLiteral(".") + accents, "Screenshot."},
        // The base's first character alone is too long for the room the ending leaves.
        {QStringLiteral("x") + accents, "", "", "Screenshot."},
        {QStringLiteral("x") + accents, ".", "", "Screenshot.."},
    };
    for (const Case& c : cases) {
        const QString name = FNT::uniqueFileName(c.base, c.suffix, c.ext, [](const QString&) { return false; });
        EXPECT_TRUE(isPlainName(name, FNT::maxNameBytes));
        EXPECT_EQ(u8(name), u8(c.expected)) << u8(c.base.left(2)) << " / " << u8(c.suffix) << " / " << u8(c.ext.left(2));
    }
}

TEST(FileNameTemplate, UniqueNameKeepsItsCounterWhenTheEndingAloneIsTooLong)
{
    const QString ext = repeated(QStringLiteral("e"), 300);
    // One short base and one that nearly fills the limit by itself. Neither leaves room for the
    // whole ending, yet the part that tells the names apart has to survive the cut; otherwise the
    // second round would give the first name again.
    for (const QString& base : {QStringLiteral("Shot"), repeated(QStringLiteral("a"), 254)}) {
        SCOPED_TRACE(base.size());
        QSet<QString> taken;
        for (int round = 0; round < 3; ++round) {
            const QString name = FNT::uniqueFileName(base, QStringLiteral("@2x"), ext,
                                                     [&](const QString& n) { return taken.contains(n); });
            EXPECT_TRUE(isPlainName(name, FNT::maxNameBytes));
            EXPECT_FALSE(taken.contains(name)) << name.toStdString();
            taken.insert(name);
        }
        QStringList asked;
        const QString tagged = FNT::uniqueFileName(base, QString(), ext, [&](const QString& n) {
            asked.append(n);
            return true;
        });
        EXPECT_TRUE(isPlainName(tagged, FNT::maxNameBytes));
        // The recorded names carry a counter or nothing, so a tag lost in the cut would show up as
        // one of them.
        EXPECT_FALSE(asked.contains(tagged)) << "the random tag is kept too";
    }
}

TEST(FileNameTemplate, AnyInputGivesOnePlainName)
{
    const QStringList pieces = hostilePieces();
    for (const QString& templatePiece : pieces) {
        for (const QString& value : pieces) {
            FNT::Context ctx = context("2024-03-05T10:00:00", 1, 7);
            ctx.appName = value;
            // The value is doubled so that the join between two copies is tried too, such as a
            // lone surrogate next to another or a brace before a token.
            ctx.windowTitle = value + value;
            const QString templateText = templatePiece + QStringLiteral("{window}") + templatePiece;
            EXPECT_TRUE(isPlainName(FNT::render(templateText, ctx), FNT::maxRenderedBytes))
                << "template " << templatePiece.toStdString() << " value " << value.toStdString();
        }
    }
    for (const QString& base : pieces) {
        for (const QString& suffix : pieces) {
            for (const QString& ext : pieces) {
                QString first;
                // The callback remembers the first name it is asked about and reports just that
                // one as taken. One call thus yields both names: `first` is the plain attempt and
                // `second` the one chosen after the clash. If the first name were empty, the check
                // on `first` below would fail.
                const QString second = FNT::uniqueFileName(base, suffix, ext, [&](const QString& n) {
                    if (first.isNull())
                        first = n;
                    return n == first;
                });
                SCOPED_TRACE(base.toStdString() + " | " + suffix.toStdString() + " | " + ext.toStdString());
                EXPECT_TRUE(isPlainName(first, FNT::maxNameBytes));
                EXPECT_TRUE(isPlainName(second, FNT::maxNameBytes));
                // Compared as UTF-8, so two names that differ in memory but would be written alike
                // count as the same.
                EXPECT_NE(u8(first), u8(second));
            }
        }
    }
}
