/*
 * Checks the menu titles that ActionTitles gives for application actions, and that they are looked
 * up in the current language at each call. The first test walks a table of actions beside their
 * English titles; the second installs a translator with a few fixed texts, asks for titles,
 * removes it and asks again. Both compare whole strings, ampersands and ellipses included, because
 * the English title doubles as the translation key. The item() helper supplies the capture that
 * some actions have to carry.
 */
#include "Tarnwick/SharedUI/ActionTitles.h"

#include "Tarnwick/Core/Commands/AppAction.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using namespace tarnwick;

namespace {

// Builds the same capture on every call. The actions that carry it are expected to get a fixed
// title, so its id, mode and path appear in no expectation, and no file is created for it.
CaptureItem item()
{
    CaptureRecord record;
    record.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    record.mode = QStringLiteral("area");
    return {record, QUrl::fromLocalFile(QStringLiteral("/data/History/2026-12/6F9619FF/capture.png")), {}, {}};
}

// Translates the keys it knows in the contexts it knows; everything else stays untranslated.
class FixedTranslator : public QTranslator {
public:
    explicit FixedTranslator(std::map<std::pair<QString, QString>, QString> texts) : m_texts(std::move(texts)) { }

    // QTranslator counts as empty until a file is loaded, and installTranslator() returns false
    // for an empty one. This translator loads no file, so without the override the ASSERT_TRUE
    // around the installation would fail.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        const auto found = m_texts.find({QString::fromUtf8(context), QString::fromUtf8(source)});
        // A null string, not merely an empty one, tells Qt that this translator has no answer, so
        // it goes on to the next translator and at last returns the source text.
        return found == m_texts.end() ? QString() : found->second;
    }

private:
    std::map<std::pair<QString, QString>, QString> m_texts;
};

} // namespace

TEST(ActionTitlesTest, EveryActionHasItsTitle)
{
    // The follow-up outranks the mode: fullscreen with copy, scrolling with pin and window with
    // save all expect the Capture Area wording. With the standard follow-up the mode decides, so
    // timedArea gives Self-Timer. pin(item()) and pinLast() share one title, as do open(item())
    // and openLast().
    const std::vector<std::pair<AppAction, QString>> cases = {
        {AppAction::capture(CaptureMode::fullscreen, CaptureFollowUp::standard), u"Capture Fullscreen"_qs},
        {AppAction::capture(CaptureMode::area, CaptureFollowUp::standard), u"Capture Area"_qs},
        {AppAction::capture(CaptureMode::window, CaptureFollowUp::standard), u"Capture Window"_qs},
        {AppAction::capture(CaptureMode::previousArea, CaptureFollowUp::standard), u"Capture Previous Area"_qs},
        {AppAction::capture(CaptureMode::timedArea, CaptureFollowUp::standard), u"Self-Timer"_qs},
        {AppAction::capture(CaptureMode::scrolling, CaptureFollowUp::standard), u"Scrolling Capture"_qs},
        {AppAction::capture(CaptureMode::area, CaptureFollowUp::pin), u"Capture Area & Pin"_qs},
        {AppAction::capture(CaptureMode::area, CaptureFollowUp::recognizeText), u"Capture Text"_qs},
        {AppAction::capture(CaptureMode::area, CaptureFollowUp::copy), u"Capture Area & Copy"_qs},
        {AppAction::capture(CaptureMode::area, CaptureFollowUp::save), u"Capture Area & Save"_qs},
        {AppAction::capture(CaptureMode::area, CaptureFollowUp::annotate), u"Capture Area & Annotate"_qs},
        {AppAction::capture(CaptureMode::fullscreen, CaptureFollowUp::copy), u"Capture Area & Copy"_qs},
        {AppAction::capture(CaptureMode::scrolling, CaptureFollowUp::pin), u"Capture Area & Pin"_qs},
        {AppAction::capture(CaptureMode::window, CaptureFollowUp::save), u"Capture Area & Save"_qs},
        {AppAction::record(RecordMode::area), u"Record Area"_qs},
        {AppAction::record(RecordMode::window), u"Record Window"_qs},
        {AppAction::record(RecordMode::fullscreen), u"Record Screen"_qs},
        {AppAction::recording(RecordingCommand::stop), u"Stop Recording"_qs},
        {AppAction::recording(RecordingCommand::pauseOrResume), u"Pause or Resume Recording"_qs},
        {AppAction::recording(RecordingCommand::restart), u"Restart Recording"_qs},
        {AppAction::recording(RecordingCommand::cancel), u"Cancel Recording"_qs},
        {AppAction::pin(PinCommand::pin(item())), u"Pin Last Capture"_qs},
        {AppAction::pin(PinCommand::pinLast()), u"Pin Last Capture"_qs},
        {AppAction::pin(PinCommand::closeAll()), u"Close All Pins"_qs},
        {AppAction::pin(PinCommand::unlockAll()), u"Unlock Pins"_qs},
        {AppAction::recognizeText(item()), u"Capture Text"_qs},
        {AppAction::quickAccess(QuickAccessCommand::show(item())), u"Show Thumbnail"_qs},
        {AppAction::quickAccess(QuickAccessCommand::closeAll()), u"Close All Thumbnails"_qs},
        {AppAction::quickAccess(QuickAccessCommand::saveAll()), u"Save All Thumbnails"_qs},
        {AppAction::quickAccess(QuickAccessCommand::restoreLast()), u"Restore Recently Closed"_qs},
        {AppAction::quickAccess(QuickAccessCommand::toggleVisibility()), u"Hide or Show Thumbnails"_qs},
        {AppAction::editor(EditorCommand::open(item())), u"Annotate Last Capture"_qs},
        {AppAction::editor(EditorCommand::openLast()), u"Annotate Last Capture"_qs},
        {AppAction::editor(EditorCommand::openFile()), u"Open Image\u2026"_qs},
        {AppAction::editor(EditorCommand::openFile(QUrl::fromLocalFile(u"/tmp/a.png"_qs))), u"Open Image\u2026"_qs},
        {AppAction::editor(EditorCommand::openClipboard()), u"Open from Clipboard"_qs},
        {AppAction::recognizeTextFromFile(), u"Recognize Text in Image\u2026"_qs},
        {AppAction::openSettings(), u"Settings\u2026"_qs},
        {AppAction::openHistory(), u"History\u2026"_qs},
        {AppAction::toggleDesktopIcons(), u"Hide or Show Desktop Icons"_qs},
        {AppAction::showOnboarding(), u"Grant Screen Recording\u2026"_qs},
        {AppAction::restartOnboarding(), u"Take the Tour Again\u2026"_qs},
        {AppAction::showWhatsNew(), u"What's New\u2026"_qs},
        {AppAction::checkForUpdates(), u"Check for Updates\u2026"_qs},
        {AppAction::relaunch(), u"Relaunch"_qs},
        {AppAction::quit(), u"Quit"_qs},
    };
    // EXPECT_EQ goes on after a mismatch, so one run lists every wrong title, each marked with the
    // action's case name.
    for (const auto& [action, title] : cases)
        EXPECT_EQ(ActionTitles::title(action), title) << action.caseName().toStdString();
    EXPECT_EQ(ActionTitles::moreMenu(), u"More"_qs);
}

