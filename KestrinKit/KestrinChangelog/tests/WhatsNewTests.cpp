/*
 * Drives the What's New logic with a parsed changelog and a version stored in a temporary defaults
 * file, and looks at the windows it hands to the presenter and at the version left in the store.
 * The view is then tested alone on screen: where its lines lie, how it scrolls and that it loads
 * no resources. Helpers turn the browser's document into plain text or into rectangles in the
 * view's coordinates.
 */
#include "KestrinKit/KestrinChangelog/WhatsNew.h"

#include "KestrinKit/KestrinChangelog/OfflineTextBrowser.h"
#include "KestrinKit/KestrinChangelog/WhatsNewView.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/RunUntil.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QtMath>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// Has one of each case the tests rely on: an unreleased entry ("soon"), a release without a date
// (1.3), and an item with bold and code (1.4).
const char16_t* const changelogText = u"## [Unreleased]\n- soon\n"
                                      "## [1.5] - 2025-05-01\n### Added\n- five\n"
                                      "## [1.4] - 2025-04-01\n### Added\n- four **bold** and `code`\n"
                                      "## [1.3]\n### Fixed\n- three\n"
                                      "## [1.2] - 2025-02-01\n### Fixed\n- two\n";

// Each test gets its own store and an empty list of presented windows. The members depend on the
// ones above them: the defaults lie in the folder and the tracker points to the defaults, so their
// order must stay.
class WhatsNewTest : public ::testing::Test {
protected:
    std::unique_ptr<WhatsNew> make(const QString& current, const QString& name = QStringLiteral("Brackwen"))
    {
        auto whatsNew = std::make_unique<WhatsNew>(current, name);
        // The presenter records the window instead of showing it. The list serves for counting;
        // its pointers are not to be followed, since a later window replaces an earlier one. The
        // lambda holds `this`, so the object must not be used after the fixture is gone.
        whatsNew->setPresent([this](QWidget* window) { presented.append(window); });
        return whatsNew;
    }

    // The text of the window shown last.
    QString shownText(const WhatsNew& whatsNew) const
    {
        // window() must not be null here, so a test calls this after something was shown.
        const auto* view = whatsNew.window()->findChild<WhatsNewView*>();
        return view ? view->browser()->toPlainText() : QString();
    }

    QTemporaryDir folder;
    UserDefaults defaults{QDir(folder.path()).filePath(QStringLiteral("defaults.json"))};
    const WhatsNewTracker tracker{&defaults, WhatsNewTracker::standardKey};
    const Changelog changelog = Changelog::parse(changelogText, true);
    QList<QWidget*> presented;
};

TEST_F(WhatsNewTest, AFreshInstallRemembersItsVersionAndShowsNothing)
{
    auto whatsNew = make(QStringLiteral("1.4"));
    whatsNew->rememberIfFresh(tracker);
    EXPECT_EQ(tracker.lastSeenVersion(), QStringLiteral("1.4"));
    // The stored and the running version are both 1.4, so the range between them is empty.
    whatsNew->showIfUpdated(changelog, tracker);
    EXPECT_TRUE(presented.isEmpty());
    // A later launch of a newer version does not take the stored one over.
    make(QStringLiteral("1.5"))->rememberIfFresh(tracker);
    EXPECT_EQ(tracker.lastSeenVersion(), QStringLiteral("1.4"));
}

TEST_F(WhatsNewTest, AnUpdateShowsTheNewReleasesOnce)
{
    tracker.markSeen(QStringLiteral("1.2"));
    auto whatsNew = make(QStringLiteral("1.4"));
    EXPECT_TRUE(whatsNew->hasUpdate(changelog, tracker));
    EXPECT_EQ(tracker.lastSeenVersion(), QStringLiteral("1.2")) << "asking stores nothing";
    // Must leave the stored 1.2 alone: if it wrote 1.4 here, the next call would find nothing new.
    whatsNew->rememberIfFresh(tracker);
    whatsNew->showIfUpdated(changelog, tracker);
    ASSERT_EQ(presented.size(), 1);
    EXPECT_EQ(whatsNew->window()->windowTitle(), QStringLiteral("What's New"));
    const auto* view = whatsNew->window()->findChild<WhatsNewView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->heading()->text(), QStringLiteral("What's New in Brackwen"));
    const QString text = shownText(*whatsNew);
    EXPECT_TRUE(text.contains(u"Version 1.4") && text.contains(u"Version 1.3")) << text.toStdString();
    EXPECT_LT(text.indexOf(u"Version 1.4"), text.indexOf(u"Version 1.3"));
    // 1.5 is newer than the running version, 1.2 was already seen, and "soon" belongs to the
    // unreleased entry.
    EXPECT_FALSE(text.contains(u"Version 1.5") || text.contains(u"Version 1.2") || text.contains(u"soon"));
    EXPECT_EQ(tracker.lastSeenVersion(), QStringLiteral("1.4"));

    whatsNew->showIfUpdated(changelog, tracker);
    EXPECT_EQ(presented.size(), 1) << "the same version again shows nothing";
}

