// The drag handle in a process of its own, for the test that drags from it with the real
// pointer into another application.
//
//   editorstyles_probe drag-handle <file>   a window at 40,40 (200 x 200) with the handle's
//                                           button at its centre, handing out the file
#include "Tarnwick/Editor/Styles/Bars/CapsuleButton.h"
#include "Tarnwick/Editor/Styles/Bars/DragHandle.h"
#include "tests/support/ProbeSide.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

using namespace tarnwick;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const brackwen::testing::QuitWhenInputCloses endOnClosedInput;
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() != 2 || arguments[0] != u"drag-handle")
        return 2;
    QImage picture(123, 45, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QWidget window;
    DragHandle handle(picture);
    const QString file = arguments[1];
    handle.fileProvider = [file] { return std::optional<QString>(file); };
    handle.button()->setParent(&window);
    handle.button()->move(100 - 15, 100 - 13);
    window.setGeometry(40, 40, 200, 200);
    window.show();
    brackwen::testing::say("window " + QByteArray::number(quint64(window.winId())));
    return QApplication::exec();
}
