/*
 * Turns a capture error, together with what did succeed, into the title and detail of a warning
 * toast. The notice builders only choose and join translated sentences, so their wording can be
 * checked without showing anything; show() alone touches the screen. In the two notices about a
 * failed store or save, the detail gives the cause first and then where the picture still is.
 */
#include "Tarnwick/CaptureUI/CaptureFeedback.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/SharedUI/Feedback.h"

#include <QCoreApplication>
#include <QStringList>
#include <QCoreApplication>
#include <QThread>

namespace tarnwick {

namespace {

QString tr(const char* key)
{
    // The texts are looked up by this context and the English key; when no translation matches, Qt
    // returns the key itself, so the English sentence appears.
    return QCoreApplication::translate("Tarnwick_CaptureUI", key);
}

QString sentences(const QStringList& parts)
{
    // Empty parts are dropped before joining, so a missing sentence leaves no stray space: {"The
    // disk is full.", ""} gives "The disk is full."
    QStringList given;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            given.append(part);
    }
    return given.join(QLatin1Char(' '));
}

} // namespace

QString CaptureFeedback::reason(const CaptureError& error)
{
    const QString known = knownReason(error);
    return known.isEmpty() ? tr("Check the save folder in Settings.") : known;
}

QString CaptureFeedback::knownReason(const CaptureError& error)
{
    switch (error.kind()) {
    case CaptureError::Kind::writeNotPermitted:
        return tr("No access to the folder: check that you may write to it, or choose another folder.");
    case CaptureError::Kind::diskFull:
        return tr("The disk is full.");
    case CaptureError::Kind::saveFolderMissing:
        return tr("The save folder is gone (or its disk is not connected). Choose another in Settings.");
    default:
        // The empty string is a signal to callers: reason() tests for it and puts the general
        // advice in its place.
        return {};
    }
}

CaptureFeedback::Notice CaptureFeedback::historyFailure(const CaptureError& error, bool copied, bool saved)
{
    // Stays empty when the picture was neither copied nor saved; sentences() then leaves only the
    // reason.
    QString kept;
    if (copied && saved)
        kept = tr("It is copied and saved.");
    else if (copied)
        kept = tr("It is on the clipboard.");
    else if (saved)
        kept = tr("It is saved.");
    return {tr("Could not store the screenshot"), sentences({reason(error), kept})};
}

CaptureFeedback::Notice CaptureFeedback::saveFailure(const CaptureError& error, bool copied)
{
    return {tr("Could not save the screenshot"),
            sentences({reason(error),
                       copied ? tr("It is copied and kept in the history.") : tr("It is kept in the history.")})};
}

CaptureFeedback::Notice CaptureFeedback::captureFailure(const CaptureError& error)
{
    switch (error.kind()) {
    case CaptureError::Kind::windowNotFound:
        return {tr("The window was closed"), {}};
    case CaptureError::Kind::displayNotFound:
        return {tr("That display is not available"), {}};
    default:
        return {tr("Could not take the screenshot"), {}};
    }
}

CaptureFeedback::Notice CaptureFeedback::permissionFailure()
{
    return {tr("Screen capture is not available"),
            tr("Brackwen captures the screen of an X11 session only. Log in to an X11 session to capture.")};
}

void CaptureFeedback::show(const Notice& notice)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    kestrin::Toast::show(notice.title, notice.detail, Feedback::warningSymbol, Feedback::warningIcon());
}

} // namespace tarnwick
