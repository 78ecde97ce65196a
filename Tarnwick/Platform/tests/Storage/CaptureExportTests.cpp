/*
 * Tests how LiveCaptureStore brings files to their final place: exports, replacements, recordings
 * that move into the history and project documents. Most tests work on real files under the home
 * folder through the fixture's store. To provoke a failure, a second store is built over the same
 * root with a ScriptedLayer, whose hook sees the name and path of each file call and can return an
 * error code. After the failure, the folder contents are compared to show that sources survive,
 * foreign files stay untouched and no partial files remain.
 */
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Supplies the store and the save folder. Paths are read from HOME at each call, while the store
// takes its root once, when the fixture is constructed, so the environment has to be in place
// before that.
class CaptureExportTest : public ::testing::Test {
protected:
    QString home() const { return qEnvironmentVariable("HOME"); }
    QString saveFolder() const { return home() + QStringLiteral("/Pictures/Screenshots"); }
    QUrl saveFolderURL() const { return QUrl::fromLocalFile(saveFolder()); }

    LiveCaptureStore store {LiveCaptureStore::historyRoot()};
};

// Builds the system's text for an error code. The expected CaptureError carries this text, so
// comparing errors also checks which code came through.
QString describe(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

TEST_F(CaptureExportTest, ExportsNeverReplaceAFile)
{
    const QUrl first = store.exportData("first", QStringLiteral("Shot"), QStringLiteral("@2x"), QStringLiteral("png"),
                                        saveFolderURL());
    // The same name again: the number goes between the name and the @2x suffix, which has to stay
    // next to the extension to keep its meaning as a scale.
    const QUrl second = store.exportData("second", QStringLiteral("Shot"), QStringLiteral("@2x"), QStringLiteral("png"),
                                         saveFolderURL());

    EXPECT_EQ(path(first), saveFolder() + QStringLiteral("/Shot@2x.png"));
    EXPECT_EQ(path(second), saveFolder() + QStringLiteral("/Shot (2)@2x.png"));
    EXPECT_EQ(readFile(path(first)), QByteArray("first"));
    EXPECT_EQ(readFile(path(second)), QByteArray("second"));
    // A space sorts before @, so the numbered file comes first. The full listing also shows that
    // no in-progress file was left.
    EXPECT_EQ(treeOf(saveFolder()), QStringList({"Shot (2)@2x.png", "Shot@2x.png"}));
}

// An export is a copy: unlike a recording that moves into the history, the source must still be
// there afterwards.
TEST_F(CaptureExportTest, ExportFileCopiesAndKeepsTheSource)
{
    const QString source = home() + QStringLiteral("/movie.mov");
    writeFile(source, "movie bytes");
    const QUrl copy = store.exportFile(QUrl::fromLocalFile(source), QStringLiteral("Recording"), QString(),
                                       QStringLiteral("mov"), saveFolderURL());

    EXPECT_EQ(path(copy), saveFolder() + QStringLiteral("/Recording.mov"));
    EXPECT_EQ(readFile(path(copy)), QByteArray("movie bytes"));
    EXPECT_EQ(readFile(source), QByteArray("movie bytes"));
}

// Another writer keeps taking the name between the check and the move.
TEST_F(CaptureExportTest, FiveClashesGiveUpWithoutLeavingAnything)
{
    writeFile(saveFolder() + QStringLiteral("/Shot.png"), "someone else's");
    auto layer = std::make_shared<ScriptedLayer>();
    // Claims that every name beginning with Shot is free, although Shot.png exists. The store
    // therefore picks a name that is taken, and the real move without replacement fails with
    // EEXIST each time. For other paths the empty answer lets the true kind through.
    layer->kindOverride = [&](const QString& path) {
        return path.startsWith(saveFolder() + QStringLiteral("/Shot")) ? std::optional(FileLayer::Kind::missing)
                                                                       : std::nullopt;
    };
    const LiveCaptureStore racing(store.root(), layer);

    const auto error = errorOf(
        [&] { racing.exportData("mine", QStringLiteral("Shot"), QString(), QStringLiteral("png"), saveFolderURL()); });
    EXPECT_EQ(error, CaptureError::writeFailed(describe(EEXIST)));
    // Counts the moves to show that the store retries up to its limit and then stops, rather than
    // giving up at once or looping for ever.
    EXPECT_EQ(layer->renameNoReplaceCalls, LiveCaptureStore::maxMoveAttempts);
    EXPECT_EQ(treeOf(saveFolder()), QStringList({"Shot.png"}));
    EXPECT_EQ(readFile(saveFolder() + QStringLiteral("/Shot.png")), QByteArray("someone else's"));
}

TEST_F(CaptureExportTest, FailedExportWritesLeaveNoPartialFile)
{
    // One case fails while writing, the other while moving the finished file to its name. A full
    // disk and a refused permission have errors of their own instead of the general writeFailed.
    const struct {
        const char* call;
        int code;
        CaptureError expected;
    } cases[] = {
        {"writeNew", ENOSPC, CaptureError::diskFull()},
        {"renameNoReplace", EACCES, CaptureError::writeNotPermitted()},
    };
    for (const auto& c : cases) {
        auto layer = std::make_shared<ScriptedLayer>();
        // The partial file is written before the failure is reported.
        layer->failure = [&](const QString& call, const QString& path) {
            // An empty error code means no scripted failure, so the call runs normally.
            if (call != QLatin1String(c.call))
                return std::error_code();
            // Only the failing write has to leave its half file by hand. In the other case
            // writeNew has already run for real, and the file to clean up exists.
            if (call == u"writeNew")
                writeFile(path, "half");
            return posix(c.code);
        };
        const auto error = errorOf([&] {
            LiveCaptureStore(store.root(), layer)
                .exportData("bytes", QStringLiteral("Shot"), QString(), QStringLiteral("png"), saveFolderURL());
        });
        EXPECT_EQ(error, c.expected) << c.call;
        EXPECT_TRUE(treeOf(saveFolder()).isEmpty()) << c.call << ": " << text(treeOf(saveFolder()));
    }
    // With no source to copy, the export must fail without leaving a file under the final or a
    // temporary name.
    const QUrl missing = QUrl::fromLocalFile(home() + QStringLiteral("/missing.mov"));
    const auto error = errorOf(
        [&] { store.exportFile(missing, QStringLiteral("Shot"), QString(), QStringLiteral("mov"), saveFolderURL()); });
    EXPECT_EQ(error, CaptureError::writeFailed(describe(ENOENT)));
    EXPECT_TRUE(treeOf(saveFolder()).isEmpty()) << text(treeOf(saveFolder()));
}

// Whatever already sits under the in-progress name belongs to someone else.
TEST_F(CaptureExportTest, FailedExportLeavesAFileItDidNotCreate)
{
    auto layer = std::make_shared<ScriptedLayer>();
    QString taken;
    // Remembers the path the store chose, puts a foreign file there and reports EEXIST, as if
    // another process had been first. Unlike the ENOSPC case above, the store did not create this
    // file and must not delete it while cleaning up.
    layer->failure = [&](const QString& call, const QString& path) {
        if (call != u"writeNew")
            return std::error_code();
        taken = path;
        writeFile(path, "someone else's");
        return posix(EEXIST);
    };
    const auto error = errorOf([&] {
        LiveCaptureStore(store.root(), layer)
            .exportData("mine", QStringLiteral("Shot"), QString(), QStringLiteral("png"), saveFolderURL());
    });

    EXPECT_EQ(error, CaptureError::writeFailed(describe(EEXIST)));
    // Makes sure the hook ran; without a path the check below would have no file to look at.
    ASSERT_FALSE(taken.isEmpty());
    EXPECT_EQ(readFile(taken), QByteArray("someone else's"));
}

// Here the caller names an exact file to overwrite, so no number is added, in contrast to an
// export.
TEST_F(CaptureExportTest, WriteReplacesButCreatesNoFolder)
{
    const QString file = home() + QStringLiteral("/edited.png");
    writeFile(file, "old");
    store.write("new", QUrl::fromLocalFile(file));
    EXPECT_EQ(readFile(file), QByteArray("new"));
    // The filter also finds temporary files whose names contain edited, so one left beside the
    // target would be noticed.
    EXPECT_EQ(treeOf(home()).filter(QStringLiteral("edited")), QStringList({"edited.png"}));

    const QString nowhere = home() + QStringLiteral("/missing/edited.png");
    EXPECT_EQ(errorOf([&] { store.write("new", QUrl::fromLocalFile(nowhere)); }),
              CaptureError::writeFailed(describe(ENOENT)));
    // The failed write must not have created the parent folder on the way.
    EXPECT_FALSE(exists(home() + QStringLiteral("/missing")));
    // A URL that is not a local file is refused with EINVAL.
    EXPECT_EQ(errorOf([&] { store.write("new", QUrl(QStringLiteral("https://example.org/a.png"))); }),
              CaptureError::writeFailed(describe(EINVAL)));
}

TEST_F(CaptureExportTest, PlaceCopiesOrMovesOverTheDestination)
{
    // All four combinations of copying or moving with a free or an occupied destination. The
    // result is the same in each; only the fate of the source differs.
    const struct {
        bool copying;
        bool destinationExists;
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        const QString source = home() + QStringLiteral("/source.png");
        const QString destination = home() + QStringLiteral("/place/destination.png");
        // Cleared each round, so that a destination from the round before does not turn a free
        // case into an occupied one.
        QDir(home() + QStringLiteral("/place")).removeRecursively();
        writeFile(source, "fresh");
        // Created here because place does not make the destination's folder, as the next test
        // shows.
        QDir().mkpath(home() + QStringLiteral("/place"));
        if (c.destinationExists)
            writeFile(destination, "stale");

        store.place(QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination), c.copying);
        EXPECT_EQ(readFile(destination), QByteArray("fresh")) << c.copying << c.destinationExists;
        EXPECT_EQ(exists(source), c.copying) << c.copying << c.destinationExists;
        // Just the destination may remain; a leftover temporary file would appear in this list.
        EXPECT_EQ(treeOf(home() + QStringLiteral("/place")), QStringList({"destination.png"}));
    }
}

