/*
 * Checks that Feedback::failed() logs an error, reports it unless it is a cancel, and shows a
 * warning toast only when a message is passed. CapturedSinks collects the breadcrumbs and reports,
 * and toastText() reads the labels of the toast on screen. The log is flushed before the sinks are
 * read, so that no entry is still on its way.
 */
#include "KestrinKit/KestrinDiagnostics/OperationCancelled.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "tests/support/CapturedLog.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// Gives an empty string for a missing toast, a missing label and a blank label alike, so an empty
// answer proves something only when the toast is known to be there.
QString toastText(const char* part)
{
    const auto toast = kestrin::Toast::current();
    if (!toast)
        return {};
    const auto* label = toast->panel().findChild<QLabel*>(QString::fromLatin1(part));
    return label ? label->text() : QString();
}

} // namespace

TEST(Feedback, AFailureWithAMessageIsLoggedAndShownAsAWarning)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    CapturedSinks sinks;
    Feedback::failed(QStringLiteral("Save As"), CaptureError::diskFull(), AppLog{LogCategory::editor},
                     QStringLiteral("Could not save the picture"));
    kestrin::Log::flush();

    ASSERT_EQ(sinks.breadcrumbs.size(), 1u);
    // The message is put together from the log category in brackets, the operation, the word
    // failed and the error's type and case.
    EXPECT_EQ(sinks.breadcrumbs[0], (CapturedSinks::Breadcrumb{QStringLiteral("ERROR"),
                                                               QStringLiteral("[editor] Save As failed: CaptureError.diskFull")}));
    ASSERT_EQ(sinks.reports.size(), 1u);
    EXPECT_EQ(sinks.reports[0].policy, kestrin::ReportPolicy::oncePerLaunch);

    ASSERT_TRUE(kestrin::Toast::current());
    EXPECT_EQ(toastText("toastTitle"), QStringLiteral("Could not save the picture"));
    EXPECT_EQ(toastText("toastDetail"), QString()) << "no detail, no second line";
}

TEST(Feedback, TheDetailBecomesTheToastsSecondLine)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    CapturedSinks sinks;
    Feedback::failed(QStringLiteral("Render"), CaptureError::processingFailed(), AppLog{LogCategory::capture},
                     QStringLiteral("Could not render"), QStringLiteral("Try a smaller area."));
    EXPECT_EQ(toastText("toastTitle"), QStringLiteral("Could not render"));
    EXPECT_EQ(toastText("toastDetail"), QStringLiteral("Try a smaller area."));
}

TEST(Feedback, WithoutAMessageItOnlyLogs)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    // A toast is put up first, so that the check at the end has a real one to compare with; a
    // toast shown by failed() would take its place as the current one.
    kestrin::Toast::show(QStringLiteral("Before"), QString(), QStringLiteral("photo"));
    const auto before = kestrin::Toast::current();
    CapturedSinks sinks;
    Feedback::failed(QStringLiteral("Copy"), CaptureError::encodingFailed(), AppLog{LogCategory::pin});
    kestrin::Log::flush();
    ASSERT_EQ(sinks.breadcrumbs.size(), 1u);
    EXPECT_EQ(sinks.breadcrumbs[0].message, QStringLiteral("[pin] Copy failed: CaptureError.encodingFailed"));
    EXPECT_EQ(kestrin::Toast::current(), before) << "no toast of its own";
}

TEST(Feedback, ACancelIsLoggedButNeverReported)
{
    CapturedSinks sinks;
    Feedback::failed(QStringLiteral("Open"), kestrin::OperationCancelled{}, AppLog{LogCategory::editor});
    kestrin::Log::flush();
    ASSERT_EQ(sinks.breadcrumbs.size(), 1u);
    EXPECT_EQ(sinks.breadcrumbs[0].message, QStringLiteral("[editor] Open failed: OperationCancelled"));
    EXPECT_TRUE(sinks.reports.empty());
}

TEST(Feedback, TheWarningSignIsThereWithoutAnIconTheme)
{
    const QImage sign = Feedback::warningIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(sign.isNull());
    // Counts pixels that are more than half opaque, each comparison adding 0 or 1. At 32 by 32
    // there are 1024 pixels and the count must exceed 204; the size is taken from the image
    // because a scaled display can give a larger one.
    int opaque = 0;
    for (int y = 0; y < sign.height(); ++y) {
        for (int x = 0; x < sign.width(); ++x)
            opaque += qAlpha(sign.pixel(x, y)) > 128;
    }
    EXPECT_GT(opaque, sign.width() * sign.height() / 5) << "a sign, not an empty picture";
}
