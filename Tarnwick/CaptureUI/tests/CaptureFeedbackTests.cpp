/*
 * Checks the wording that CaptureFeedback gives to failed captures, failed history copies and
 * failed saves. One table of errors and reasons feeds two tests: one compares the reasons, the
 * other goes through the same errors for their titles. The notices are compared as plain values;
 * only the last test puts real toasts up and reads them back, and so needs an X server.
 */
#include "CaptureFakes.h"

#include "Tarnwick/CaptureUI/CaptureFeedback.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The general advice for errors that have no reason of their own; also the detail expected for a
// failed history copy that could not be encoded.
const QString checkSettings = QStringLiteral("Check the save folder in Settings.");

struct ReasonCase {
    CaptureError error;
    QString reason;
};

// One row for each kind of error. The last seven share the general advice, and the texts carried
// by writeFailed and captureFailed do not appear in the expected reason.
QList<ReasonCase> reasonCases()
{
    return {
        {CaptureError::writeNotPermitted(),
         QStringLiteral("No access to the folder: check that you may write to it, or choose another folder.")},
        {CaptureError::diskFull(), QStringLiteral("The disk is full.")},
        {CaptureError::saveFolderMissing(),
         QStringLiteral("The save folder is gone (or its disk is not connected). Choose another in Settings.")},
        {CaptureError::writeFailed(QStringLiteral("Input/output error")), checkSettings},
        {CaptureError::captureFailed(QStringLiteral("X11#8")), checkSettings},
        {CaptureError::permissionDenied(), checkSettings},
        {CaptureError::displayNotFound(), checkSettings},
        {CaptureError::windowNotFound(), checkSettings},
        {CaptureError::processingFailed(), checkSettings},
        {CaptureError::encodingFailed(), checkSettings},
    };
}

} // namespace

TEST(CaptureFeedback, EveryStorageErrorHasItsReason)
{
    const auto cases = reasonCases();
    // Ties the table to the number of alternatives in the error's variant: a new kind of error
    // fails here until it gets a row. Only the number is compared, so keep one row per kind.
    ASSERT_EQ(cases.size(), qsizetype(std::variant_size_v<CaptureError::Payload>)) << "every case of CaptureError";
    for (const ReasonCase& c : cases)
        EXPECT_EQ(CaptureFeedback::reason(c.error), c.reason) << c.error.caseName().toStdString();
}

TEST(CaptureFeedback, AFailedStoreSaysWhyAndWhetherThePictureIsOnTheClipboard)
{
    using Notice = CaptureFeedback::Notice;
    const QString title = QStringLiteral("Could not store the screenshot");
    // The flags after the error say whether the picture was copied and, if given, whether it was
    // saved; they choose the closing sentence. The parentheses around the expected notice keep the
    // macro from splitting its braces at the comma.
    EXPECT_EQ(CaptureFeedback::historyFailure(CaptureError::diskFull(), true),
              (Notice{title, QStringLiteral("The disk is full. It is on the clipboard.")}));
    EXPECT_EQ(CaptureFeedback::historyFailure(CaptureError::diskFull(), false),
              (Notice{title, QStringLiteral("The disk is full.")}));
    // Neither copied nor saved, so the reason stands alone without a closing sentence.
    EXPECT_EQ(CaptureFeedback::historyFailure(CaptureError::encodingFailed(), false), (Notice{title, checkSettings}));
    // The user's file does not depend on the history copy.
    EXPECT_EQ(CaptureFeedback::historyFailure(CaptureError::diskFull(), true, true),
              (Notice{title, QStringLiteral("The disk is full. It is copied and saved.")}));
    EXPECT_EQ(CaptureFeedback::historyFailure(CaptureError::diskFull(), false, true),
              (Notice{title, QStringLiteral("The disk is full. It is saved.")}));
}

TEST(CaptureFeedback, AFailedSaveSaysTheCaptureIsCopiedOnlyWhenItWas)
{
    using Notice = CaptureFeedback::Notice;
    const QString title = QStringLiteral("Could not save the screenshot");
    // Unlike a failed history copy, a failed save names the history with either flag; the flag
    // only adds that the picture is copied.
    EXPECT_EQ(CaptureFeedback::saveFailure(CaptureError::writeNotPermitted(), true),
              (Notice{title, QStringLiteral("No access to the folder: check that you may write to it, or choose "
                                            "another folder. It is copied and kept in the history.")}));
    EXPECT_EQ(CaptureFeedback::saveFailure(CaptureError::saveFolderMissing(), false),
              (Notice{title, QStringLiteral("The save folder is gone (or its disk is not connected). Choose another "
                                            "in Settings. It is kept in the history.")}));
}

TEST(CaptureFeedback, EveryCaptureErrorHasATitleWithoutDetail)
{
    for (const ReasonCase& c : reasonCases()) {
        QString title = QStringLiteral("Could not take the screenshot");
        // Two errors have a title of their own, the others share the general one. The expected
        // detail is empty throughout, even for errors such as a full disk that have a reason in
        // the table.
        if (c.error == CaptureError::windowNotFound())
            title = QStringLiteral("The window was closed");
        if (c.error == CaptureError::displayNotFound())
            title = QStringLiteral("That display is not available");
        EXPECT_EQ(CaptureFeedback::captureFailure(c.error), (CaptureFeedback::Notice{title, {}}))
            << c.error.caseName().toStdString();
    }
}

TEST(CaptureFeedback, TheToastsShowTheNotices)
{
    // An assertion rather than an expectation, so the test ends here before any toast is attempted
    // without a display.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    CaptureFeedback::captureFailed(CaptureError::windowNotFound());
    EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("The window was closed"), {}}));
    // Each reading comes straight after its own call, so the new notice must have taken the place
    // of the toast before it.
    CaptureFeedback::historyFailed(CaptureError::diskFull(), true);
    EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("Could not store the screenshot"),
                                        QStringLiteral("The disk is full. It is on the clipboard.")}));
    CaptureFeedback::saveFailed(CaptureError::diskFull(), true);
    EXPECT_EQ(shownToast(), (ShownToast{QStringLiteral("Could not save the screenshot"),
                                        QStringLiteral("The disk is full. It is copied and kept in the history.")}));
}
