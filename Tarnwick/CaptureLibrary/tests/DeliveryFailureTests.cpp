#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Where in a delivery the injected failure struck.
enum class Step { history, save, record };

class DeliveryFailureTest : public LibraryTest {
protected:
    // The n-th call of the store's file layer in the step that makes, writes or moves anything
    // fails with the code; failedCall answers the call and its path, or nothing when there
    // were fewer calls. Calls are counted apart for each step: the history copy and the
    // user's file are written at once, so their calls come in any order.
    void failCall(Step step, int n, int code)
    {
        failedCall.reset();
        layer->failure = [this, step, n, code, calls = 0](const QString& call, const QString& path) mutable {
            if (stepOf({call, path}) != step || ++calls != n)
                return std::error_code();
            failedCall = std::pair(call, path);
            return posix(code);
        };
    }

    Step stepOf(const std::pair<QString, QString>& call) const
    {
        if (call.second.startsWith(saveFolderPath() + u'/') || call.second == saveFolderPath())
            return Step::save;
        return call.first == u"writeAtomically" ? Step::record : Step::history;
    }

    void clearDisk() const
    {
        QDir(root()).removeRecursively();
        QDir(saveFolderPath()).removeRecursively();
        QDir().mkpath(saveFolderPath());
    }

    std::optional<std::pair<QString, QString>> failedCall;
};

} // namespace

// ENOSPC and EACCES at every file step of a delivery in turn. A failure of the history write
// costs neither the clipboard nor the user's file, and comes back in the delivery; a failure
// of the user save costs neither the history entry nor the clipboard; a failed record update
// keeps the saved file.
// Each is reported once, with the error that happened, and nothing half-written is left in
// sight.
TEST_F(DeliveryFailureTest, EachFileStepCanFailWithoutLosingTheCapture)
{
    changeSettings([](ScreenshotSettings& s) { s.format = ImageFormat::jpeg; });
    struct Code {
        int code;
        CaptureError error;
    };
    for (const Code& code : {Code{ENOSPC, CaptureError::diskFull()}, Code{EACCES, CaptureError::writeNotPermitted()}}) {
        std::set<Step> seen;
        for (const Step failing : {Step::history, Step::save, Step::record}) {
            int n = 1;
            for (; n < 40; ++n) {
                SCOPED_TRACE(::testing::Message()
                             << "errno " << code.code << ", step " << int(failing) << ", call " << n);
                clearDisk();
                failCall(failing, n, code.code);
                FakePasteboard clipboard;
                FakeSound shutter;
                CaptureLibrary fresh(clipboard, store, shutter, settings, library.temporaryRoot());
                QSignalSpy notices(&fresh, &CaptureLibrary::historyDidChange);
                CapturedLog log;

                const auto delivered = await(fresh.deliver(capture(picture(640, 400)), true, true));

                const std::vector<QByteArray> copied = clipboard.pendingBytes();
                ASSERT_EQ(copied.size(), 1u);
                EXPECT_TRUE(ImageDecoder::decode(copied[0])) << "the clipboard always gets the picture";
                EXPECT_TRUE(visibleFiles(saveFolderPath()).size() <= 1);
                if (!failedCall) {
                    ASSERT_TRUE(delivered);
                    EXPECT_FALSE(delivered->saveError);
                    EXPECT_TRUE(delivered->item.record.savedFile);
                    break;
                }
                const Step step = stepOf(*failedCall);
                seen.insert(step);
                const QString errorLines = log.lines().filter(QStringLiteral("ERROR")).join(u'\n');
                if (step == Step::history) {
                    ASSERT_TRUE(delivered) << text(failedCall->first) << " " << text(failedCall->second);
                    EXPECT_EQ(delivered->historyError, code.error);
                    EXPECT_FALSE(delivered->saveError);
                    EXPECT_TRUE(delivered->item.historyURL.isEmpty());
                    EXPECT_TRUE(delivered->thumbnail) << "for the card";
                    EXPECT_TRUE(store.listHistory().isEmpty());
                    EXPECT_TRUE(!exists(root())
                                || treeOf(root()).filter(QRegularExpression(QStringLiteral("/[^.]"))).isEmpty())
                        << text(treeOf(root()));
                    ASSERT_TRUE(delivered->item.record.savedFile) << "the user's file does not wait for the history";
                    EXPECT_TRUE(ImageDecoder::decode(*readFile(*delivered->item.record.savedFile)));
                    EXPECT_EQ(visibleFiles(saveFolderPath()).size(), 1);
                    EXPECT_EQ(shutter.played.size(), 1u);
                    EXPECT_FALSE(fresh.lastItem()) << "not in the history";
                    EXPECT_EQ(notices.count(), 0);
                    EXPECT_TRUE(errorLines.isEmpty()) << text(errorLines);
                    continue;
                }
                ASSERT_TRUE(delivered) << text(failedCall->first) << " " << text(failedCall->second);
                const CaptureItem& item = delivered->item;
                EXPECT_EQ(readFile(item.historyURL.toLocalFile()), copied[0]);
                EXPECT_EQ(shutter.played.size(), 1u);
                EXPECT_EQ(fresh.lastItem(), item);
                if (step == Step::save) {
                    EXPECT_EQ(delivered->saveError, code.error);
                    EXPECT_FALSE(item.record.savedFile);
                    EXPECT_EQ(recordOnDisk(item.historyURL), item.record);
                    EXPECT_TRUE(visibleFiles(saveFolderPath()).isEmpty()) << text(visibleFiles(saveFolderPath()));
                    EXPECT_EQ(notices.count(), 1);
                    EXPECT_TRUE(errorLines.isEmpty()) << text(errorLines);
                } else {
                    EXPECT_FALSE(delivered->saveError);
                    ASSERT_TRUE(item.record.savedFile);
                    EXPECT_TRUE(ImageDecoder::decode(*readFile(*item.record.savedFile)));
                    ASSERT_TRUE(recordOnDisk(item.historyURL));
                    EXPECT_FALSE(recordOnDisk(item.historyURL)->savedFile) << "the stored record keeps its old state";
                    EXPECT_EQ(notices.count(), 2);
                    EXPECT_EQ(errorLines, QStringLiteral("ERROR [capture] Updating the record failed: CaptureError.")
                                              + code.error.caseName());
                }
            }
            EXPECT_LT(n, 40);
        }
        EXPECT_EQ(seen, (std::set<Step>{Step::history, Step::save, Step::record})) << code.code;
    }
}

