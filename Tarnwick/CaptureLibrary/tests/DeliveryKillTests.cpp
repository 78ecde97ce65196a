#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>
#include <cstdio>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

constexpr const char* folderVariable = "BRACKWEN_KILL_TEST_FOLDER";
const QSize fourK(3840, 2160);

// A 4K picture quick to make: a gradient with bands of noise, so that encoding it takes as
// long as a real screenshot's.
QImage fourKPicture(quint32 seed)
{
    std::vector<quint32> noise(8192);
    quint32 state = seed | 1;
    for (quint32& pixel : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixel = state | 0xFF000000u;
    }
    QImage image(fourK, Bitmap::standardFormat);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xFF000000u | quint32((x >> 3) & 0xFF) << 8 | quint32((y >> 3) & 0xFF);
        if ((y / 40) % 3 == 0)
            std::memcpy(line + (y % 7) * 300, noise.data() + (y * 61) % 4096, 1600 * sizeof(quint32));
    }
    return image;
}

// Whether the bytes are a whole 4K picture.
bool isWholePicture(const QByteArray& bytes)
{
    const auto decoded = ImageDecoder::decode(bytes);
    return decoded && decoded->image.size() == fourK;
}

// What a dead process may leave: nothing of it in sight, or whole captures and files.
class Inspection {
public:
    explicit Inspection(QString folder) : m_folder(std::move(folder)) { }

    QString history() const { return m_folder + QStringLiteral("/History"); }
    QString saved() const { return m_folder + QStringLiteral("/Saved"); }
    int captures() const { return m_captures.size(); }
    int savedFiles() const { return m_savedFiles.size(); }

    // Looks at what is new since the last call; the pictures are decoded side by side.
    void inspect()
    {
        QStringList pictures;
        for (const QString& month : visibleFiles(history())) {
            for (const QString& name : visibleFiles(history() + u'/' + month)) {
                const QString folder = history() + u'/' + month + u'/' + name;
                if (!m_captures.contains(folder)) {
                    inspectRecord(folder);
                    pictures.append(folder + QStringLiteral("/capture.png"));
                }
                m_captures.insert(folder);
            }
        }
        for (const QString& name : visibleFiles(saved())) {
            const QString file = saved() + u'/' + name;
            if (!m_savedFiles.contains(file))
                pictures.append(file);
            m_savedFiles.insert(file);
        }
        inspectPictures(pictures);
        const QList<HistoryEntry> listed = LiveCaptureStore(history()).listHistory();
        EXPECT_EQ(listed.size(), m_captures.size()) << "every folder in sight is a capture the history lists";
    }

private:
    void inspectRecord(const QString& folder)
    {
        const auto meta = readFile(folder + QStringLiteral("/meta.json"));
        ASSERT_TRUE(meta) << "no record in " << text(folder);
        const auto record = LiveCaptureStore::decodedRecord(*meta);
        ASSERT_TRUE(record) << "unreadable record in " << text(folder);
        EXPECT_EQ(CaptureNaming::idText(record->id), QFileInfo(folder).fileName());
        if (record->savedFile) {
            EXPECT_TRUE(exists(*record->savedFile)) << "the record names a file that is not there";
        }
    }

    // A saved PNG holds the very bytes of its capture's picture: those are decoded once.
    void inspectPictures(const QStringList& files)
    {
        const QList<std::pair<QString, std::optional<QByteArray>>> contents
            = QtConcurrent::blockingMapped(files, [](const QString& file) { return std::pair(file, readFile(file)); });
        QList<QByteArray> toDecode;
        QStringList names;
        for (const auto& [file, bytes] : contents) {
            if (!bytes) {
                ADD_FAILURE() << "cannot read " << text(file);
                continue;
            }
            const QByteArray digest = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256);
            if (m_wholeDigests.contains(digest))
                continue;
            m_wholeDigests.insert(digest);
            toDecode.append(*bytes);
            names.append(file);
        }
        const QList<bool> whole = QtConcurrent::blockingMapped(toDecode, isWholePicture);
        for (qsizetype i = 0; i < whole.size(); ++i)
            EXPECT_TRUE(whole[i]) << "not a whole picture under a name in sight: " << text(names[i]);
    }

    QString m_folder;
    QSet<QString> m_captures;
    QSet<QString> m_savedFiles;
    QSet<QByteArray> m_wholeDigests;
};

} // namespace

