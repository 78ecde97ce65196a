#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"

#include "Tarnwick/Core/Text/FileNameTemplate.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/StagedFiles.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>

namespace tarnwick {

namespace {

using Kind = FileLayer::Kind;

AppLog captureLog()
{
    return AppLog {LogCategory::capture};
}

[[noreturn]] void fail(const std::error_code& error)
{
    throw std::system_error(error);
}

void check(const std::error_code& error)
{
    if (error)
        fail(error);
}

// Runs a body so that only a CaptureError leaves it.
template <typename Body>
auto mapped(Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const CaptureError&) {
        throw;
    } catch (const std::system_error& error) {
        throw LiveCaptureStore::captureError(error.code());
    } catch (const std::exception& error) {
        throw CaptureError::writeFailed(QString::fromLocal8Bit(error.what()));
    }
}

QString localPath(const QUrl& url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty())
        fail(std::make_error_code(std::errc::invalid_argument));
    return path;
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString metaFile(const QString& folder)
{
    return folder + QStringLiteral("/meta.json");
}

QString projectFile(const QString& folder)
{
    return folder + QStringLiteral("/document.json");
}

QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The text after the last dot of a name that does not start with it.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The folders one save adds to the disk, so that a failed save takes away exactly those
// and never what an earlier save of the same capture left there.
class SaveScope {
public:
    explicit SaveScope(const FileLayer& files) : m_layer(files) { }
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;
    ~SaveScope()
    {
        if (!m_done)
            rollBack();
    }

    void makeFolder(const QString& folder)
    {
        for (QString missing = folder; m_layer.kind(missing) == Kind::missing; missing = parentOf(missing)) {
            m_folders.prepend(missing);
            if (missing == QStringLiteral("/"))
                break;
        }
        check(m_layer.makePath(folder));
    }
    void commit() { m_done = true; }

private:
    void rollBack() const
    {
        // Innermost first; only the capture folder can hold anything of ours.
        for (auto folder = m_folders.crbegin(); folder != m_folders.crend(); ++folder) {
            if (folder == m_folders.crbegin())
                m_layer.removeTree(*folder);
            else
                m_layer.removeEmptyFolder(*folder);
        }
    }

    const FileLayer& m_layer;
    QStringList m_folders;
    bool m_done = false;
};

} // namespace

LiveCaptureStore::LiveCaptureStore(QString root, std::shared_ptr<const FileLayer> files)
    : m_root(std::move(root)),
      m_files(std::move(files))
{ }

LiveCaptureStore::LiveCaptureStore(const AppFolders& folders)
    : LiveCaptureStore(folders.historyRoot(), std::make_shared<FileLayer>(folders.applicationFolder()))
{ }

QString LiveCaptureStore::historyRoot()
{
    return AppFolders::current().historyRoot();
}

QString LiveCaptureStore::historyFolder(const CaptureRecord& record) const
{
    const QString month = record.date.toUTC().toString(QStringLiteral("yyyy-MM"));
    return m_root + u'/' + month + u'/' + record.id.toString(QUuid::WithoutBraces).toUpper();
}

QString LiveCaptureStore::recordingsFolder() const
{
    return parentOf(m_root) + QStringLiteral("/Recordings in progress");
}

CaptureError LiveCaptureStore::captureError(const std::error_code& error)
{
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        switch (error.value()) {
        case EACCES:
        case EPERM:
        case EROFS:
            return CaptureError::writeNotPermitted();
        case ENOSPC:
        case EDQUOT:
            return CaptureError::diskFull();
        default:
            break;
        }
    }
    return CaptureError::writeFailed(QString::fromLocal8Bit(error.message()));
}

QByteArray LiveCaptureStore::encodedRecord(const CaptureRecord& record)
{
    return QJsonDocument(record.toJson()).toJson(QJsonDocument::Indented);
}

std::optional<CaptureRecord> LiveCaptureStore::decodedRecord(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    auto record = CaptureRecord::fromJson(document.object());
    if (!record || (record->fileName && !isPlainFileName(*record->fileName)))
        return std::nullopt;
    return record;
}

bool LiveCaptureStore::isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// The folder a new capture goes to; a record without a date has none. A month folder that
// is a link is refused before anything is made through it.
QString LiveCaptureStore::newCaptureFolder(const CaptureRecord& record) const
{
    if (!record.date.isValid())
        fail(std::make_error_code(std::errc::invalid_argument));
    const QString folder = historyFolder(record);
    if (m_files->kind(parentOf(folder)) == Kind::other)
        fail(std::make_error_code(std::errc::not_a_directory));
    return folder;
}

