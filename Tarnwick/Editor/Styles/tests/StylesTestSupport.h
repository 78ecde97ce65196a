#pragma once

#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"
#include "Tarnwick/Editor/Styles/Popover/StyleResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

// Compares a drawn image with its reviewed golden PNG in tests/data/goldens: no channel may
// differ by more than 2/255 and at most 0.2 % of the pixels may differ at all. Run with
// BRACKWEN_WRITE_GOLDENS=1 to write them instead, and view each before committing it.
inline void expectMatchesGolden(const QImage& drawn, const QString& name)
{
    const QString path = QStringLiteral(BRACKWEN_EDITOR_STYLES_TEST_DATA "/goldens/%1.png").arg(name);
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    if (qEnvironmentVariableIsSet("BRACKWEN_WRITE_GOLDENS")) {
        ASSERT_TRUE(image.save(path)) << "cannot write " << path.toStdString();
        return;
    }
    const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
    const QString actual = QDir::temp().filePath(name + QStringLiteral("-actual.png"));
    if (expected.isNull()) {
        image.save(actual);
        FAIL() << "no golden image " << path.toStdString() << "; this run's image is " << actual.toStdString();
    }
    ASSERT_EQ(expected.size(), image.size()) << name.toStdString();
    int off = 0;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            off += d > 0;
            worst = std::max(worst, d);
        }
    }
    const int allowed = int(0.002 * image.width() * image.height());
    if (worst > 2 || off > allowed)
        image.save(actual);
    EXPECT_LE(worst, 2) << name.toStdString() << ": see " << actual.toStdString();
    EXPECT_LE(off, allowed) << name.toStdString() << ": see " << actual.toStdString();
}

} // namespace tarnwick::testing
