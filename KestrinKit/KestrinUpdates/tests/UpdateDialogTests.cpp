/*
 * Drives UpdateDialog through its buttons and checks which callback receives the package path.
 * Both actions only append to lists, so nothing is installed or opened. The first dialog is put
 * off and the second is used to reveal and then install, with the same lists watching both.
 */
#include "KestrinKit/KestrinUpdates/UpdateDialog.h"

#include "KestrinKit/KestrinChangelog/OfflineTextBrowser.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestrin {
namespace {

UpdateOffer offer(const QString& notes)
{
    // The file name at the end is the downloaded package's path, the value both actions are
    // expected to receive.
    return UpdateOffer{FeedItem{QStringLiteral("1.2"), QStringLiteral("Brackwen 1.2"), notes,
                                QUrl(QStringLiteral("https://example.org/brackwen_1.2.deb")), 10, QStringLiteral("sig")},
                       QStringLiteral("/tmp/Updates/brackwen_1.2.deb")};
}

TEST(UpdateDialog, OffersTheVersionWithItsNewsAndHandsThePackageOnOnlyWhenAsked)
{
    QStringList installed;
    QStringList revealed;
    const UpdateDialog::Actions actions{[&](const QString& path) { installed.append(path); },
                                        [&](const QString& path) { revealed.append(path); }};
    {
        UpdateDialog dialog(offer(QStringLiteral("<p>Faster <b>captures</b></p><img src=\"https://tracker.example/x.png\">")),
                            QStringLiteral("1.1"), actions);
        EXPECT_EQ(dialog.headline()->text(), QStringLiteral("Version 1.2 is available"));
        // Compares only the start of the trimmed text, since the image after the paragraph may
        // leave a placeholder character in it.
        EXPECT_TRUE(dialog.notes()->toPlainText().trimmed().startsWith(u"Faster captures")) << dialog.notes()->toPlainText().toStdString();
        EXPECT_TRUE(dialog.installButton()->isDefault());
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.laterButton()->click();
        EXPECT_EQ(rejected.size(), 1);
        // Putting the update off must reject the dialog once and call neither action.
        EXPECT_TRUE(installed.isEmpty());
        EXPECT_TRUE(revealed.isEmpty());
    }
    // Notes that are plain text must come out unchanged: the ampersand and the "<" before "1 s"
    // would be altered or lost if they were read as markup.
    UpdateDialog dialog(offer(QStringLiteral("Fewer clicks & less waiting < 1 s")), QStringLiteral("1.1"), actions);
    EXPECT_EQ(dialog.notes()->toPlainText(), QStringLiteral("Fewer clicks & less waiting < 1 s"));
    dialog.revealButton()->click();
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/tmp/Updates/brackwen_1.2.deb")});
    dialog.installButton()->click();
    EXPECT_EQ(installed, QStringList{QStringLiteral("/tmp/Updates/brackwen_1.2.deb")});
}

} // namespace
} // namespace kestrin