TEST_F(WhatsNewTest, ADowngradeStoresTheLowerVersionAndShowsNothing)
{
    // Stored version, running version and changelog. Nothing is shown in any row, for different
    // reasons: a downgrade, the same version, no changelog, and an unknown running version. The
    // running version is stored in each of them, even when there was no changelog to show.
    const std::tuple<const char*, const char*, std::optional<Changelog>> cases[] = {
        {"1.4", "1.3", changelog},
        {"1.4", "1.4", changelog},
        {"1.2", "1.4", std::nullopt},
        {"1.2", "", changelog},
    };
    for (const auto& [stored, running, log] : cases) {
        tracker.markSeen(QString::fromLatin1(stored));
        auto whatsNew = make(QString::fromLatin1(running));
        whatsNew->showIfUpdated(log, tracker);
        EXPECT_TRUE(presented.isEmpty()) << stored << " → " << running;
        // Tests the first character: an empty running version is expected in the store as "0".
        EXPECT_EQ(tracker.lastSeenVersion(), *running ? QString::fromLatin1(running) : QStringLiteral("0"));
    }
}

TEST_F(WhatsNewTest, TheHistoryShowsEveryReleaseInOneWindow)
{
    // Without an application name the heading is the plain title. The running version is 1.4, yet
    // 1.5 is listed below, since the history is not cut off at the running version.
    auto whatsNew = make(QStringLiteral("1.4"), QString());
    whatsNew->showHistory(changelog);
    QDialog* first = whatsNew->window();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Change History"));
    EXPECT_EQ(first->findChild<WhatsNewView*>()->heading()->text(), QStringLiteral("Change History"));
    const QString text = shownText(*whatsNew);
    for (const char* version : {"Version 1.5", "Version 1.4", "Version 1.3", "Version 1.2"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(version))) << version;
    EXPECT_FALSE(text.contains(u"soon"));

    // Without a changelog the history still opens a window, with the text for an empty list.
    whatsNew->showHistory(std::nullopt);
    EXPECT_EQ(presented.size(), 2);
    // `first` is compared as an address and must not be followed any more.
    EXPECT_NE(whatsNew->window(), first) << "the earlier window is closed and dropped";
    EXPECT_EQ(shownText(*whatsNew).trimmed(), QStringLiteral("Nothing here yet."));
}

TEST_F(WhatsNewTest, ItemsShowTheirInlineMarkdownAndDatesOnlyWhenGiven)
{
    auto whatsNew = make(QStringLiteral("1.4"));
    whatsNew->show(changelog.releasesAfter(u"1.2", u"1.4"), QStringLiteral("What's New"));
    const auto* view = whatsNew->window()->findChild<WhatsNewView*>();
    const QTextDocument* document = view->browser()->document();
    bool sawBold = false;
    bool sawCode = false;
    // A fragment is a run of text in one format, so "bold" and "code" come up as fragments of
    // their own if the Markdown was rendered.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.text() == u"bold")
                sawBold = fragment.charFormat().fontWeight() >= QFont::Bold;
            // Either sign of a code font will do: the fixed-pitch flag or the monospace family.
            if (fragment.text() == u"code")
                sawCode = fragment.charFormat().fontFixedPitch() || fragment.charFormat().fontFamilies().toStringList().contains(u"monospace");
        }
    }
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawCode);
    const QString text = view->browser()->toPlainText();
    EXPECT_TRUE(text.contains(u"2025-04-01"));
    EXPECT_FALSE(text.contains(u"**")) << text.toStdString();
    // Return presses Got It, which closes the window.
    EXPECT_TRUE(view->closeButton()->isDefault());
    view->closeButton()->click();
    EXPECT_FALSE(whatsNew->window()->isVisible());
}

