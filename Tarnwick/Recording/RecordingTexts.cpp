/*
 * Looks up the recording's phrases in one translation context at the moment of the call, so a
 * newly installed translator shows from the next call on; a phrase without a translation comes
 * back in English as written.
 */
#include "Tarnwick/Recording/RecordingTexts.h"

#include <QCoreApplication>

namespace tarnwick {

namespace {

QString tr(const char* key)
{
    return QCoreApplication::translate("Tarnwick_Recording", key);
}

} // namespace

// Finds a translation only when the key equals the source text exactly; otherwise the key itself
// is returned.
QString RecordingTexts::text(const char* key)
{
    return tr(key);
}

QString RecordingTexts::recordingStopped()
{
    return tr("Recording stopped");
}

QString RecordingTexts::withoutMicrophone()
{
    return tr("Recording without the microphone");
}

QString RecordingTexts::withoutMicrophoneDetail()
{
    return tr("Check that the sound server runs and lets Brackwen record.");
}

QString RecordingTexts::withoutSystemSound()
{
    return tr("Recording without the computer's sound");
}

QString RecordingTexts::couldNotStart()
{
    return tr("Could not start recording");
}

QString RecordingTexts::couldNotSave()
{
    return tr("Could not save the recording");
}

QString RecordingTexts::couldNotFinish()
{
    return tr("Could not finish the recording");
}

QString RecordingTexts::makingGIF()
{
    return tr("Making the GIF…");
}

QString RecordingTexts::gifSaved()
{
    return tr("GIF saved");
}

QString RecordingTexts::couldNotMakeGIF()
{
    return tr("Could not make the GIF");
}

} // namespace tarnwick