// A capture folder is written only as a real folder in a real month folder: through a
// link it would land outside the history, where the listing never finds it.
void LiveCaptureStore::checkCaptureFolder(const QString& folder) const
{
    if (m_files->kind(folder) != Kind::folder || m_files->kind(parentOf(folder)) != Kind::folder)
        fail(std::make_error_code(std::errc::not_a_directory));
}

// A record that the listing would not read back (a date the file cannot hold, a file name
// that is no plain name) is refused: written, it would drop the capture from the history.
QByteArray LiveCaptureStore::writableRecord(const CaptureRecord& record)
{
    QByteArray bytes = encodedRecord(record);
    if (!decodedRecord(bytes))
        fail(std::make_error_code(std::errc::invalid_argument));
    return bytes;
}

// The new picture and record are both on the disk before either replaces the old one.
QUrl LiveCaptureStore::saveToHistory(const QByteArray& pngData, const CaptureRecord& record) const
{
    return mapped([&] {
        const QByteArray meta = writableRecord(record);
        const QString folder = newCaptureFolder(record);
        if (m_files->kind(folder) == Kind::missing)
            return saveNewCapture(folder, pngData, meta);
        SaveScope scope(*m_files);
        checkCaptureFolder(folder);
        const QString picture = folder + QStringLiteral("/capture.png");
        StagedFiles staged(*m_files);
        check(staged.write(picture, pngData));
        check(staged.write(metaFile(folder), meta));
        check(staged.commit());
        scope.commit();
        return QUrl::fromLocalFile(picture);
    });
}

// Only a picture capture's folder of this history is written, a real folder in a real month
// folder; the new picture and record are both on the disk before either replaces the old one.
void LiveCaptureStore::replacePicture(const QByteArray& pngData, const CaptureRecord& record,
                                      const QUrl& historyURL) const
{
    mapped([&] {
        const QByteArray meta = writableRecord(record);
        const QString picture = QDir::cleanPath(localPath(historyURL));
        const QString folder = parentOf(picture);
        if (fileNameOf(picture) != u"capture.png" || parentOf(parentOf(folder)) != QDir::cleanPath(m_root))
            throw CaptureError::writeFailed(QStringLiteral("Not a capture picture of the history"));
        checkCaptureFolder(folder);
        StagedFiles staged(*m_files);
        check(staged.write(picture, pngData));
        check(staged.write(metaFile(folder), meta));
        check(staged.commit());
    });
}

// A new capture appears whole or not at all, even when the process dies half-way: its files
// go into a hidden folder beside it, which then takes the capture's name in one step.
QUrl LiveCaptureStore::saveNewCapture(const QString& folder, const QByteArray& pngData, const QByteArray& meta) const
{
    SaveScope scope(*m_files);
    const QString month = parentOf(folder);
    const QString staging = month + QStringLiteral("/.") + upperUuid() + QString(stagingEnding);
    scope.makeFolder(staging);
    checkCaptureFolder(staging);
    check(m_files->writeNew(staging + QStringLiteral("/capture.png"), pngData));
    check(m_files->writeNew(metaFile(staging), meta));
    check(m_files->renameNoReplace(staging, folder));
    scope.commit();
    return QUrl::fromLocalFile(folder + QStringLiteral("/capture.png"));
}

void LiveCaptureStore::updateRecord(const CaptureRecord& record, const QUrl& historyURL) const
{
    mapped([&] {
        const QString folder = parentOf(localPath(historyURL));
        check(m_files->writeAtomically(metaFile(folder), writableRecord(record)));
    });
}

QList<LiveCaptureStore::FoundCapture> LiveCaptureStore::findCaptures() const
{
    QList<FoundCapture> found;
    QStringList months;
    if (m_files->list(m_root, months))
        return found;
    for (const QString& month : std::as_const(months))
        findCaptures(month, found);
    return found;
}

