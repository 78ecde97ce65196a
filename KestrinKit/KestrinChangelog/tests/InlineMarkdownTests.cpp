/*
 * Compares the HTML made from single lines of Markdown with the exact text expected, first for
 * ordinary syntax, then for very long runs of unfinished marks. Whatever is not recognised must
 * come out as written, with its special characters escaped.
 */
#include "KestrinKit/KestrinChangelog/InlineMarkdown.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(InlineMarkdown, RendersInlineSyntaxAndEscapesTheRest)
{
    // Marks inside a code span stay plain text, and a backslash takes the meaning from the star
    // after it. Underscores within a word and stars with blanks around them are no emphasis. The
    // javascript address makes no link, so its source is shown instead.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"plain & <b>raw</b>", u"plain &amp; &lt;b&gt;raw&lt;/b&gt;"},
        {u"a **bold** word", u"a <b>bold</b> word"},
        {u"*it* and _it_ and ~~gone~~", u"<i>it</i> and <i>it</i> and <s>gone</s>"},
        {u"**bold _both_**", u"<b>bold <i>both</i></b>"},
        {u"`a **not bold** <x>`", u"<code>a **not bold** &lt;x&gt;</code>"},
        {u"[site](https://example.org/a?b=1&c=2)", u"<a href=\"https://example.org/a?b=1&amp;c=2\">site</a>"},
        {u"[bad](javascript:alert(1))", u"[bad](javascript:alert(1))"},
        {u"unbalanced **bold and `code", u"unbalanced **bold and `code"},
        {u"snake_case_name stays", u"snake_case_name stays"},
        {u"2 * 3 * 4", u"2 * 3 * 4"},
        {u"\\*not italic\\*", u"*not italic*"},
        {u"# not a header", u"# not a header"},
        {u"\"quotes\"", u"&quot;quotes&quot;"},
    };
    for (const auto& [markdown, html] : cases)
        EXPECT_EQ(InlineMarkdown::toHtml(QStringView(markdown)), QString::fromUtf16(html))
            << QString::fromUtf16(markdown).toStdString();
}

// Openers without partners must not make each one scan the rest of the line: a search
// per opener would take hours on these two-million-character lines and fail by timeout.
TEST(InlineMarkdown, RunsOfOpenersStayAsWritten)
{
    const QString runs[] = {
        QString(2'000'000, u'['),
        QStringLiteral("[a](").repeated(500'000),
        QStringLiteral("**a ").repeated(500'000),
        QStringLiteral("_a ").repeated(700'000),
        QStringLiteral("`") + QString(2'000'000, u'a'),
        QString(2'000'000, u'[') + u']',
    };
    // None of the runs holds a character that HTML escapes, so the output must equal the input. A
    // failure message names the run by its first eight characters.
    for (const QString& run : runs)
        EXPECT_EQ(InlineMarkdown::toHtml(run), run) << run.left(8).toStdString();
}

} // namespace
} // namespace kestrin
