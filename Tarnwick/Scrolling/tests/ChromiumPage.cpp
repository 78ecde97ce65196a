#include "ChromiumPage.h"

#include "tests/support/Polling.h"
#include "tests/support/X11Client.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace tarnwick::testing {

using brackwen::testing::PrivateDesktop;
using brackwen::testing::waitUntil;
using brackwen::testing::X11Client;

namespace {

QStringList commonArguments(const QString& profileFolder)
{
    // --test-type: no bar warning about --no-sandbox above the page.
    // --run-all-compositor-stages-before-draw: a busy browser otherwise shows a scrolled page
    // before all its tiles are painted, in the page's background colour, and the capture
    // rightly keeps what the screen showed; the whole rendering never has such gaps.
    return {QStringLiteral("--no-sandbox"),
            QStringLiteral("--run-all-compositor-stages-before-draw"),
            QStringLiteral("--test-type"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--password-store=basic"),
            QStringLiteral("--disable-gpu"),
            QStringLiteral("--disable-smooth-scrolling"),
            QStringLiteral("--force-device-scale-factor=1"),
            QStringLiteral("--hide-scrollbars"),
            QStringLiteral("--user-data-dir=") + profileFolder};
}

QString windowSize(QSize size)
{
    return QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height());
}

// The whole picture costs headless chromium some 8 s of CPU: on two busy cores that is
// well over a minute.
constexpr int headlessTimeoutMs = 180'000;

// Taller than any test page, and within what one headless picture can hold.
constexpr int tallestPage = 16000;

std::optional<QRect> rectFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

} // namespace

namespace chromium {

QString executable()
{
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

WholePage renderWhole(const PrivateDesktop& desktop, const QString& page, QSize viewport, const QString& scratchFolder)
{
    const QString url = QUrl::fromLocalFile(page).toString();
    const QStringList headless = QStringList{QStringLiteral("--headless")}
        + commonArguments(QDir(scratchFolder).filePath(QStringLiteral("headless-profile")));

    // One viewport taller than any of the pages, read back (what the page says of itself)
    // and pictured in the same run; the picture is then cut to the page's height.
    const QString shot = QDir(scratchFolder).filePath(QStringLiteral("whole.png"));
    QByteArray dom;
    if (desktop.run(executable(), headless
                                      + QStringList{windowSize({viewport.width(), tallestPage}),
                                                    QStringLiteral("--dump-dom"), QStringLiteral("--screenshot=") + shot, url},
                    &dom, headlessTimeoutMs)
        != 0)
        return {{}, {}, QStringLiteral("headless chromium did not run")};
    const auto height = QRegularExpression(QStringLiteral(R"re(data-height="(\d+)")re")).match(QString::fromUtf8(dom));
    if (!height.hasMatch())
        return {{}, {}, QStringLiteral("the page wrote no data-height")};
    const int fullHeight = height.captured(1).toInt();
    if (fullHeight > tallestPage)
        return {{}, {}, QStringLiteral("the page is %1 pixels tall, more than %2").arg(fullHeight).arg(tallestPage)};
    QList<QRect> moving;
    const auto boxes = QRegularExpression(QStringLiteral(R"re(data-moving="([^"]*)")re")).match(QString::fromUtf8(dom));
    for (const QString& box : boxes.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (const auto rect = rectFrom(box))
            moving << *rect;
    }
    QImage image(shot);
    if (image.size() != QSize(viewport.width(), tallestPage))
        return {{}, {}, QStringLiteral("the whole page came out %1x%2").arg(image.width()).arg(image.height())};
    image = image.copy(0, 0, viewport.width(), fullHeight);
    return {image.convertToFormat(QImage::Format_RGB32), moving, {}};
}

} // namespace chromium

BrowserWindow::BrowserWindow(const PrivateDesktop& desktop, const QString& page, const QRect& viewport,
                             const QString& profileFolder)
{
    // An application window: no tabs, no address bar, the page right below the title. Its
    // chatter goes to a file: nobody reads its pipes while the test waits, and a full pipe
    // would stop it.
    QDir().mkpath(profileFolder);
    const QString log = QDir(profileFolder).filePath(QStringLiteral("chromium.log"));
    m_process = desktop.start(
        QStringLiteral("sh"),
        QStringList{QStringLiteral("-c"), QStringLiteral(R"(log=$1; shift; exec "$@" > "$log" 2>&1)"), QStringLiteral("sh"),
                    log, chromium::executable()}
            + commonArguments(profileFolder)
            + QStringList{QStringLiteral("--window-position=%1,%2").arg(viewport.x()).arg(viewport.y()),
                          windowSize(viewport.size()), QStringLiteral("--app=") + QUrl::fromLocalFile(page).toString()});
    // Its window, managed and of the size asked for; the private desktop has no other.
    const X11Client x(desktop.name());
    const bool shown = waitUntil(
        [&] {
            for (const xcb_window_t window : x.clientList()) {
                const auto rect = x.rootGeometry(window);
                if (rect && rect->size() == viewport.size() && x.isViewable(window)) {
                    m_viewport = rect;
                    return true;
                }
            }
            return m_process->state() == QProcess::NotRunning;
        },
        30000);
    if (shown && m_viewport)
        return;
    QFile file(log);
    m_failure = QStringLiteral("no Chromium window of %1x%2 came up: ")
                    .arg(viewport.width())
                    .arg(viewport.height())
        + (file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(2000)) : QString());
}

BrowserWindow::~BrowserWindow()
{
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

} // namespace tarnwick::testing