// A move whose last step fails must not lose the file it was moving.
TEST_F(CaptureExportTest, FailedPlacementKeepsSourceAndDestination)
{
    const QString source = home() + QStringLiteral("/source.png");
    const QString destination = home() + QStringLiteral("/place/destination.png");
    for (const bool copying : {false, true}) {
        // Both files are written again for each round, so the second starts from the same state as
        // the first.
        writeFile(source, "fresh");
        writeFile(destination, "stale");
        auto layer = std::make_shared<ScriptedLayer>();
        // Fails only the replacing rename. The steps before it really happen and have to be
        // undone, which is where a move could lose its source.
        layer->failure
            = [](const QString& call, const QString&) { return call == u"rename" ? posix(ENOSPC) : std::error_code(); };

        const auto error = errorOf([&] {
            LiveCaptureStore(store.root(), layer)
                .place(QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination), copying);
        });
        EXPECT_EQ(error, CaptureError::diskFull()) << copying;
        EXPECT_EQ(readFile(source), QByteArray("fresh")) << copying;
        EXPECT_EQ(readFile(destination), QByteArray("stale")) << copying;
        EXPECT_EQ(treeOf(home() + QStringLiteral("/place")), QStringList({"destination.png"})) << copying;
    }
    // The destination's folder must exist.
    const QString nowhere = home() + QStringLiteral("/missing/destination.png");
    // The missing folder is reported as ENOENT, and the source stays although a move was asked
    // for.
    EXPECT_EQ(errorOf([&] { store.place(QUrl::fromLocalFile(source), QUrl::fromLocalFile(nowhere), false); }),
              CaptureError::writeFailed(describe(ENOENT)));
    EXPECT_EQ(readFile(source), QByteArray("fresh"));
}

