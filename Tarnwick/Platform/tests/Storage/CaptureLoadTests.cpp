/*
 * Checks how a capture store loads pictures and projects back. A saved picture must return byte
 * for byte and decode, while links, FIFOs, missing files and oversized files must be refused with
 * a particular errno. The refusal tests save a real capture first, change what lies on disk behind
 * its URL, then load through that same URL. A refused load throws std::system_error, which a
 * helper turns into a plain number to compare.
 */
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/PngWriter.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class CaptureLoadTest : public ::testing::Test {
protected:
    QString home() const { return qEnvironmentVariable("HOME"); }

    // A capture in the history whose picture is then replaced by `replace`.
    QUrl savedCapture(const std::function<void(const QString& picture)>& replace = {})
    {
        QImage picture(40, 30, QImage::Format_RGBA8888_Premultiplied);
        picture.fill(QColor(20, 120, 220));
        const QUrl url = store.saveToHistory(*PngWriter::write(picture, 144), makeRecord());
        if (replace) {
            // The old file has to go first, since neither a link nor a FIFO can be created on a
            // path that exists. It also means that a `replace` which does nothing leaves the
            // picture missing, which is how the ENOENT case is made.
            QFile::remove(path(url));
            replace(path(url));
        }
        return url;
    }

    LiveCaptureStore store {LiveCaptureStore::historyRoot()};
};

// The system error a load throws, or 0 when it throws none.
int errnoOf(const std::function<void()>& load)
{
    try {
        load();
    } catch (const std::system_error& error) {
        // Just the number is kept, so the error's category is not compared. An exception of an
        // unrelated type is not caught here and fails the test.
        return error.code().value();
    }
    return 0;
}

// A file of that many bytes that takes no room on the disk.
bool makeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace

TEST_F(CaptureLoadTest, APictureIsLoadedThroughTheStoreAndDecodes)
{
    const QUrl url = savedCapture();
    const QByteArray bytes = store.loadPicture(url);
    EXPECT_EQ(bytes, readFile(path(url)));
    const auto decoded = ImageDecoder::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.size(), QSize(40, 30));
    EXPECT_EQ(decoded->scale, 2);
    // A limit of 20 halves the 40 by 30 picture to 20 by 15, so the ratio is kept.
    EXPECT_EQ(ImageDecoder::decodeThumbnail(bytes, 20)->size(), QSize(20, 15));
}

TEST_F(CaptureLoadTest, APictureThatIsNoRegularFileOfASaneSizeIsRefused)
{
    // A picture elsewhere that a link in the history would hand out.
    const QString outside = home() + QStringLiteral("/private.png");
    QImage secret(8, 8, QImage::Format_RGB32);
    secret.fill(Qt::red);
    ASSERT_TRUE(secret.save(outside));
    // Shows that the refusal below is due to the link and not to a target that cannot be decoded.
    ASSERT_TRUE(ImageDecoder::load(outside)) << "the picture itself is fine";

    struct Case {
        std::function<void(const QString&)> replace;
        int error;
        const char* what;
    };
    // An ASSERT inside one of these lambdas leaves only the lambda, so the loop still goes on to
    // the load after recording the failure.
    const Case cases[] = {
        {[&](const QString& p) { ASSERT_TRUE(QFile::link(outside, p)); }, ELOOP, "a link out of the history"},
        {[](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, EINVAL,
         "a FIFO, which would block the read"},
        {[](const QString& p) { ASSERT_TRUE(makeSparseFile(p, LiveCaptureStore::maxPictureBytes + 1)); }, EFBIG,
         "larger than any picture within the decoder's cap"},
        {[](const QString&) {}, ENOENT, "gone"},
    };
    for (const Case& c : cases) {
        const QUrl url = savedCapture(c.replace);
        EXPECT_EQ(errnoOf([&] { store.loadPicture(url); }), c.error) << c.what;
    }
    // A URL that is not a local file gets the same code as the FIFO.
    EXPECT_EQ(errnoOf([&] { store.loadPicture(QUrl(QStringLiteral("https://example.com/capture.png"))); }), EINVAL);
}

TEST_F(CaptureLoadTest, ProjectsThatAreNoRegularFileOfASaneSizeAreRefused)
{
    const QUrl url = savedCapture();
    const QString project = QFileInfo(path(url)).path() + QStringLiteral("/document.json");
    const QString outside = home() + QStringLiteral("/elsewhere.json");
    ASSERT_TRUE(writeFile(outside, "{\"marks\": [\"not this capture's\"]}"));

    ASSERT_TRUE(QFile::link(outside, project));
    EXPECT_EQ(errnoOf([&] { store.loadProject(url); }), ELOOP) << "a link out of the capture folder";

    // The link must be removed before the sparse file is made, because opening it for writing
    // would follow it and change the file outside.
    QFile::remove(project);
    ASSERT_TRUE(makeSparseFile(project, LiveCaptureStore::maxProjectBytes + 1));
    EXPECT_EQ(errnoOf([&] { store.loadProject(url); }), EFBIG);

    // Shrinks the same file by one byte, from one over the cap to exactly the cap, so the two
    // checks pin the limit from both sides.
    ASSERT_TRUE(QFile(project).resize(LiveCaptureStore::maxProjectBytes));
    EXPECT_EQ(store.loadProject(url)->size(), LiveCaptureStore::maxProjectBytes) << "the cap itself is allowed";
}