void LiveCaptureStore::findCaptures(const QString& month, QList<FoundCapture>& found) const
{
    const QString monthFolder = m_root + u'/' + month;
    m_files->readInSubfolders(monthFolder, QStringLiteral("meta.json"), maxRecordBytes,
                              [&](const QString& entry, const QByteArray& bytes) {
                                  // Hidden folders are captures still being written.
                                  if (entry.startsWith(u'.'))
                                      return;
                                  if (auto record = decodedRecord(bytes))
                                      found.append({std::move(*record), monthFolder + u'/' + entry});
                              });
}

QList<HistoryEntry> LiveCaptureStore::entriesOf(QList<FoundCapture> found)
{
    QList<HistoryEntry> entries;
    entries.reserve(found.size());
    for (FoundCapture& capture : found) {
        const QUrl url = QUrl::fromLocalFile(capture.folder + u'/' + capture.record.historyFileName());
        entries.append({std::move(capture.record), url});
    }
    return entries;
}

QList<HistoryEntry> LiveCaptureStore::listHistory() const
{
    return entriesOf(findCaptures());
}

QList<HistoryEntry> LiveCaptureStore::listLatestHistory() const
{
    QList<FoundCapture> found;
    QStringList months;
    if (m_files->list(m_root, months))
        return {};
    // Month folders are named "yyyy-MM", so the newest sorts last.
    std::sort(months.begin(), months.end(), std::greater<>());
    for (const QString& month : std::as_const(months)) {
        findCaptures(month, found);
        if (!found.isEmpty())
            break;
    }
    return entriesOf(std::move(found));
}

int LiveCaptureStore::removeHistory(const QDateTime& before) const
{
    int removed = 0;
    QStringList left;
    for (const FoundCapture& capture : findCaptures()) {
        if (capture.record.date >= before)
            continue;
        const std::error_code error = m_files->removeTree(capture.folder);
        if (!error)
            ++removed;
        else
            left.append(leftBehind(capture.folder, error));
    }
    if (!left.isEmpty()) {
        captureLog().warn(QStringLiteral("History clean-up left ") + QString::number(left.size())
                          + QStringLiteral(" expired captures in place: ") + left.mid(0, maxNamedLeftovers).join(u", ")
                          + (left.size() > maxNamedLeftovers ? QStringLiteral(", …") : QString()));
    }
    QStringList months;
    if (!m_files->list(m_root, months)) {
        for (const QString& month : std::as_const(months)) {
            const QString monthFolder = m_root + u'/' + month;
            if (m_files->kind(monthFolder) != Kind::folder)
                continue;
            removeAbandonedSaves(monthFolder);
            m_files->removeEmptyFolder(monthFolder);
        }
    }
    return removed;
}

// "2020-01/<id> (nested too deep)": the capture folder inside the history, and why it stayed.
QString LiveCaptureStore::leftBehind(const QString& folder, const std::error_code& error) const
{
    const QString where = QDir(m_root).relativeFilePath(folder);
    // Removal refuses a tree deeper than it will walk, rather than take part of it.
    const QString why = error == std::errc::too_many_symbolic_link_levels ? QStringLiteral("nested too deep")
                                                                          : AppLog::describe(error);
    return where + QStringLiteral(" (") + why + u')';
}

// Saves that a dead process left half-written; a save still under way is far younger.
void LiveCaptureStore::removeAbandonedSaves(const QString& monthFolder) const
{
    QStringList names;
    if (m_files->list(monthFolder, names))
        return;
    const QDateTime abandoned = QDateTime::currentDateTimeUtc().addSecs(-abandonedSaveSeconds);
    for (const QString& name : std::as_const(names)) {
        const QString path = monthFolder + u'/' + name;
        if (!name.startsWith(u'.') || !name.endsWith(stagingEnding) || m_files->kind(path) != Kind::folder)
            continue;
        const QDateTime changed = QFileInfo(path).lastModified();
        if (changed.isValid() && changed < abandoned)
            m_files->removeTree(path);
    }
}

void LiveCaptureStore::trash(const QUrl& historyURL, const QList<QUrl>& files) const
{
    mapped([&] {
        const QString folder = QDir::cleanPath(parentOf(localPath(historyURL)));
        // Only a capture folder of this history, a real folder in a real month folder, ever goes.
        const bool inHistory = parentOf(parentOf(folder)) == QDir::cleanPath(m_root);
        const Kind folderKind = m_files->kind(folder);
        const bool isCaptureFolder = folderKind == Kind::folder && m_files->kind(parentOf(folder)) == Kind::folder;
        if (!inHistory || (folderKind != Kind::missing && !isCaptureFolder))
            throw CaptureError::writeFailed(QStringLiteral("Not a capture folder of the history"));
        if (folderKind != Kind::missing)
            check(m_files->moveToTrash(folder));
        for (const QUrl& url : files) {
            const QString file = localPath(url);
            const Kind kind = m_files->kind(file);
            if (kind == Kind::file)
                check(m_files->moveToTrash(file));
            else if (kind != Kind::missing)
                captureLog().warn(QStringLiteral("Left out of the Trash: not a regular file"));
        }
    });
}