TEST_F(CaptureExportTest, RecordingFilesLieInProgressBesideTheHistory)
{
    // A sibling of the history root, not a folder inside it, so unfinished movies cannot be
    // mistaken for captures.
    const QString folder = QFileInfo(store.root()).path() + QStringLiteral("/Recordings in progress");
    QSet<QString> paths;
    for (int i = 0; i < 3; ++i) {
        const QString file = path(store.newRecordingFile());
        EXPECT_EQ(QFileInfo(file).path(), folder);
        // 36 capital hexadecimal digits and hyphens are the text form of a UUID without braces,
        // which keeps the names of separate recordings apart.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.mov$")).match(QFileInfo(file).fileName()).hasMatch())
            << text(file);
        paths.insert(file);
    }
    EXPECT_EQ(paths.size(), 3);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The call creates the folder but not the movie: it only hands out a path for the recorder to
    // write to.
    EXPECT_TRUE(treeOf(folder).isEmpty());
}

TEST_F(CaptureExportTest, UnfinishedRecordingsAreTheMovieFiles)
{
    EXPECT_TRUE(store.unfinishedRecordings().isEmpty());
    const QString folder = store.recordingsFolder();
    // The extension decides, in either case of letters: MOV, m4v and mp4 are taken. A gif, a .part
    // file, a name without extension and .mov, which has nothing before the dot, are not.
    for (const char* name : {"a.MOV", "b.m4v", "c.gif", "d.mov.part", "e.mp4", ".mov", "noextension"})
        writeFile(folder + u'/' + QLatin1String(name), "movie");
    // A folder with a movie's name must be left out too, so the name alone is not enough.
    QDir().mkpath(folder + QStringLiteral("/f.mov"));

    QStringList names;
    for (const QUrl& url : store.unfinishedRecordings())
        names.append(QFileInfo(path(url)).fileName());
    // Sorted here so that the test does not depend on the order in which the store lists files.
    names.sort();
    EXPECT_EQ(names, QStringList({"a.MOV", "b.m4v", "e.mp4"}));
}

