/*
 * Asks the user for files and folders through Qt's file dialog, as coroutines that resume once the
 * dialog has answered. The choosers set up a dialog and hand it to a common path that activates
 * the application, waits and lets it go back; a save on a window skips that and only waits. For a
 * save, the offered types steer the name filters, the default suffix and the name in the field,
 * and the returned path is checked against them once more.
 */
#include "Tarnwick/SharedUI/FilePanels.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <functional>

namespace tarnwick {

namespace {

// A panel that goes when the call ends, unless its window took it along already.
class PanelHandle {
public:
    explicit PanelHandle(QWidget* window) : m_dialog(new QFileDialog(window)) { }
    // The guarded pointer is null when the parent window has already deleted the dialog, which
    // rules out a second deletion.
    ~PanelHandle()
    {
        if (m_dialog)
            m_dialog->deleteLater();
    }
    PanelHandle(const PanelHandle&) = delete;
    PanelHandle& operator=(const PanelHandle&) = delete;

    QFileDialog* get() const { return m_dialog; }

private:
    QPointer<QFileDialog> m_dialog;
};

using Answer = std::function<std::optional<QString>(const QFileDialog&)>;

// An empty first entry counts as no choice, like an empty list.
std::optional<QString> firstSelected(const QFileDialog& dialog)
{
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

// Shows the panel and waits for its answer; a panel that goes away unanswered (its window
// closed) is a cancel.
QCoro::Task<std::optional<QString>> answer(QPointer<QFileDialog> panel, Qt::WindowModality modality, Answer read)
{
    std::optional<QString> chosen;
    QTimer answered;
    answered.setSingleShot(true);
    // The answer is read here, while the dialog still exists. The zero timer then resumes the
    // coroutine from the event loop instead of from inside the dialog's signal. The timer is also
    // the context of both connections, so they end together with the locals captured by reference.
    QObject::connect(panel, &QDialog::finished, &answered, [&](int result) {
        if (result == QDialog::Accepted)
            chosen = read(*panel);
        answered.start(0);
    });
    // If the dialog is destroyed after it finished, this merely restarts the pending timer, and
    // the chosen path is kept.
    QObject::connect(panel, &QObject::destroyed, &answered, [&] { answered.start(0); });
    panel->setWindowModality(modality);
    panel->open();
    co_await qCoro(&answered, &QTimer::timeout);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> runAlone(QPointer<QFileDialog> panel, Answer read)
{
    auto front = kestrin::AppWindows::activate();
    co_await front;
    std::optional<QString> chosen;
    // The dialog may have gone while the activation was awaited; the result is then empty, and the
    // application is still sent back.
    if (panel) {
        auto asked = answer(panel, Qt::ApplicationModal, std::move(read));
        chosen = co_await asked;
    }
    kestrin::AppWindows::returnToMenuBarIfIdle();
    co_return chosen;
}

// Keeps the order of the types, so an index in this list is also an index in theirs. saveLocation
// relies on it to get from a selected filter back to its type.
QStringList nameFilters(const QList<FileType>& types)
{
    QStringList filters;
    for (const FileType& type : types)
        filters.append(type.nameFilter());
    return filters;
}

} // namespace

// Built at the first call, so the description stays in the language whose translator is installed
// by then.
const FileType& FilePanels::projectType()
{
    static const FileType project{QStringLiteral("com.fenwold.quillmere.shot"),
                                  QCoreApplication::translate("Tarnwick_SharedUI", "Brackwen project"),
                                  {QStringLiteral("shot")}};
    return project;
}

FileType FilePanels::imageTypes()
{
    QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                           QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("avif")};
    // Qt's formats come after the fixed ones and without repeats: "jpg" is skipped, while "bmp" is
    // added if Qt reads it.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString extension = QString::fromLatin1(format).toLower();
        if (!extensions.contains(extension))
            extensions.append(extension);
    }
    return {QStringLiteral("public.image"), QCoreApplication::translate("Tarnwick_SharedUI", "Images"), extensions};
}

QCoro::Task<std::optional<QString>> FilePanels::chooseImage(bool projects)
{
    PanelHandle panel(nullptr);
    panel.get()->setAcceptMode(QFileDialog::AcceptOpen);
    panel.get()->setFileMode(QFileDialog::ExistingFile);
    FileType allowed = imageTypes();
    // Both kinds go into a single filter, so projects show up beside pictures without switching
    // the filter.
    if (projects) {
        allowed.description = QCoreApplication::translate("Tarnwick_SharedUI", "Images and projects");
        allowed.extensions += projectType().extensions;
    }
    panel.get()->setNameFilter(allowed.nameFilter());
    auto run = runAlone(panel.get(), firstSelected);
    const std::optional<QString> chosen = co_await run;
    co_return chosen;
}

QCoro::Task<std::optional<QString>> FilePanels::chooseFolder(QString startingAt)
{
    PanelHandle panel(nullptr);
    panel.get()->setAcceptMode(QFileDialog::AcceptOpen);
    panel.get()->setFileMode(QFileDialog::Directory);
    panel.get()->setOption(QFileDialog::ShowDirsOnly);
    if (!startingAt.isEmpty())
        panel.get()->setDirectory(startingAt);
    auto run = runAlone(panel.get(), firstSelected);
    const std::optional<QString> chosen = co_await run;
    co_return chosen;
}

// Strings and types are taken by value because the coroutine still needs them after the caller's
// own arguments may be gone.
QCoro::Task<std::optional<QString>> FilePanels::saveLocation(QString name, QString folder, QWidget* window,
                                                             QList<FileType> types)
{
    const QPointer<QWidget> sheetOn(window);
    PanelHandle handle(window);
    QFileDialog& panel = *handle.get();
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    if (!folder.isEmpty())
        panel.setDirectory(folder);
    qsizetype preferred = 0;
    if (!types.isEmpty()) {
        panel.setNameFilters(nameFilters(types));
        // The name decides which type is preselected: "a.jpg" offered as PNG or JPEG picks JPEG.
        // Without a match the first type stays, and if several match, the last one wins.
        for (qsizetype i = 0; i < types.size(); ++i) {
            if (types[i].matches(name))
                preferred = i;
        }
        panel.selectNameFilter(types[preferred].nameFilter());
        panel.setDefaultSuffix(types[preferred].extensions.value(0));
        // Choosing another type renames what is in the name field to match it.
        QObject::connect(&panel, &QFileDialog::filterSelected, &panel, [&panel, types](const QString& filter) {
            const qsizetype chosen = nameFilters(types).indexOf(filter);
            if (chosen < 0)
                return;
            // Later names typed without an extension follow the new type as well. Only the file
            // name is put back, not its folder: "a.png" becomes "a.jpg" on a switch to JPEG.
            panel.setDefaultSuffix(types[chosen].extensions.value(0));
            if (const auto typed = firstSelected(panel))
                panel.selectFile(renamedFor(QFileInfo(*typed).fileName(), types, types[chosen]));
        });
    }
    panel.selectFile(name);

    // Called from the dialog's finished signal, while the selected filter can still be asked for.
    // A filter that is not among the types gives -1, which agreeingPath takes as the first type.
    const Answer read = [types](const QFileDialog& dialog) -> std::optional<QString> {
        const auto path = firstSelected(dialog);
        if (!path)
            return std::nullopt;
        return agreeingPath(*path, types, nameFilters(types).indexOf(dialog.selectedNameFilter()));
    };
    if (sheetOn) {
        auto asked = answer(&panel, Qt::WindowModal, read);
        const std::optional<QString> chosen = co_await asked;
        co_return chosen;
    }
    auto run = runAlone(&panel, read);
    const std::optional<QString> chosen = co_await run;
    co_return chosen;
}

QString FilePanels::agreeingPath(const QString& path, const QList<FileType>& types, qsizetype chosen)
{
    if (types.isEmpty())
        return path;
    // An extension of any offered type will do, not just the chosen one's: "a.jpg" stays as it is
    // under the PNG filter if JPEG is offered too. With PNG alone, "a.tiff" becomes "a.tiff.png".
    for (const FileType& type : types) {
        if (type.matches(path))
            return path;
    }
    const FileType& type = types.value(chosen < 0 ? 0 : chosen, types.first());
    return path + QLatin1Char('.') + type.extensions.value(0);
}

QString FilePanels::renamedFor(const QString& fileName, const QList<FileType>& types, const FileType& type)
{
    // Only an offered extension is cut off. For JPEG, "shot.v2.png" becomes "shot.v2.jpg", while
    // "notes.v2" keeps its ending and becomes "notes.v2.jpg".
    QString base = fileName;
    for (const FileType& each : types) {
        if (each.matches(fileName)) {
            base = QFileInfo(fileName).completeBaseName();
            break;
        }
    }
    return base + QLatin1Char('.') + type.extensions.value(0);
}

} // namespace tarnwick
