#pragma once

#include "tests/support/PrivateDesktop.h"

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace tarnwick::testing {

// Chromium as the scrolling capture's tests use it: one device pixel a CSS pixel, no
// smooth scrolling, no scroll bars and no GPU, so that a page shows the same pixels in a
// window on the screen as in a headless rendering of it.
namespace chromium {

// The browser's program, or empty when it is not installed.
QString executable();

// A local page rendered whole by headless Chromium at the viewport's width: its full
// height is what the page itself wrote into its root element once loaded (data-height,
// at most 16000 pixels), and the boxes whose pixels change with time (data-moving) are
// named beside it.
struct WholePage {
    QImage image;
    QList<QRect> moving;
    QString failure;
};
WholePage renderWhole(const brackwen::testing::PrivateDesktop& desktop, const QString& page, QSize viewport,
                      const QString& scratchFolder);

} // namespace chromium

// A Chromium application window showing a local page on a private desktop, its page
// area at a fixed place and size; the browser ends with the object.
class BrowserWindow {
public:
    BrowserWindow(const brackwen::testing::PrivateDesktop& desktop, const QString& page, const QRect& viewport,
                  const QString& profileFolder);
    ~BrowserWindow();
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    // The page area on the root once the window is on screen, or what went wrong.
    std::optional<QRect> viewport() const { return m_viewport; }
    QString failure() const { return m_failure; }

private:
    std::unique_ptr<QProcess> m_process;
    std::optional<QRect> m_viewport;
    QString m_failure;
};

} // namespace tarnwick::testing
