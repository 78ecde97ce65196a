/*
 * Drives real Qt file dialogs through FilePanels and checks the answer, the file name and the
 * application's activation policy. Each panel test passes a started call and a lambda to drive(),
 * which pumps events, waits for the dialog to appear, lets the lambda play the user and gathers an
 * Outcome. FilePanelsTest prepares what these runs need: an X display, Qt's own dialogs, a
 * temporary folder and an idle application. The naming rules are plain functions and are tested
 * without any dialog.
 */
#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "Tarnwick/SharedUI/FilePanels.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>

using namespace tarnwick;
using kestrin::ActivationPolicy;
using kestrin::AppWindows;

namespace {

const FileType png = FileType::image(ImageFormat::png);
const FileType jpeg = FileType::image(ImageFormat::jpeg);

QFileDialog* openPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Runs the panel call while `answer` plays the user once the panel is up; what it gave,
// and the activation policy seen while the panel was up.
struct Outcome {
    // Empty both for a cancelled panel and for a call that never finished; ended tells the two
    // apart.
    std::optional<QString> result;
    std::optional<ActivationPolicy> policyWhileUp;
    bool ended = false;
};

// The call has already begun when it arrives here, since a QCoro task runs eagerly until its first
// suspension. The timer looks for the dialog every 20 ms while the loop below pumps events, and
// ten seconds without an end is recorded as a failure.
Outcome drive(QCoro::Task<std::optional<QString>> call, const std::function<void(QFileDialog&)>& answer)
{
    Outcome outcome;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileDialog* dialog = openPanel()) {
            // Stopped before the answer, which may run events itself; otherwise another timeout
            // could answer the same panel twice.
            poll.stop();
            outcome.policyWhileUp = AppWindows::activationPolicy();
            answer(*dialog);
        }
    });
    poll.start(20);
    call.then([&](std::optional<QString> result) {
        outcome.result = std::move(result);
        outcome.ended = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!outcome.ended && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(outcome.ended) << "the panel call did not end";
    return outcome;
}

// The panel's own accept, as its Save or Open button runs it.
void accept(QFileDialog& dialog)
{
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
    // QFileDialog's version, with its checks of the chosen name, still runs.
    static_cast<QDialog&>(dialog).accept();
}

void typeName(QFileDialog& dialog, const QString& name)
{
    // This object name belongs to the line edit inside Qt's widget dialog; a native dialog has no
    // such child, which is one reason SetUp() turns native dialogs off.
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr) << "Qt's own file dialog";
    field->setText(name);
}

class FilePanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(m_folder.isValid());
        // Puts the application back into the tray state, so that each test starts from the
        // accessory policy its checks take for granted.
        AppWindows::returnToMenuBarIfIdle();
    }

    QString folder() const { return m_folder.path(); }

    QTemporaryDir m_folder;
};

} // namespace

TEST(FilePanelsNames, ASavedNameAlwaysCarriesAnOfferedExtension)
{
    const QList<FileType> both{png, jpeg};
    struct Case {
        const char* path;
        QList<FileType> types;
        qsizetype chosen;
        const char* expected;
    };
    // An offered extension is kept whatever its case; otherwise the chosen type's extension is
    // appended, not swapped in: with index 1 "/p/shot.tiff" becomes "/p/shot.tiff.jpg". An index
    // of -1 falls back to the one offered type, and an empty list leaves the path as it is.
    const Case cases[] = {
        {"/p/shot.png", both, 0, "/p/shot.png"},
        {"/p/shot.JPG", both, 0, "/p/shot.JPG"},  // the name's own type wins over the filter
        {"/p/shot.tiff", {png}, 0, "/p/shot.tiff.png"},
        {"/p/shot.tiff", both, 1, "/p/shot.tiff.jpg"},
        {"/p/shot", both, 1, "/p/shot.jpg"},
        {"/p/shot.tiff", {}, 0, "/p/shot.tiff"},  // no types: anything goes
        {"/p/shot", {png}, -1, "/p/shot.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilePanels::agreeingPath(QString::fromLatin1(c.path), c.types, c.chosen), QString::fromLatin1(c.expected))
            << c.path;

    // Renaming replaces an extension that belongs to an offered type, so shot.png becomes
    // shot.jpg, but .v2 counts as part of the name and stays.
    EXPECT_EQ(FilePanels::renamedFor(QStringLiteral("shot.png"), both, jpeg), QStringLiteral("shot.jpg"));
    EXPECT_EQ(FilePanels::renamedFor(QStringLiteral("shot.v2"), both, jpeg), QStringLiteral("shot.v2.jpg"));
}

TEST_F(FilePanelsTest, ASavePanelOfItsOwnActivatesAndReturnsToTheTray)
{
    const Outcome outcome = drive(FilePanels::saveLocation(QStringLiteral("Screenshot.png"), folder(), nullptr, {png}),
                                  [](QFileDialog& dialog) {
                                      EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("PNG image (*.png)")});
                                      accept(dialog);
                                  });
    EXPECT_EQ(outcome.policyWhileUp, ActivationPolicy::regular) << "the application comes forward for the panel";
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::accessory) << "and goes back to the tray after it";
    EXPECT_EQ(outcome.result, QDir(folder()).filePath(QStringLiteral("Screenshot.png")));
}

