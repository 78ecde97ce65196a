#include "Tarnwick/Platform/Text/GlyphLikeness.h"

#include <QFont>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <mutex>

namespace tarnwick::GlyphLikeness {

namespace {

constexpr int drawnSize = 60;  // pixels of the face's em: its outline in detail
constexpr int canvasSize = 96;
constexpr int inkLevel = 40;  // of 255: lighter pixels are the edge's smoothing

// The character's ink, 255 full, cut to its tight box; null for a character with none.
QImage drawn(QChar character)
{
    QImage canvas(canvasSize, canvasSize, QImage::Format_Grayscale8);
    canvas.fill(0);
    {
        QPainter painter(&canvas);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(drawnSize);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPoint(canvasSize / 5, canvasSize * 4 / 5), QString(character));
    }
    QRect tight;
    for (int y = 0; y < canvas.height(); ++y) {
        const uchar* row = canvas.constScanLine(y);
        for (int x = 0; x < canvas.width(); ++x) {
            if (row[x] > inkLevel)
                tight |= QRect(x, y, 1, 1);
        }
    }
    return tight.isEmpty() ? QImage() : canvas.copy(tight);
}

// The character's ink, drawn once for all readers: a page asks for the same few characters
// again and again.
QImage drawnOnce(QChar character)
{
    static std::mutex lock;
    static QHash<QChar, QImage> drawnSoFar;
    const std::lock_guard guard(lock);
    const auto found = drawnSoFar.constFind(character);
    if (found != drawnSoFar.cend())
        return *found;
    return *drawnSoFar.insert(character, drawn(character));
}

} // namespace

double likeness(const QImage& glyph, QChar character)
{
    const QImage ink = drawnOnce(character);
    if (ink.isNull() || glyph.isNull() || glyph.format() != QImage::Format_Grayscale8)
        return 0;
    const QImage fitted = ink.scaled(glyph.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The ink both share against the ink either has.
    double shared = 0;
    double either = 0;
    for (int y = 0; y < glyph.height(); ++y) {
        const uchar* a = glyph.constScanLine(y);
        const uchar* b = fitted.constScanLine(y);
        for (int x = 0; x < glyph.width(); ++x) {
            shared += std::min(a[x], b[x]);
            either += std::max(a[x], b[x]);
        }
    }
    return either > 0 ? shared / either : 0;
}

} // namespace tarnwick::GlyphLikeness
