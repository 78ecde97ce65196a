/*
 * Renders parsed changelogs as HTML and as plain text and compares the results in full. The
 * language flag passed to the renderer is separate from the one given to the parser.
 */
#include "KestrinKit/KestrinChangelog/ReleaseNotes.h"

#include "KestrinKit/KestrinChangelog/Changelog.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(ReleaseNotes, RendersHtmlWithEscapedTextBoldAndCode)
{
    const Changelog changelog = Changelog::parse(
        u"## [1.4] - 2025-03-02\n### Fixed\n- Tom & <Jerry> **bold** `a<b` and *single\n## Unreleased\n- \"quoted\"\n", true);
    // Pins the length of the fixed header, so any edit to it has to change this number too.
    EXPECT_EQ(ReleaseNotes::htmlHeader().size(), 321);
    EXPECT_EQ(ReleaseNotes::html({}, true), ReleaseNotes::htmlHeader());
    // A release without a version gets a dash. Quotation marks stay as they are, and a lone star
    // is no emphasis.
    EXPECT_EQ(ReleaseNotes::html(changelog.releases, true),
              ReleaseNotes::htmlHeader()
                  + QStringLiteral("<h2>Version 1.4 · 2025-03-02</h2><h3>Fixed</h3><ul><li>Tom &amp; &lt;Jerry&gt; <b>bold</b> "
                                   "<code>a&lt;b</code> and *single</li></ul>"
                                   "<h2>Version —</h2><h3>Changes</h3><ul><li>\"quoted\"</li></ul>"));
    EXPECT_TRUE(ReleaseNotes::html(changelog.releases, false).contains(u"<h2>Версия 1.4 · 2025-03-02</h2>"));
}

TEST(ReleaseNotes, RendersPlainTextBlocks)
{
    const Changelog changelog = Changelog::parse(u"## [1.4] - 2025-03-02\n### Fixed\n- a **b**\n- c\n## 1.3\n", false);
    // Plain text keeps the Markdown marks. A blank line parts the releases, and nothing follows
    // the last one.
    EXPECT_EQ(ReleaseNotes::text(changelog.releases, false),
              QStringLiteral("Версия 1.4 · 2025-03-02\nFixed:\n• a **b**\n• c\n\nВерсия 1.3"));
    EXPECT_EQ(ReleaseNotes::text({}, true), QString());
}

} // namespace
} // namespace kestrin
