#pragma once

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Compares a drawn image with its reviewed golden PNG in a module's golden folder (by default the
// definition BRACKWEN_GOLDEN_FOLDER of the test executable's CMakeLists.txt). Tolerance: no
// channel may differ by more than 2/255, and at most 0.2 % of the pixels may differ at all.
//
// To make or renew the goldens, run the tests with BRACKWEN_WRITE_GOLDENS=1: each golden test
// then writes its image into the folder instead of comparing. View every written image before
// committing it.
namespace golden {

inline constexpr int channelTolerance = 2;
inline constexpr double pixelShare = 0.002;

inline QString path(const QString& folder, const QString& name)
{
    return QStringLiteral("%1/%2.png").arg(folder, name);
}

inline void expectMatchesIn(const QString& folder, const QImage& drawn, const QString& name)
{
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    if (qEnvironmentVariableIsSet("BRACKWEN_WRITE_GOLDENS")) {
        ASSERT_TRUE(image.save(path(folder, name))) << "cannot write " << path(folder, name).toStdString();
        std::printf("wrote %s\n", qPrintable(path(folder, name)));
        return;
    }
    const QImage expected = QImage(path(folder, name)).convertToFormat(QImage::Format_ARGB32);
    const QString actual = QDir::temp().filePath(name + QStringLiteral("-actual.png"));
    if (expected.isNull()) {
        image.save(actual);
        FAIL() << "no golden image " << path(folder, name).toStdString() << "; this run's image is " << actual.toStdString();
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
    const int allowed = int(pixelShare * image.width() * image.height());
    if (worst > channelTolerance || off > allowed)
        image.save(actual);
    EXPECT_LE(worst, channelTolerance) << name.toStdString() << ": see " << actual.toStdString();
    EXPECT_LE(off, allowed) << name.toStdString() << ": see " << actual.toStdString();
}

#ifdef BRACKWEN_GOLDEN_FOLDER
inline void expectMatches(const QImage& drawn, const QString& name)
{
    expectMatchesIn(QStringLiteral(BRACKWEN_GOLDEN_FOLDER), drawn, name);
}
#endif

} // namespace golden