// Run by the test below in a process of its own: delivers 4K captures, saved in turn as JPEG
// and PNG, until it is killed.
TEST(DeliveryKillTest, DISABLED_ChildDeliversUntilKilled)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    ASSERT_FALSE(folder.isEmpty()) << "started by EveryCaptureIsWholeOrAbsentAfterKills only";
    kestrin::UserDefaults defaults(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/defaults.json"));
    SettingsStore settings(defaults);
    settings.setSaveFolder(folder + QStringLiteral("/Saved"));
    QDir().mkpath(folder + QStringLiteral("/Saved"));
    settings.changeScreenshot([](ScreenshotSettings& s) { s.fileNameTemplate = QStringLiteral("Shot"); });
    const LiveCaptureStore store(folder + QStringLiteral("/History"));
    FakePasteboard pasteboard;
    FakeSound sound;
    CaptureLibrary library(pasteboard, store, sound, settings, folder + QStringLiteral("/Shared Captures"));
    const QImage image = fourKPicture(quint32(QCoreApplication::applicationPid()));

    std::fputs("delivering\n", stdout);
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        settings.changeScreenshot([round](ScreenshotSettings& s) {
            s.format = round % 2 == 0 ? ImageFormat::jpeg : ImageFormat::png;
        });
        CapturedImage captured = capture(image);
        captured.date = QDateTime::currentDateTimeUtc();
        const auto delivered = await(library.deliver(captured, true, true));
        ASSERT_TRUE(delivered);
        pasteboard.pending.clear();
        std::fputs("delivered\n", stdout);
        std::fflush(stdout);
    }
}

// A process that delivers 4K captures is killed at random moments, a hundred times or until
// enough captures were left behind. After each kill every capture folder in sight holds a
// picture that decodes and a record that reads, and every file in sight in the save folder
// is a whole picture.
TEST(DeliveryKillTest, EveryCaptureIsWholeOrAbsentAfterKills)
{
    const QString home = qEnvironmentVariable("HOME");
    const QString folder = home + QStringLiteral("/kill");
    // Each killed child leaves its own fresh home behind; they stay inside ours.
    const QString temporary = home + QStringLiteral("/tmp");
    QDir().mkpath(temporary);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Inspection inspection(folder);

    QElapsedTimer clock;
    qint64 starting = 0;
    qint64 inspecting = 0;
    // The kills span the first three deliveries, however long one takes on this machine now
    // (tests run side by side): a child that got through one tells how long. Two kills in
    // three land after a delivery, so that enough captures are left behind even when a loaded
    // machine starts few children in the time.
    qint64 delivery = 300;
    // Well inside the test's time-out, even on a busy machine.
    const QDeadlineTimer enough(180'000);
    int kill = 0;
    for (; (kill < 100 || inspection.captures() < 20 || inspection.savedFiles() < 10) && !enough.hasExpired();
         ++kill) {
        clock.start();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(folderVariable), folder);
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=DeliveryKillTest.DISABLED_ChildDeliversUntilKilled")});
        QByteArray said;
        // A child comes up in a second or two; beside a loaded machine's heaviest tests it
        // took over 20 s. Still well inside the test's time-out after the last kill.
        const QDeadlineTimer started(60'000);
        while (!said.contains("delivering\n") && !started.hasExpired() && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(50);
            said += child.readAll();
        }
        ASSERT_TRUE(said.contains("delivering\n")) << said.constData();
        starting += clock.restart();
        // From before the first write to the end of the third delivery.
        const QDeadlineTimer killAt(random.bounded(std::max(qint64(450), delivery * 3)));
        bool timed = false;
        while (!killAt.hasExpired()) {
            child.waitForReadyRead(int(std::max(qint64(1), killAt.remainingTime())));
            said += child.readAll();
            if (!timed && said.contains("delivered\n")) {
                delivery = clock.elapsed();
                timed = true;
            }
        }
        // Killed before its first delivery ended: one takes longer than that.
        if (!timed)
            delivery = std::max(delivery, clock.elapsed());
        ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
        ASSERT_TRUE(child.waitForFinished(10'000));
        said += child.readAll();
        ASSERT_FALSE(said.contains("Failure")) << said.constData();

        clock.restart();
        inspection.inspect();
        inspecting += clock.elapsed();
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The kills did not all land before anything was written.
    EXPECT_GE(inspection.captures(), 20);
    EXPECT_GE(inspection.savedFiles(), 10);
    std::printf("%d captures and %d saved files survived %d kills; %lld ms starting children, %lld ms inspecting\n",
                inspection.captures(), inspection.savedFiles(), kill, starting, inspecting);
}