TEST_F(CaptureExportTest, RecordingMovesIntoTheHistory)
{
    const QUrl movie = store.newRecordingFile();
    writeFile(path(movie), "movie bytes");
    // The file name in the record, not the random name of the recording, decides what the movie is
    // called in the history.
    const CaptureRecord record = makeRecord("2025-03-14T09:26:53.589Z", QStringLiteral("capture.mov"));

    const QUrl stored = store.saveRecordingToHistory(movie, record);
    EXPECT_EQ(path(stored), store.historyFolder(record) + QStringLiteral("/capture.mov"));
    EXPECT_EQ(readFile(path(stored)), QByteArray("movie bytes"));
    EXPECT_FALSE(exists(path(movie)));
    // The listing pairs the record with the stored URL, and the recording no longer counts as
    // unfinished, so it will not be offered for recovery.
    EXPECT_EQ(store.listHistory(), QList<HistoryEntry>({{record, stored}}));
    EXPECT_TRUE(store.unfinishedRecordings().isEmpty());
}

TEST_F(CaptureExportTest, FailedRecordingMoveKeepsTheMovieAndNoFolder)
{
    const QUrl movie = store.newRecordingFile();
    writeFile(path(movie), "movie bytes");
    auto layer = std::make_shared<ScriptedLayer>();
    // Lets the preparations succeed and fails the step that moves the movie.
    layer->failure = [](const QString& call, const QString&) {
        return call == u"renameNoReplace" ? posix(EIO) : std::error_code();
    };

    const auto error = errorOf([&] {
        LiveCaptureStore(store.root(), layer)
            .saveRecordingToHistory(movie, makeRecord("2025-03-14T09:26:53Z", QStringLiteral("capture.mov")));
    });
    EXPECT_EQ(error, CaptureError::writeFailed(describe(EIO)));
    EXPECT_EQ(readFile(path(movie)), QByteArray("movie bytes"));
    // Even the history root, which did not exist before, is gone again, so a failed save leaves no
    // empty capture behind.
    EXPECT_FALSE(exists(store.root()));
    // The movie stays listed as unfinished and can be saved in another attempt.
    EXPECT_EQ(store.unfinishedRecordings(), QList<QUrl>({movie}));
}

