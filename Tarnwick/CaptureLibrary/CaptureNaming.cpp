/*
 * Builds file names from a capture's record and the screenshot settings. A suggested name begins
 * with the rendered template; a recording then takes over the extension of its movie in the
 * history, while a picture gets its scale suffix and the extension of the chosen format.
 */
#include "Tarnwick/CaptureLibrary/CaptureNaming.h"

#include "Tarnwick/Core/Text/FileNameTemplate.h"
#include "Tarnwick/Core/Images/ImageFormat.h"

#include <cmath>

namespace tarnwick::CaptureNaming {

QString baseName(const CaptureItem& item, const ScreenshotSettings& settings, const QTimeZone& zone)
{
    const CaptureRecord& record = item.record;
    // An empty title counts as a missing one, so the template gets the source name instead of a
    // blank.
    const bool hasTitle = record.windowTitle && !record.windowTitle->isEmpty();
    FileNameTemplate::Context context;
    context.date = record.date;
    context.timeZone = zone;
    context.appName = record.appName;
    context.windowTitle = hasTitle ? record.windowTitle : record.sourceName;
    context.counter = settings.nextFileCounter();
    return FileNameTemplate::render(settings.fileNameTemplate, context);
}

QString suffix(const CaptureItem& item, const ScreenshotSettings& settings)
{
    const double scale = item.record.scale;
    // The scale comes from "meta.json": whatever is no sane number gets no suffix.
    if (!settings.addRetinaSuffix || !std::isfinite(scale) || scale < 2 || scale > 1e6)
        return {};
    // Truncated, not rounded: 2.5 gives "@2x". The bounds above keep the cast within qint64.
    return u'@' + QString::number(qint64(std::trunc(scale))) + u'x';
}

QString extension(const QUrl& file)
{
    const QString name = file.fileName();
    // The last dot decides: "a.b.mov" gives "mov", and "clip." gives "" just as "clip" does.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString suggestedFileName(const CaptureItem& item, const ScreenshotSettings& settings, const QTimeZone& zone)
{
    const QString base = baseName(item, settings, zone);
    if (item.isRecording()) {
        const QString ext = extension(item.historyURL);
        // Without an extension the dot is left out too.
        return ext.isEmpty() ? base : base + u'.' + ext;
    }
    return base + suffix(item, settings) + u'.' + fileExtension(settings.format);
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace tarnwick::CaptureNaming
