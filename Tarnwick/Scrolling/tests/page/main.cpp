// A window with a fixed header, a long scrolled page and a fixed footer, for the
// scrolling capture's end-to-end tests. One line per event on its standard output; it
// quits when its standard input closes.
//
//   scrolling_page <rows> <whole page PNG> [--at-end]
//
//   "ready <x>,<y>,<w>,<h>"   the header, page and footer as shown, in root pixels
//   "scrolled <value> <max>"  the page moved
#include "PageWidget.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QLabel* band(const QString& text, const QColor& colour, int height)
{
    auto* label = new QLabel(text);
    label->setFixedHeight(height);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setContentsMargins(10, 0, 0, 0);
    return label;
}

// The three parts one under the other, as the screen would show them unscrolled if it
// were tall enough.
QImage whole(QWidget& header, QWidget& page, QWidget& footer)
{
    const int width = page.width();
    QImage image(width, header.height() + page.height() + footer.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, header.grab());
    painter.drawPixmap(0, header.height(), page.grab());
    painter.drawPixmap(0, header.height() + page.height(), footer.grab());
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 2;
    const int rows = arguments[1].toInt();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Long page"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* header = band(QStringLiteral("Header: a long page"), QColor(30, 60, 140), 40);
    auto* page = new PageWidget(rows);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    scroll->setFixedSize(PageWidget::pageWidth, 400);
    QLabel* footer = band(QStringLiteral("Footer: end of the window"), QColor(120, 40, 40), 30);
    layout->addWidget(header);
    layout->addWidget(scroll);
    layout->addWidget(footer);
    header->setFixedWidth(PageWidget::pageWidth);
    footer->setFixedWidth(PageWidget::pageWidth);
    window.setFixedSize(PageWidget::pageWidth, 470);
    window.move(80, 60);
    window.show();

    QScrollBar* bar = scroll->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, [bar](int value) {
        say("scrolled " + QByteArray::number(value) + ' ' + QByteArray::number(bar->maximum()));
    });
    QTimer::singleShot(500, [&] {
        if (arguments.contains(QStringLiteral("--at-end")))
            bar->setValue(bar->maximum());
        whole(*header, *page, *footer).save(arguments[2]);
        QTimer::singleShot(300, [&] {
            const QPoint topLeft = window.mapToGlobal(QPoint(0, 0));
            say("ready " + QByteArray::number(topLeft.x()) + ',' + QByteArray::number(topLeft.y()) + ','
                + QByteArray::number(window.width()) + ',' + QByteArray::number(window.height()));
        });
    });
    return QApplication::exec();
}
