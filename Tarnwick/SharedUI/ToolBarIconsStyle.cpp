#include "Tarnwick/SharedUI/ToolBarIconsStyle.h"

#include "Tarnwick/Core/Images/ImageDecoder.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QStyleOption>

namespace tarnwick {

namespace {

// Qt's own pictures of the button, in each size it has them.
QIcon iconOf(const char* name, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes) {
        const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png");
        QFile file(path.arg(QLatin1String(name)).arg(size));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<ImageDecoder::Decoded> decoded = ImageDecoder::decode(file.readAll()))
            icon.addPixmap(QPixmap::fromImage(decoded->image));
    }
    return icon;
}

// The icon, made at its first use; Qt's when the pictures cannot be had.
QIcon cached(QIcon& icon, const char* name, std::initializer_list<int> sizes)
{
    if (icon.isNull())
        icon = iconOf(name, sizes);
    return icon;
}

} // namespace

ToolBarIconsStyle::ToolBarIconsStyle() = default;

QIcon ToolBarIconsStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    QIcon ours;
    if (icon == SP_ToolBarHorizontalExtensionButton) {
        // As Qt's style decides it.
        const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        ours = rightToLeft ? cached(m_horizontalRightToLeft, "toolbar-ext-h-rtl", {8, 16, 32})
                           : cached(m_horizontal, "toolbar-ext-h", {8, 16, 32});
    } else if (icon == SP_ToolBarVerticalExtensionButton) {
        ours = cached(m_vertical, "toolbar-ext-v", {5, 10, 20});
    }
    return ours.isNull() ? QProxyStyle::standardIcon(icon, option, widget) : ours;
}

} // namespace tarnwick