// Many releases with long items: enough text to scroll in a window of the usual size.
QList<ChangelogRelease> longHistory()
{
    QList<ChangelogRelease> releases;
    for (int i = 20; i > 0; --i) {
        ChangelogSection section;
        section.title = QStringLiteral("Fixed");
        section.items = {QStringLiteral("A long line about a fix that wraps onto a second line in a window of this width, number %1").arg(i),
                         QStringLiteral("Another fix")};
        releases.append({QStringLiteral("1.%1").arg(i), QStringLiteral("2025-01-%1").arg(i, 2, 10, QLatin1Char('0')), {section}});
    }
    return releases;
}

// Every laid-out line of the browser's text, in the view's coordinates as now scrolled.
QList<QRect> shownLines(const WhatsNewView& view)
{
    const OfflineTextBrowser& browser = *view.browser();
    // Where the document's top left corner lies in the view: the viewport's corner moved back by
    // the distance scrolled.
    const QPoint origin = browser.viewport()->mapTo(&view, QPoint(-browser.horizontalScrollBar()->value(),
                                                                  -browser.verticalScrollBar()->value()));
    QList<QRect> lines;
    QAbstractTextDocumentLayout* layout = browser.document()->documentLayout();
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
        // A line's rectangle is relative to its block, so the block's place in the document is
        // added first, then the origin.
        const QPointF at = layout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            // Lines without text have no width and would only add empty rectangles. The others are
            // rounded outwards to whole pixels, so the distances checked later are never
            // overstated.
            if (line.naturalTextWidth() > 0)
                lines.append(line.naturalTextRect().translated(at).toAlignedRect().translated(origin));
        }
    }
    return lines;
}

TEST(WhatsNewView, TheTextKeepsClearOfTheTitleAndTheEdgesAndTheScrollBarFitsTheView)
{
    // The empty braces are an empty close callback, which the view accepts.
    WhatsNewView view(QStringLiteral("What's New in Brackwen"), longHistory(), {});
    view.resize(460, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    OfflineTextBrowser* browser = view.browser();
    QScrollBar* bar = browser->verticalScrollBar();
    const int shown = browser->viewport()->height();
    // Measured anew at each call, because the height changes while the document is being laid out.
    const auto content = [&] { return qCeil(browser->document()->size().height()); };
    // The document is laid out in steps: the scroll bar follows it once it is done.
    brackwen::testing::runUntil([&] { return bar->maximum() == content() - shown; });
    ASSERT_GT(content(), shown) << "the text scrolls";
    EXPECT_EQ(bar->value(), 0) << "it opens at the top, with the handle there";
    EXPECT_EQ(bar->pageStep(), shown) << "the handle is as long as the view is of the text";
    EXPECT_EQ(bar->maximum(), content() - shown) << "the last line can be scrolled into the view, no further";

    // The text ends at the scroll bar if there is one beside it, otherwise at the window's edge.
    const int right = bar->isVisible() ? bar->mapTo(&view, QPoint()).x() : view.width();
    for (const QRect& line : shownLines(view)) {
        EXPECT_GE(line.left(), 12) << "from the window's edge";
        EXPECT_LE(line.right(), right - 12) << "from the scroll bar";
    }

    // Scrolled so that a line is cut by the top of the view: the title stands clear of it.
    const QRect title = view.heading()->geometry();
    EXPECT_GE(title.left(), 12) << "the title keeps off the window's edge too";
    const QRect viewport(browser->viewport()->mapTo(&view, QPoint()), browser->viewport()->size());
    EXPECT_GE(viewport.top() - title.bottom(), 8) << "a gap under the title";
    // Samples the positions 1, 38, 75 and so on, which cut the lines at different heights.
    for (int value = 1; value < bar->maximum(); value += 37) {
        bar->setValue(value);
        QApplication::processEvents();
        for (const QRect& line : shownLines(view)) {
            // A line's rectangle may reach above the viewport, but what is drawn is clipped to it,
            // so only the overlap counts.
            const QRect visible = line & viewport;
            // The lines come from top to bottom, so the first with a visible part is the nearest
            // to the title and the rest need no check.
            if (!visible.isEmpty()) {
                EXPECT_FALSE(visible.intersects(title)) << "scrolled to " << value;
                break;
            }
        }
    }
}

TEST(WhatsNewView, LoadsNothingTheTextNames)
{
    OfflineTextBrowser browser;
    // An invalid value means that nothing was loaded, be it from the network or from a local file.
    EXPECT_FALSE(browser.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://tracker.example/x.png"))).isValid());
    EXPECT_FALSE(browser.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/passwd"))).isValid());
    // With openLinks off, a click on a link does not make the browser load the target in place of
    // the text.
    EXPECT_FALSE(browser.openLinks());
}

} // namespace
} // namespace kestrin