QUrl LiveCaptureStore::placeUnderUniqueName(const QString& baseName, const QString& suffix, const QString& ext,
                                            const QUrl& folderURL,
                                            const std::function<std::error_code(const QString&)>& write) const
{
    const QString folder = localPath(folderURL);
    check(m_files->makePath(folder));
    const QString partial = folder + QStringLiteral("/.") + upperUuid() + QStringLiteral(".partial");
    if (const auto error = write(partial)) {
        // A file that was there already is not ours to remove.
        if (error != std::errc::file_exists)
            m_files->removeFile(partial);
        fail(error);
    }
    const auto exists = [&](const QString& name) { return m_files->kind(folder + u'/' + name) != Kind::missing; };
    for (int attempt = 0; attempt < maxMoveAttempts; ++attempt) {
        const QString target = folder + u'/' + FileNameTemplate::uniqueFileName(baseName, suffix, ext, exists);
        const std::error_code error = m_files->renameNoReplace(partial, target);
        if (!error)
            return QUrl::fromLocalFile(target);
        if (error != std::errc::file_exists) {
            m_files->removeFile(partial);
            fail(error);
        }
    }
    m_files->removeFile(partial);
    fail(std::make_error_code(std::errc::file_exists));
}

QUrl LiveCaptureStore::exportData(const QByteArray& data, const QString& baseName, const QString& suffix,
                                  const QString& ext, const QUrl& folder) const
{
    return mapped([&] {
        return placeUnderUniqueName(baseName, suffix, ext, folder,
                                    [&](const QString& partial) { return m_files->writeNew(partial, data); });
    });
}

QUrl LiveCaptureStore::exportFile(const QUrl& file, const QString& baseName, const QString& suffix, const QString& ext,
                                  const QUrl& folder) const
{
    return mapped([&] {
        const QString source = localPath(file);
        return placeUnderUniqueName(baseName, suffix, ext, folder,
                                    [&](const QString& partial) { return m_files->copyNew(source, partial); });
    });
}

void LiveCaptureStore::write(const QByteArray& data, const QUrl& file) const
{
    mapped([&] { check(m_files->writeAtomically(localPath(file), data)); });
}

// A source that was moved aside goes back where it was; when even that fails it stays
// under its new name rather than being thrown away. Answers whether it went back.
bool LiveCaptureStore::undoSetAside(const QString& setAside, const QString& original) const
{
    const std::error_code error = m_files->renameNoReplace(setAside, original);
    if (error)
        captureLog().error(QStringLiteral("A moved file could not be put back: ") + AppLog::describe(error),
                           AppLog::reportPolicy(error));
    return !error;
}

void LiveCaptureStore::place(const QUrl& sourceURL, const QUrl& destinationURL, bool copying) const
{
    mapped([&] {
        const QString source = localPath(sourceURL);
        const QString destination = localPath(destinationURL);
        const QString temporary
            = parentOf(destination) + QStringLiteral("/.") + upperUuid() + u'.' + extensionOf(fileNameOf(destination));
        // Whether the source itself now sits under the temporary name.
        bool setAside = false;
        if (copying) {
            check(m_files->copyNew(source, temporary));
        } else {
            const std::error_code moved = m_files->renameNoReplace(source, temporary);
            setAside = !moved;
            check(moved == std::errc::cross_device_link ? m_files->copyNew(source, temporary) : moved);
        }
        if (const auto error = m_files->rename(temporary, destination)) {
            if (setAside)
                undoSetAside(temporary, source);
            else
                m_files->removeFile(temporary);
            fail(error);
        }
        // Moved across file systems: the copy is in place, so the original goes.
        if (!copying && !setAside)
            m_files->removeFile(source);
    });
}