// The user save never takes a name that is in use, not even one taken between the choice of
// the name and the move into place.
TEST_F(DeliveryFailureTest, UserSaveNeverReplacesAFile)
{
    changeSettings([](ScreenshotSettings& s) {
        s.format = ImageFormat::png;
        s.fileNameTemplate = QStringLiteral("Shot");
    });
    const QString taken = saveFolderPath() + QStringLiteral("/Shot.png");
    const QString racing = saveFolderPath() + QStringLiteral("/Shot (2).png");
    ASSERT_TRUE(writeFile(taken, "mine"));
    layer->failure = [&](const QString& call, const QString& path) {
        // Another program writes the very name the save is about to take.
        if (call == u"renameNoReplace" && path == racing && !exists(racing))
            writeFile(racing, "theirs");
        return std::error_code();
    };

    const auto delivered = deliver(capture(picture(64, 48)), false, true);

    ASSERT_TRUE(delivered);
    EXPECT_FALSE(delivered->saveError);
    EXPECT_EQ(readFile(taken), QByteArray("mine"));
    EXPECT_EQ(readFile(racing), QByteArray("theirs"));
    EXPECT_EQ(delivered->item.record.savedFile, saveFolderPath() + QStringLiteral("/Shot (3).png"));
    EXPECT_EQ(readFile(saveFolderPath() + QStringLiteral("/Shot (3).png")), readFile(delivered->item.historyURL.toLocalFile()));
    EXPECT_EQ(visibleFiles(saveFolderPath()), QStringList({"Shot (2).png", "Shot (3).png", "Shot.png"}));
}
