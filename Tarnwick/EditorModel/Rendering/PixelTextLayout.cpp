#include "Tarnwick/EditorModel/Rendering/PixelTextLayout.h"

#include "Tarnwick/EditorModel/Rendering/LabelFont.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace tarnwick {

namespace {

const QString regularFace = QStringLiteral(":/Tarnwick_EditorModel/fonts/DejaVuSans.ttf");
// Below this Qt's font engines give up; text that small is invisible anyway.
constexpr double smallestSize = 0.01;
constexpr double unboundedWidth = 1e7;

// The regular face joins the bold one that the label font registers, in one family.
QString family()
{
    static const QString name = [] {
        const QString bold = LabelFont::family();
        const int id = QFontDatabase::addApplicationFont(regularFace);
        if (id < 0)
            qWarning("The font %s could not be loaded", qPrintable(regularFace));
        return bold;
    }();
    return name;
}

QFont::Weight qtWeight(PixelText::Weight weight)
{
    switch (weight) {
    case PixelText::Weight::regular: return QFont::Normal;
    case PixelText::Weight::medium: return QFont::Medium;
    case PixelText::Weight::semibold: return QFont::DemiBold;
    case PixelText::Weight::bold: return QFont::Bold;
    }
    return QFont::Normal;
}

Qt::Alignment qtAlignment(PixelText::Alignment alignment)
{
    switch (alignment) {
    case PixelText::Alignment::left: return Qt::AlignLeft;
    case PixelText::Alignment::center: return Qt::AlignHCenter;
    case PixelText::Alignment::right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

// 72 dots per inch, where a point is a pixel.
QPaintDevice* layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// The lines of a text one below the other from y = 0, each aligned within `width`.
class LaidOutLines {
public:
    LaidOutLines(const PixelTextLayout::Attributed& text, double width)
        : m_layout(lines(text.string), text.font, layoutDevice())
    {
        QTextOption option(qtAlignment(text.alignment));
        option.setWrapMode(QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(width);
            line.setLeadingIncluded(true);
            line.setPosition({0, m_height});
            m_height += line.height();
            m_width = std::max(m_width, line.naturalTextWidth());
        }
        m_layout.endLayout();
    }

    double width() const { return m_width; }
    double height() const { return m_height; }
    void draw(QPainter& painter) const { m_layout.draw(&painter, QPointF(0, 0)); }

private:
    // Qt's layout breaks lines at its own separator character only.
    static QString lines(QString text)
    {
        text.replace(QLatin1StringView("\r\n"), QString(QChar::LineSeparator));
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        text.replace(QLatin1Char('\r'), QChar::LineSeparator);
        return text;
    }

    QTextLayout m_layout;
    double m_width = 0;
    double m_height = 0;
};

struct SizeKeyHash {
    size_t operator()(const PixelTextLayout::SizeKey& key) const { return qHash(key); }
};

struct SizeStore {
    std::mutex lock;
    std::unordered_map<PixelTextLayout::SizeKey, Size, SizeKeyHash> sizes;
};

SizeStore& sizeStore()
{
    static SizeStore store;
    return store;
}

Size measure(const PixelText& text)
{
    QString string = text.string;
    if (string.isEmpty() || string.endsWith(QLatin1Char('\n')))
        string.append(QLatin1Char(' '));
    const LaidOutLines laidOut(PixelTextLayout::attributed(text, string), unboundedWidth);
    return {std::ceil(text.scale * (std::ceil(laidOut.width()) + 2)), std::ceil(text.scale * std::ceil(laidOut.height()))};
}

} // namespace

size_t qHash(const PixelTextLayout::SizeKey& key, size_t seed)
{
    return qHashMulti(seed, key.string, key.fontSize + 0.0, key.scale + 0.0, int(key.weight));
}

QFont PixelTextLayout::font(double pointSize, PixelText::Weight weight)
{
    QFont font(family());
    font.setWeight(qtWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setPointSizeF(std::isfinite(pointSize) && pointSize >= smallestSize ? pointSize : smallestSize);
    return font;
}

PixelTextLayout::Attributed PixelTextLayout::attributed(const PixelText& text, const std::optional<QString>& string)
{
    return {string.value_or(text.string), font(text.pointSize(), text.weight), text.color, text.alignment};
}

Size PixelTextLayout::size(const PixelText& text)
{
    SizeKey key{text.string, text.fontSize, text.scale, text.weight};
    SizeStore& store = sizeStore();
    {
        std::lock_guard guard(store.lock);
        if (const auto found = store.sizes.find(key); found != store.sizes.end())
            return found->second;
    }
    const Size measured = measure(text);
    std::lock_guard guard(store.lock);
    if (qsizetype(store.sizes.size()) > sizeCacheLimit)
        store.sizes.clear();
    store.sizes.insert_or_assign(std::move(key), measured);
    return measured;
}

qsizetype PixelTextLayout::cachedSizes()
{
    SizeStore& store = sizeStore();
    std::lock_guard guard(store.lock);
    return qsizetype(store.sizes.size());
}

void PixelTextLayout::draw(const PixelText& text, QPainter& painter)
{
    if (text.string.isEmpty())
        return;
    const Size box = size(text);
    const LaidOutLines laidOut(attributed(text), box.width / text.scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(text.origin.x, text.origin.y);
    painter.scale(text.scale, text.scale);
    painter.setPen(text.color.color());
    laidOut.draw(painter);
    painter.restore();
}

} // namespace tarnwick
