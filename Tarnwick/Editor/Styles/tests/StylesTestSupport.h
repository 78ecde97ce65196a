#pragma once

#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"
#include "tests/support/GoldenImage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>


namespace tarnwick::testing {

// A session as the editor window has one, with the shared style resources beside it.
struct StylesFixture : SessionFixture {
    using SessionFixture::SessionFixture;

    // Selects a new mark of the picture, as the canvas does after drawing it.
    QUuid addSelected(Annotation mark)
    {
        AnnotationDocument document = session->document();
        document.annotations.append(mark);
        session->commit(document, QStringLiteral("Add"));
        session->setSelection({mark.id});
        return mark.id;
    }

    Annotation markNamed(const QUuid& id) { return *session->document().annotation(id); }

    StyleResources resources;
};

// Clicks a button in the middle (where round buttons take clicks).
inline void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The widget drawn at a pixel ratio, on an opaque window-coloured ground so that it can be
// compared with its golden image.
inline QImage drawn(QWidget& widget, qreal ratio)
{
    widget.ensurePolished();
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(widget.palette().color(QPalette::Window));
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

// Only what the widget paints itself, on a transparent ground.
inline QImage painted(QWidget& widget)
{
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The golden images of the styles' widgets lie in tests/data/goldens.
inline void expectMatchesGolden(const QImage& drawn, const QString& name)
{
    golden::expectMatchesIn(QStringLiteral(BRACKWEN_EDITOR_STYLES_TEST_DATA "/goldens"), drawn, name);
}

} // namespace tarnwick::testing
