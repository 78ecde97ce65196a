#pragma once

#include <QIcon>
#include <QProxyStyle>

namespace tarnwick {

// The application's style, which draws tool bars' extension buttons from the same pictures
// as Qt's own style but decodes them itself. Qt reads them with its image reader, which
// loads every image format plugin it has (libtiff, libwebp, libmng ..., over a megabyte)
// the first time any tool bar is made, though none of them is needed there.
class ToolBarIconsStyle final : public QProxyStyle {
public:
    ToolBarIconsStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    // Made when first asked for; the style lives on the main thread.
    mutable QIcon m_horizontal;
    mutable QIcon m_horizontalRightToLeft;
    mutable QIcon m_vertical;
};

} // namespace tarnwick