// A second recording stored under the same id: a movie already at its name is never
// replaced, and a failure at any step leaves the capture and the new movie as they were.
TEST_F(CaptureExportTest, FailedRecordingResaveLeavesTheCaptureAsItWas)
{
    const CaptureRecord first = makeRecord("2025-03-14T09:26:53Z", QStringLiteral("capture.mov"));
    const QUrl firstMovie = store.newRecordingFile();
    writeFile(path(firstMovie), "first movie");
    store.saveRecordingToHistory(firstMovie, first);
    const QString appFolder = QFileInfo(store.root()).path();

    CaptureRecord sameName = first;
    // Changes the record but not its file name. If the record were rewritten before the clash is
    // noticed, the comparison of the contents would show it.
    sameName.duration = 3;
    const QUrl movie = store.newRecordingFile();
    writeFile(path(movie), "second movie");
    // Covers the whole application folder, so it holds the stored capture as well as the recording
    // still in progress.
    const auto before = contentsOf(appFolder);
    EXPECT_EQ(errorOf([&] { store.saveRecordingToHistory(movie, sameName); }),
              CaptureError::writeFailed(describe(EEXIST)));
    EXPECT_EQ(contentsOf(appFolder), before);

    // The same capture with a new file name: the movie's name is now free, so this save can
    // succeed once no step fails.
    CaptureRecord otherName = sameName;
    otherName.fileName = QStringLiteral("capture.mp4");
    const QString destination = store.historyFolder(first) + QStringLiteral("/capture.mp4");
    for (const bool acrossFileSystems : {false, true}) {
        // The first move of the movie meets another file system.
        const ScriptedLayer::Failure crossDevice = [&destination, acrossFileSystems,
                                                    tried = false](const QString& call, const QString& to) mutable {
            const bool exdev = acrossFileSystems && !tried && call == u"renameNoReplace" && to == destination;
            tried = tried || exdev;
            return exdev ? posix(EXDEV) : std::error_code();
        };
        // Fails the first file call, then the second, and so on, until a save has no failing call
        // left. This tries an interruption at each step without the test having to know the steps.
        int failing = 1;
        for (; failing < 20; ++failing) {
            const LiveCaptureStore failingStore(store.root(), layerFailingCall(failing, crossDevice));
            // No error means that the number is past the last call of the save, which has now
            // completed.
            if (!errorOf([&] { failingStore.saveRecordingToHistory(movie, otherName); }))
                break;
            EXPECT_EQ(contentsOf(appFolder), before) << acrossFileSystems << " " << failing;
        }
        // Reaching 4 means that at least three different steps failed and were undone. Staying
        // below 20 means that the loop ended with a success and did not just run out.
        EXPECT_GE(failing, 4) << acrossFileSystems;
        EXPECT_LT(failing, 20) << acrossFileSystems;
        EXPECT_EQ(readFile(destination), QByteArray("second movie")) << acrossFileSystems;
        EXPECT_FALSE(exists(path(movie))) << acrossFileSystems;
        // One entry, not two: the new record took the place of the first under the same id.
        EXPECT_EQ(store.listHistory(), QList<HistoryEntry>({{otherName, QUrl::fromLocalFile(destination)}}))
            << acrossFileSystems;
        // Back to the first recording for the next round.
        ASSERT_TRUE(QFile::rename(destination, path(movie)));
        // The movie is back under its recording name, and this restores the old record. The
        // equality below then also shows that the save had left the first capture.mov in the
        // folder.
        store.updateRecord(first, QUrl::fromLocalFile(destination));
        ASSERT_EQ(contentsOf(appFolder), before);
    }
}

// The name in a record becomes part of a path. Names that are empty, contain a slash or lead to a
// parent folder are refused with EINVAL.
TEST_F(CaptureExportTest, RecordingWithAnUnsafeFileNameIsRefused)
{
    const QUrl movie = store.newRecordingFile();
    writeFile(path(movie), "movie bytes");
    for (const char* name : {"../../escaped.mov", "", "..", "a/b.mov"}) {
        const auto error = errorOf([&] {
            store.saveRecordingToHistory(movie, makeRecord("2025-03-14T09:26:53Z", QString::fromLatin1(name)));
        });
        EXPECT_EQ(error, CaptureError::writeFailed(describe(EINVAL))) << name;
    }
    EXPECT_EQ(readFile(path(movie)), QByteArray("movie bytes"));
    // The refusal comes before any folder is made, so there is nothing to undo.
    EXPECT_FALSE(exists(store.root()));
}

TEST_F(CaptureExportTest, ProjectsAreSavedLoadedAndSetAside)
{
    const CaptureRecord record = makeRecord();
    const QUrl url = store.saveToHistory("png", record);
    const QString folder = store.historyFolder(record);
    // Having no project is normal and gives an empty result, but setting aside a project that does
    // not exist is an error.
    EXPECT_EQ(store.loadProject(url), std::nullopt);
    EXPECT_EQ(errorOf([&] { store.setAsideProject(url); }), CaptureError::writeFailed(describe(ENOENT)));

    store.saveProject("{\"marks\": [1]}", url);
    EXPECT_EQ(store.loadProject(url), QByteArray("{\"marks\": [1]}"));
    // Renames the document instead of deleting it, so its content is kept while the capture loads
    // as if it had no project.
    store.setAsideProject(url);
    EXPECT_EQ(store.loadProject(url), std::nullopt);

    const QStringList files = treeOf(folder);
    // The listing is sorted, which puts the set-aside document second, between the picture and
    // meta.json.
    ASSERT_EQ(files.size(), 3) << text(files);
    // The time is written with hyphens instead of colons.
    const QRegularExpression name(
        QStringLiteral("^document-unreadable-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.json$"));
    EXPECT_TRUE(name.match(files[1]).hasMatch()) << text(files[1]);
    EXPECT_EQ(readFile(folder + u'/' + files[1]), QByteArray("{\"marks\": [1]}"));

    // A project in a capture folder that does not exist is not written there.
    const QUrl missing = QUrl::fromLocalFile(folder + QStringLiteral("-gone/capture.png"));
    // Saving a project must not bring back the folder of a capture that is gone.
    EXPECT_EQ(errorOf([&] { store.saveProject("{}", missing); }), CaptureError::writeFailed(describe(ENOENT)));
}