TEST_F(FilePanelsTest, ANameOfAnotherTypeGetsTheChosenTypesExtension)
{
    const Outcome outcome = drive(FilePanels::saveLocation(QStringLiteral("Screenshot.png"), folder(), nullptr, {png}),
                                  [](QFileDialog& dialog) {
                                      typeName(dialog, QStringLiteral("picture.tiff"));
                                      accept(dialog);
                                  });
    EXPECT_EQ(outcome.result, QDir(folder()).filePath(QStringLiteral("picture.tiff.png")))
        << "a .tiff name never receives PNG bytes";
}

TEST_F(FilePanelsTest, ChoosingAnotherTypeRenamesTheSuggestion)
{
    const Outcome outcome =
        drive(FilePanels::saveLocation(QStringLiteral("Screenshot.png"), folder(), nullptr, {png, jpeg}),
              [](QFileDialog& dialog) {
                  EXPECT_EQ(dialog.selectedNameFilter(), png.nameFilter()) << "the suggested name's type comes first";
                  dialog.selectNameFilter(jpeg.nameFilter());
                  // Selecting a filter from code does not emit filterSelected as a user's choice
                  // would, so the signal is sent by hand to set off the renaming.
                  emit dialog.filterSelected(jpeg.nameFilter());
                  accept(dialog);
              });
    EXPECT_EQ(outcome.result, QDir(folder()).filePath(QStringLiteral("Screenshot.jpg")));
}

TEST_F(FilePanelsTest, ACancelledPanelGivesNothing)
{
    const Outcome outcome = drive(FilePanels::chooseFolder(folder()), [](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.result, std::nullopt);
    EXPECT_EQ(AppWindows::activationPolicy(), ActivationPolicy::accessory);
}

TEST_F(FilePanelsTest, ChooseFolderStartsInTheGivenFolderAndAnswersIt)
{
    const QString inside = QDir(folder()).filePath(QStringLiteral("Captures"));
    ASSERT_TRUE(QDir().mkpath(inside));
    const Outcome outcome = drive(FilePanels::chooseFolder(inside), [&](QFileDialog& dialog) {
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link. They are empty for a folder that does not exist, hence the mkpath()
        // above.
        EXPECT_EQ(dialog.directory().canonicalPath(), QDir(inside).canonicalPath());
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        accept(dialog);
    });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(QDir(*outcome.result).canonicalPath(), QDir(inside).canonicalPath());
}

TEST_F(FilePanelsTest, ChooseImageOffersPicturesAndProjectsOnlyWhenAsked)
{
    for (const bool projects : {true, false}) {
        const Outcome outcome = drive(FilePanels::chooseImage(projects), [&](QFileDialog& dialog) {
            const QString filter = dialog.nameFilters().join(QLatin1Char(';'));
            EXPECT_TRUE(filter.contains(QStringLiteral("*.png"))) << filter.toStdString();
            EXPECT_TRUE(filter.contains(QStringLiteral("*.heic"))) << filter.toStdString();
            EXPECT_EQ(filter.contains(QStringLiteral("*.shot")), projects) << filter.toStdString();
            dialog.reject();
        });
        EXPECT_EQ(outcome.result, std::nullopt);
    }
}

TEST_F(FilePanelsTest, ASheetOnAWindowLeavesTheActivationAlone)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    const Outcome outcome =
        drive(FilePanels::saveLocation(QStringLiteral("Clip.png"), folder(), &window, {png}), [&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.parentWidget(), &window);
            EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
            accept(dialog);
        });
    EXPECT_EQ(outcome.policyWhileUp, ActivationPolicy::accessory) << "a sheet does not activate the application";
    EXPECT_EQ(outcome.result, QDir(folder()).filePath(QStringLiteral("Clip.png")));
}

TEST_F(FilePanelsTest, ASheetWhoseWindowGoesCountsAsCancelled)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    // Destroying the window deletes the dialog, its child, from inside the answer. drive() has
    // already stopped its timer and noted the policy, and it does not touch the dialog afterwards;
    // the call must still end, with no result.
    const Outcome outcome = drive(FilePanels::saveLocation(QStringLiteral("Clip.png"), folder(), window.get(), {png}),
                                  [&](QFileDialog&) { window.reset(); });
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.result, std::nullopt);
}
