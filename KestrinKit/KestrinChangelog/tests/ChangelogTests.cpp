/*
 * Feeds texts to the parser and compares the releases, sections and items that come out, then
 * checks the queries on a parsed changelog: the released ones, a range, a single version. Large
 * and random inputs check that parsing stays within its rules and finishes. The last group writes
 * files to a temporary folder and checks which of the two languages is picked from it.
 */
#include "KestrinKit/KestrinChangelog/Changelog.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrin {
namespace {

using Release = ChangelogRelease;
using Section = ChangelogSection;

// Keeps the expected values below short; an absent version and date together stand for the
// unreleased entry.
Release release(std::optional<QString> version, std::optional<QString> date, QList<Section> sections = {})
{
    return Release{std::move(version), std::move(date), std::move(sections)};
}

TEST(Changelog, ParsesTheDocumentedExample)
{
    const Changelog changelog = Changelog::parse(u"# Title\n"
                                                 "## [Unreleased]\n"
                                                 "### Added\n"
                                                 "- Pins can be **locked** in place.\n"
                                                 "\n"
                                                 "## [1.4.0] - 2025-03-02\n"
                                                 "### Fixed\n"
                                                 "- The editor no longer loses the crop\n"
                                                 "  when the window is resized.\n"
                                                 "- Faster `PNG` export.\n",
                                                 true);
    // The second line of the wrapped item loses its two-space indent and is joined with one blank,
    // while the Markdown marks stay in the text for a later step to render. The comparison covers
    // the language flag as well.
    const Changelog expected{
        {release(std::nullopt, std::nullopt, {{QStringLiteral("Added"), {QStringLiteral("Pins can be **locked** in place.")}}}),
         release(QStringLiteral("1.4.0"), QStringLiteral("2025-03-02"),
                 {{QStringLiteral("Fixed"),
                   {QStringLiteral("The editor no longer loses the crop when the window is resized."),
                    QStringLiteral("Faster `PNG` export.")}}})},
        true};
    EXPECT_EQ(changelog, expected);
    // Two releases were parsed, but the one without a version does not count as released.
    EXPECT_EQ(changelog.released().size(), 1);
    EXPECT_EQ(changelog.releases.first().id(), QStringLiteral("unreleased"));
}

// One row of the table: a text, the language flag and the releases it must give. The name is
// printed when the row fails.
struct ParseCase {
    const char* name;
    const char16_t* text;
    bool english;
    QList<Release> expected;
};

TEST(Changelog, ParsesEveryKindOfLine)
{
    // The titles given to items that stand under no section, in an English and in a default file.
    const QString changes = QStringLiteral("Changes");
    const QString russian = QStringLiteral("Изменения");
    // Two blanks are the least indent that continues an item: "  more" is joined to "b", while "
    // lost" is dropped. The marker is looked at first, so "  - b" starts an item of its own. In
    // the newline row "\r\n", a lone "\r", U+2028, U+2029, U+0085, "\v" and "\f" all end a line,
    // and the last item needs no newline after it.
    const ParseCase cases[] = {
        {"empty text", u"", true, {}},
        {"items and sections before the first release are dropped", u"- lost\n### Added\n- lost too\n## 1.0\n", true,
         {release(QStringLiteral("1.0"), std::nullopt)}},
        {"a header right after a header keeps both", u"## 1.1\n## 1.0\n", true,
         {release(QStringLiteral("1.1"), std::nullopt), release(QStringLiteral("1.0"), std::nullopt)}},
        {"an item without a section, English", u"## 1.0\n- a\n", true,
         {release(QStringLiteral("1.0"), std::nullopt, {{changes, {QStringLiteral("a")}}})}},
        {"an item without a section, default file", u"## 1.0\n* a\n", false,
         {release(QStringLiteral("1.0"), std::nullopt, {{russian, {QStringLiteral("a")}}})}},
        {"the same section twice merges at the first place", u"## 1.0\n### A\n- 1\n### B\n- 2\n### A\n- 3\n", true,
         {release(QStringLiteral("1.0"), std::nullopt,
                  {{QStringLiteral("A"), {QStringLiteral("1"), QStringLiteral("3")}}, {QStringLiteral("B"), {QStringLiteral("2")}}})}},
        {"a section without items disappears", u"## 1.0\n### Empty\n### A\n- 1\n", true,
         {release(QStringLiteral("1.0"), std::nullopt, {{QStringLiteral("A"), {QStringLiteral("1")}}})}},
        {"nested items are flattened, continuations joined", u"## 1.0\n### A\n- a\n  - b\n  more\n", true,
         {release(QStringLiteral("1.0"), std::nullopt, {{QStringLiteral("A"), {QStringLiteral("a"), QStringLiteral("b more")}}})}},
        {"a continuation without an item, one-space and tab indents are dropped", u"## 1.0\n### A\n  lost\n- a\n lost\n\tlost\n", true,
         {release(QStringLiteral("1.0"), std::nullopt, {{QStringLiteral("A"), {QStringLiteral("a")}}})}},
        {"ignored lines", u"## 1.0\n### A\n- a\n#### deep\n##no blank\n1. numbered\n---\n[x]: https://x\nparagraph\n", true,
         {release(QStringLiteral("1.0"), std::nullopt, {{QStringLiteral("A"), {QStringLiteral("a")}}})}},
        {"every newline character splits lines", u"## 1.0\r\n### A\r- a\u2028- b\u2029- c\u0085- d\v- e\f- f", true,
         {release(QStringLiteral("1.0"), std::nullopt,
                  {{QStringLiteral("A"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                          QStringLiteral("e"), QStringLiteral("f")}}})}},
        {"blanks around markers are trimmed", u" \t## 1.0 \n\t### A \t\n  -   a  \n", true,
         {release(QStringLiteral("1.0"), std::nullopt, {{QStringLiteral("A"), {QStringLiteral("a")}}})}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(Changelog::parse(QStringView(c.text), c.english).releases, c.expected) << c.name;
}

TEST(Changelog, ReadsVersionAndDateFromReleaseHeaders)
{
    // A version is taken whole or not at all: "1.2.0-beta" gives none, not 1.2.0, and a
    // superscript two is no digit. A date goes by its shape, so 2025-13-45 is accepted although no
    // such day exists, and the first date in the header wins over 2026-01-01.
    const std::tuple<const char16_t*, std::optional<QString>, std::optional<QString>> cases[] = {
        {u"[1.2.0] - 2025-01-31", QStringLiteral("1.2.0"), QStringLiteral("2025-01-31")},
        {u"1.2.0", QStringLiteral("1.2.0"), std::nullopt},
        {u"[Unreleased]", std::nullopt, std::nullopt},
        {u"2025-01-31", std::nullopt, QStringLiteral("2025-01-31")},
        {u"[1.2.0-beta] - 2025-01-31", std::nullopt, QStringLiteral("2025-01-31")},
        {u"[1.3] 2025-13-45 and 2026-01-01", QStringLiteral("1.3"), QStringLiteral("2025-13-45")},
        {u"[1.\u00b2] - 2025-01-31", std::nullopt, QStringLiteral("2025-01-31")},
        {u"[] x", std::nullopt, std::nullopt},
    };
    for (const auto& [header, version, date] : cases) {
        const Changelog changelog = Changelog::parse(QStringLiteral("## ") + QString::fromUtf16(header), true);
        // An ASSERT, because first() must not be called on an empty list.
        ASSERT_EQ(changelog.releases.size(), 1);
        EXPECT_EQ(changelog.releases.first().version, version) << QString::fromUtf16(header).toStdString();
        EXPECT_EQ(changelog.releases.first().date, date) << QString::fromUtf16(header).toStdString();
    }
}

TEST(Changelog, CarriageReturnsParseLikeLineFeeds)
{
    // The text holds a continued item and a blank line, so the comparison also covers joining
    // across the other line ends. Both variants are made from the same original.
    const QString text = QStringLiteral("## [1.0] - 2025-01-01\n### Fixed\n- a\n  b\n- c\n\n## 0.9\n- d\n");
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QString cr = text;
    cr.replace(u'\n', u'\r');
    EXPECT_EQ(Changelog::parse(crlf, false), Changelog::parse(text, false));
    EXPECT_EQ(Changelog::parse(cr, false), Changelog::parse(text, false));
}

TEST(Changelog, PicksReleasesAfterOneVersionUpToAnother)
{
    // The lower bound is left out and the upper one included: after 1.2 up to 1.4 gives 1.4 and
    // 1.3, in the order of the file.
    const Changelog changelog = Changelog::parse(u"## Unreleased\n- x\n## 1.5\n## 1.4\n## 1.3\n## 1.2\n", true);
    QStringList versions;
    // The version may be dereferenced because the unreleased entry, which has none, is not part of
    // a range.
    for (const Release& r : changelog.releasesAfter(u"1.2", u"1.4"))
        versions.append(*r.version);
    EXPECT_EQ(versions, (QStringList{QStringLiteral("1.4"), QStringLiteral("1.3")}));
    EXPECT_TRUE(changelog.releasesAfter(u"1.4", u"1.4").isEmpty());
    EXPECT_EQ(changelog.release(u"1.3")->version, QStringLiteral("1.3"));
    // The lookup wants the version as written: 1.3.0 is not found, although it compares equal to
    // 1.3 as a number.
    EXPECT_FALSE(changelog.release(u"1.3.0").has_value());
}

// Hostile text: whatever it is, the parser keeps to its rules and takes time in proportion.
TEST(Changelog, ToleratesHostileText)
{
    // One mebibyte of random bytes. The fixed seed makes the same bytes in each run, so a failure
    // can be repeated.
    QByteArray binary(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& byte : binary)
        byte = char(random.bounded(256));
    // Three runs of 200,000 opening marks in a single item, none of them part of a finished
    // construct.
    QString deep = QStringLiteral("## 1.0\n### A\n- ");
    deep += QString(200'000, u'[') + QString(200'000, u'*') + QString(200'000, u'`');
    QString huge = QStringLiteral("## 1.0\n### A\n- a\n");
    const QString continuation = QStringLiteral("  continued **bold** and `code` [link](https://x)\n");
    // Each continuation is 50 characters long and adds 48 to the item: the indent and the newline
    // go, one joining blank comes. The 200,000 lines needed to pass ten million characters thus
    // make an item of about 9.6 million, which is why the check below asks for more than nine.
    while (huge.size() < 10'000'000)
        huge += continuation;
    QString manyReleases;
    // The versions ascend from 1.0 to 1.99999; the parser keeps them in any order.
    for (int i = 0; i < 100'000; ++i)
        manyReleases += QStringLiteral("## 1.%1\n### A\n- x\n").arg(i);
    // As many sections in one release, each title twice.
    QString manySections = QStringLiteral("## 1.0\n");
    // The second round repeats each title 100,000 sections after its first use, so merging by a
    // search through the earlier sections would take billions of steps.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100'000; ++i)
            manySections += QStringLiteral("### S%1\n- x\n").arg(i);
    }

    const Changelog fromBinary = Changelog::parse(QString::fromUtf8(binary), true);
    // What random bytes parse to is not fixed here, only the rule that a section without items is
    // never kept.
    for (const Release& r : fromBinary.releases) {
        for (const Section& s : r.sections)
            EXPECT_FALSE(s.items.isEmpty());
    }
    const Changelog fromDeep = Changelog::parse(deep, true);
    ASSERT_EQ(fromDeep.releases.size(), 1);
    // 3 × 200,000 characters: parsing an item neither drops nor shortens runs of marks.
    EXPECT_EQ(fromDeep.releases.first().sections.first().items.first().size(), 600'000);

    const Changelog fromHuge = Changelog::parse(huge, true);
    ASSERT_EQ(fromHuge.releases.size(), 1);
    const QStringList& items = fromHuge.releases.first().sections.first().items;
    ASSERT_EQ(items.size(), 1);
    EXPECT_GT(items.first().size(), 9'000'000);
    EXPECT_TRUE(items.first().endsWith(u"[link](https://x)"));

    EXPECT_EQ(Changelog::parse(manyReleases, true).released().size(), 100'000);
    const Changelog fromManySections = Changelog::parse(manySections, true);
    ASSERT_EQ(fromManySections.releases.first().sections.size(), 100'000);
    // The last section, S99999, holds one item from each round.
    EXPECT_EQ(fromManySections.releases.first().sections.last().items, (QStringList{QStringLiteral("x"), QStringLiteral("x")}));
}

// Gives each test an empty folder of its own, removed afterwards. The two texts differ in their
// item, so a test can tell which file was read.
class BundledChangelog : public ::testing::Test {
protected:
    // Opening for writing replaces an earlier file of that name. The file is closed, and so
    // flushed, when the method returns, before a test reads it. A failed ASSERT leaves this method
    // but not the test that called it.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    const QByteArray english = "## 2.0\n- english\n";
    const QByteArray russian = "## 2.0\n- русский\n";
};

TEST_F(BundledChangelog, TakesTheEnglishFileOnlyForAnEnglishInterface)
{
    write(Changelog::englishFileName, english);
    write(Changelog::defaultFileName, russian);
    // The region does not matter: "en-GB" counts as English. Only the first language decides, so
    // the "de" after it changes nothing here.
    const auto british = Changelog::bundled(folder.path(), {QStringLiteral("en-GB"), QStringLiteral("de")});
    ASSERT_TRUE(british);
    EXPECT_TRUE(british->isEnglish);
    EXPECT_EQ(british->releases.first().sections.first(), (Section{QStringLiteral("Changes"), {QStringLiteral("english")}}));

    // English in second place is not enough, and an empty list of languages also leads to the
    // default file.
    for (const QStringList& languages : {QStringList{QStringLiteral("de-DE"), QStringLiteral("en")}, QStringList{}}) {
        const auto other = Changelog::bundled(folder.path(), languages);
        ASSERT_TRUE(other);
        EXPECT_FALSE(other->isEnglish);
        EXPECT_EQ(other->releases.first().sections.first().items, QStringList{QStringLiteral("русский")});
    }
}

TEST_F(BundledChangelog, FallsBackToTheDefaultFileAndGivesNothingWithoutOne)
{
    // The folder is still empty, so there is no file to fall back to.
    EXPECT_FALSE(Changelog::bundled(folder.path(), {QStringLiteral("en")}));
    write(Changelog::defaultFileName, russian);
    const auto fallback = Changelog::bundled(folder.path(), {QStringLiteral("en")});
    ASSERT_TRUE(fallback);
    // The flag follows the file that was read, not the language asked for, and so does the title
    // of items without a section.
    EXPECT_FALSE(fallback->isEnglish);
    EXPECT_EQ(fallback->releases.first().sections.first().title, QStringLiteral("Изменения"));

    // Not UTF-8: no changelog rather than a garbled one.
    write(Changelog::defaultFileName, QByteArray("## 2.0\n- \xff\xfe broken\n"));
    EXPECT_FALSE(Changelog::bundled(folder.path(), {QStringLiteral("ru")}));
}

TEST(Changelog, TellsTheEnglishFileByItsName)
{
    // The ending of the path decides, so a further suffix such as ".bak" makes it no English file.
    EXPECT_TRUE(Changelog::isEnglishPath(u"/a/CHANGELOG.en.md"));
    EXPECT_FALSE(Changelog::isEnglishPath(u"/a/CHANGELOG.md"));
    EXPECT_FALSE(Changelog::isEnglishPath(u"/a/CHANGELOG.en.md.bak"));
}

} // namespace
} // namespace kestrin