QUrl LiveCaptureStore::newRecordingFile() const
{
    const QString folder = recordingsFolder();
    if (const auto error = m_files->makePath(folder))
        captureLog().error(QStringLiteral("No recordings folder: ") + AppLog::describe(error),
                           AppLog::reportPolicy(error));
    return QUrl::fromLocalFile(folder + u'/' + upperUuid() + QStringLiteral(".mov"));
}

QList<QUrl> LiveCaptureStore::unfinishedRecordings() const
{
    const QString folder = recordingsFolder();
    QStringList names;
    QList<QUrl> movies;
    if (m_files->list(folder, names))
        return movies;
    for (const QString& name : std::as_const(names)) {
        const QString path = folder + u'/' + name;
        if (VideoFiles::fileExtensions().contains(extensionOf(name).toLower()) && m_files->kind(path) == Kind::file)
            movies.append(QUrl::fromLocalFile(path));
    }
    return movies;
}

// Puts a file at a name that must not exist yet. Across file systems it is copied under a
// hidden name first, so the history never shows half a movie; the original then stays
// until the caller is done. Answers whether it was copied.
bool LiveCaptureStore::moveNoReplace(const QString& from, const QString& to) const
{
    const std::error_code error = m_files->renameNoReplace(from, to);
    if (error != std::errc::cross_device_link) {
        check(error);
        return false;
    }
    const QString temporary = parentOf(to) + QStringLiteral("/.") + upperUuid() + QStringLiteral(".tmp");
    check(m_files->copyNew(from, temporary));
    if (const auto moved = m_files->renameNoReplace(temporary, to)) {
        m_files->removeFile(temporary);
        fail(moved);
    }
    return true;
}

// The new record is on the disk before the movie moves, and replaces the old record only
// once the movie is in; a movie already at the destination is never replaced.
QUrl LiveCaptureStore::saveRecordingToHistory(const QUrl& movie, const CaptureRecord& record) const
{
    return mapped([&] {
        const QString source = localPath(movie);
        if (!isPlainFileName(record.historyFileName()))
            fail(std::make_error_code(std::errc::invalid_argument));
        const QByteArray meta = writableRecord(record);
        SaveScope scope(*m_files);
        const QString folder = newCaptureFolder(record);
        scope.makeFolder(folder);
        checkCaptureFolder(folder);
        const QString destination = folder + u'/' + record.historyFileName();
        StagedFiles staged(*m_files);
        check(staged.write(metaFile(folder), meta));
        const bool copied = moveNoReplace(source, destination);
        if (const auto error = staged.commit()) {
            if (copied)
                m_files->removeFile(destination);
            else if (!undoSetAside(destination, source))
                scope.commit(); // The folder now holds the only copy of the movie.
            fail(error);
        }
        if (copied)
            m_files->removeFile(source);
        scope.commit();
        return QUrl::fromLocalFile(destination);
    });
}

std::optional<QByteArray> LiveCaptureStore::loadProject(const QUrl& historyURL) const
{
    const QString file = projectFile(parentOf(localPath(historyURL)));
    if (m_files->kind(file) == Kind::missing)
        return std::nullopt;
    QByteArray bytes;
    check(m_files->read(file, bytes, maxProjectBytes));
    return bytes;
}

QByteArray LiveCaptureStore::loadPicture(const QUrl& historyURL) const
{
    QByteArray bytes;
    check(m_files->read(localPath(historyURL), bytes, maxPictureBytes));
    return bytes;
}

void LiveCaptureStore::saveProject(const QByteArray& data, const QUrl& historyURL) const
{
    mapped([&] { check(m_files->writeAtomically(projectFile(parentOf(localPath(historyURL))), data)); });
}

void LiveCaptureStore::setAsideProject(const QUrl& historyURL) const
{
    mapped([&] {
        const QString folder = parentOf(localPath(historyURL));
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
        const QString base = QStringLiteral("document-unreadable-") + stamp;
        const auto exists = [&](const QString& name) { return m_files->kind(folder + u'/' + name) != Kind::missing; };
        for (int attempt = 0; attempt < maxMoveAttempts; ++attempt) {
            const QString name = FileNameTemplate::uniqueFileName(base, QString(), QStringLiteral("json"), exists);
            const std::error_code error = m_files->renameNoReplace(projectFile(folder), folder + u'/' + name);
            if (error != std::errc::file_exists) {
                check(error);
                return;
            }
        }
        fail(std::make_error_code(std::errc::file_exists));
    });
}

} // namespace tarnwick