TEST(ActionTitlesTest, TitlesFollowTheLanguageAtEachCall)
{
    // Both actions are built before the translator exists and used again once it is installed. A
    // title stored in the action at creation would stay English and fail the checks further down.
    const AppAction area = AppAction::capture(CaptureMode::area, CaptureFollowUp::standard);
    const AppAction copy = AppAction::capture(CaptureMode::window, CaptureFollowUp::copy);
    EXPECT_EQ(ActionTitles::title(area), u"Capture Area"_qs);

    FixedTranslator german({
        {{u"Tarnwick_SharedUI"_qs, u"Capture Area"_qs}, u"Bereich aufnehmen"_qs},
        {{u"Tarnwick_SharedUI"_qs, u"More"_qs}, u"Mehr"_qs},
        {{u"KestrinKit_KestrinChangelog"_qs, u"What's New\u2026"_qs}, u"Neuigkeiten\u2026"_qs},
        // The module's own context decides: a translation elsewhere is not used.
        {{u"Tarnwick_Editor"_qs, u"Capture Area & Copy"_qs}, u"Falsch"_qs},
    });
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    EXPECT_EQ(ActionTitles::title(area), u"Bereich aufnehmen"_qs);
    EXPECT_EQ(ActionTitles::moreMenu(), u"Mehr"_qs);
    // This title is looked up in the changelog library's context, not in Tarnwick_SharedUI, so the
    // entry under KestrinKit_KestrinChangelog is the one found.
    EXPECT_EQ(ActionTitles::title(AppAction::showWhatsNew()), u"Neuigkeiten\u2026"_qs);
    EXPECT_EQ(ActionTitles::title(copy), u"Capture Area & Copy"_qs) << "no translation: the English key";
    // The translator is a local that Qt holds by pointer. Taking it out restores the English
    // titles, which the last check needs, and leaves nothing behind for later tests.
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(ActionTitles::title(area), u"Capture Area"_qs);
}