// Two set-asides within one second each keep their own file.
TEST_F(CaptureExportTest, SetAsideNamesAreUniqueWithinOneSecond)
{
    const QUrl url = store.saveToHistory("png", makeRecord());
    const QString folder = QFileInfo(path(url)).path();
    // Occupies the names for this second and the next two, so the clash happens even if the clock
    // moves on while the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList taken;
    for (int second = 0; second < 3; ++second) {
        const QString stamp = now.addSecs(second).toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"));
        taken.append(QStringLiteral("document-unreadable-") + stamp + QStringLiteral(".json"));
        writeFile(folder + u'/' + taken.last(), "earlier " + QByteArray::number(second));
    }

    // Saved and set aside twice in a row, so the second document may also have to avoid the name
    // just given to the first.
    store.saveProject("latest", url);
    store.setAsideProject(url);
    store.saveProject("latest again", url);
    store.setAsideProject(url);

    for (int second = 0; second < 3; ++second)
        EXPECT_EQ(readFile(folder + u'/' + taken[second]), "earlier " + QByteArray::number(second))
            << text(taken[second]);
    QStringList added = treeOf(folder).filter(QStringLiteral("document-unreadable-"));
    // Takes away the three prepared files; what remains must be the two new ones, whatever names
    // they were given.
    for (const QString& name : taken)
        added.removeOne(name);
    ASSERT_EQ(added.size(), 2) << text(treeOf(folder));
    // A set, because the order of the new names says nothing about which document came first.
    QSet<QByteArray> contents;
    for (const QString& name : added)
        contents.insert(*readFile(folder + u'/' + name));
    EXPECT_EQ(contents, QSet<QByteArray>({"latest", "latest again"}));
}

// Across file systems a rename fails with EXDEV: the file is copied and the original goes
// only once the copy is in place.
TEST_F(CaptureExportTest, MovesAcrossFileSystemsCopyFirst)
{
    // Returns a new layer each time, so each of the two moves below has its own count and meets
    // its own EXDEV.
    const auto crossDevice = [] {
        auto layer = std::make_shared<ScriptedLayer>();
        layer->failure = [calls = 0](const QString& call, const QString&) mutable {
            // The count goes up only for renameNoReplace, because the comparison before it ends
            // the expression for other calls. Only the first such move fails; the one that puts
            // the copy in place succeeds.
            return call == u"renameNoReplace" && calls++ == 0 ? posix(EXDEV) : std::error_code();
        };
        return layer;
    };

    const QString source = home() + QStringLiteral("/source.png");
    const QString destination = home() + QStringLiteral("/place/destination.png");
    writeFile(source, "fresh");
    writeFile(destination, "stale");
    // A move was asked for, so after the copy the source must be gone, the old destination
    // replaced and no temporary copy left.
    LiveCaptureStore(store.root(), crossDevice())
        .place(QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination), false);
    EXPECT_EQ(readFile(destination), QByteArray("fresh"));
    EXPECT_FALSE(exists(source));
    EXPECT_EQ(treeOf(home() + QStringLiteral("/place")), QStringList({"destination.png"}));

    const QUrl movie = store.newRecordingFile();
    writeFile(path(movie), "movie bytes");
    const CaptureRecord record = makeRecord("2025-03-14T09:26:53Z", QStringLiteral("capture.mov"));
    const QUrl stored = LiveCaptureStore(store.root(), crossDevice()).saveRecordingToHistory(movie, record);
    EXPECT_EQ(readFile(path(stored)), QByteArray("movie bytes"));
    EXPECT_FALSE(exists(path(movie)));
    // The finished capture holds just the movie and its record; a copy under a temporary name
    // would be a third entry.
    EXPECT_EQ(treeOf(store.historyFolder(record)), QStringList({"capture.mov", "meta.json"}));
}
