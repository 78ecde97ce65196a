// "Flip Horizontally" and "Scale to 1x" of a card whose capture has marks.
#include "Tarnwick/QuickAccess/tests/QuickAccessFakes.h"
#include "Tarnwick/EditorModel/tests/Rendering/RedactedPicture.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "tests/support/RunUntil.h"

#include <QLabel>

namespace tarnwick::testing {
namespace {

using brackwen::testing::runUntil;

using redacted::hidden;
using redacted::picture;
using redacted::showsSecret;

QUuid markId(int n)
{
    return QUuid(0x3A000000u + uint(n), 0x1, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0);
}

// An arrow and a redaction in a picture 200 by 120. The tests reach them by place, the arrow at 0
// and the redaction at 1, so the order must stay.
AnnotationDocument marked()
{
    AnnotationDocument document(Size{200, 120});
    document.annotations = {
        {markId(1), Shape::Arrow{{20, 100}, {130, 30}, std::nullopt}, rgba::blue, 4},
        {markId(2), Shape::Redact{hidden, RedactMode::pixelate}, rgba::black, 4},
    };
    return document;
}

// Empty when no toast is up or it has no such label, so a comparison with an expected title fails
// instead of following a null pointer.
QString toastTitle()
{
    const auto toast = kestrin::Toast::current();
    const auto* title = toast ? toast->panel().findChild<QLabel*>(QStringLiteral("toastTitle")) : nullptr;
    return title ? title->text() : QString();
}

// Drives the controller with fake cards on a fixed area of 1000 by 800. The fake library's images
// and projects are the stored state: show() fills them, a transform changes them and the tests
// read them back.
class CardTransformTest : public ::testing::Test {
protected:
    CaptureItem show(double scale, const std::optional<AnnotationDocument>& document)
    {
        CaptureItem item;
        item.record.id = QUuid::createUuid();
        item.record.scale = scale;
        library.images.insert(item.id(), picture());
        if (document)
            library.projects.insert(item.id(), document->projectData().value());
        controller.show(item, std::nullopt);
        return item;
    }
    // Runs the transform to its end: the library stored a picture, or the card has beeped.
    bool transform(const CaptureItem& item, QuickAccessController::Transform kind)
    {
        // Counted anew on each call, since an earlier transform in the same test has left its
        // entry: the second call waits for 2, where a fixed 1 would be met at once. False means
        // nothing was stored before the limit.
        const std::size_t before = library.replacements.size();
        controller.transform(item.id(), kind);
        return runUntil([&] { return library.replacements.size() > before; }, 5000);
    }
    std::optional<AnnotationDocument> storedDocument(const CaptureItem& item) const
    {
        // No document can mean two things: nothing stored, or data that do not parse. A test that
        // must tell them apart looks into library.projects itself.
        if (!library.projects.contains(item.id()))
            return std::nullopt;
        auto read = AnnotationDocument::fromProjectData(library.projects.value(item.id()));
        return read ? std::optional(read.value()) : std::nullopt;
    }
    // The picture as a pin or the editor shows it, with its marks.
    std::optional<QImage> pinned(const CaptureItem& item, double scale) const
    {
        // A missing entry comes back as an empty array and is passed on as no edit data.
        const QByteArray data = library.projects.value(item.id());
        return AnnotationRenderer::edited(library.images.value(item.id()),
                                          data.isEmpty() ? std::nullopt : std::optional(data), scale);
    }

    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
    FakeLibrary library;
    FakeDesktop desktop;
    QuickAccessController controller{
        library, desktop, settings,
        [](const CaptureItem& item, const std::optional<QImage>& thumbnail, Size size) {
            return std::make_unique<FakeCard>(item, thumbnail, size);
        },
        [](std::optional<quint32>) { return GlobalRect{0, 0, 1000, 800}; }};
};

} // namespace

// The marks turn with the picture; what the redaction hid shows neither in the stored picture
// (which copies and the saved file are made from) nor in the picture with its marks.
TEST_F(CardTransformTest, FlipAndScaleTakeTheMarksAlong)
{
    const CaptureItem item = show(2, marked());
    ASSERT_TRUE(transform(item, QuickAccessController::Transform::flip));
    std::optional<AnnotationDocument> flipped = storedDocument(item);
    ASSERT_TRUE(flipped) << "the edit data were set aside";
    ASSERT_EQ(flipped->annotations.size(), 2);
    // Each x becomes 200 - x and y stays: 20 turns to 180 and 130 to 70, with start and end
    // keeping their roles.
    EXPECT_EQ(*flipped->annotations[0].shape.as<Shape::Arrow>(), (Shape::Arrow{{180, 100}, {70, 30}, std::nullopt}));
    // A rectangle's new left edge is its old right edge mirrored, 200 - (140 + 30) = 30; mirroring
    // the old left edge would give 60 and miss the area to hide.
    EXPECT_EQ(flipped->annotations[1].shape.as<Shape::Redact>()->rect, (Rect{30, 20, 30, 30}));
    EXPECT_FALSE(showsSecret(library.images.value(item.id())));
    ASSERT_TRUE(pinned(item, 2));
    EXPECT_FALSE(showsSecret(*pinned(item, 2)));

    ASSERT_TRUE(transform(item, QuickAccessController::Transform::scaleTo1x));
    const std::optional<AnnotationDocument> scaled = storedDocument(item);
    ASSERT_TRUE(scaled);
    // Scaling starts from the flipped document, at scale 2, so each length is halved: 200 by 120
    // to 100 by 60, the arrow's 180 to 90, its line width 4 to 2.
    EXPECT_EQ(scaled->imageSize, (Size{100, 60}));
    EXPECT_EQ(*scaled->annotations[0].shape.as<Shape::Arrow>(), (Shape::Arrow{{90, 50}, {35, 15}, std::nullopt}));
    EXPECT_EQ(scaled->annotations[0].lineWidth, 2);
    EXPECT_EQ(scaled->annotations[1].shape.as<Shape::Redact>()->rect, (Rect{15, 10, 15, 15}));
    EXPECT_EQ(library.images.value(item.id()).size(), QSize(100, 60));
    EXPECT_FALSE(showsSecret(library.images.value(item.id())));
    ASSERT_TRUE(pinned(item, 1));
    EXPECT_FALSE(showsSecret(*pinned(item, 1)));
}

// A capture whose edit data cannot be read is left as it was: a redaction in them could not follow.
TEST_F(CardTransformTest, UnreadableEditDataLeaveThePictureAlone)
{
    const CaptureItem item = show(2, marked());
    library.projectFails = true;
    // Called directly because transform() waits for a stored picture, and here none may come. The
    // toast marks the end of the attempt; before it an empty list of replacements would prove
    // nothing.
    controller.transform(item.id(), QuickAccessController::Transform::flip);
    EXPECT_TRUE(runUntil([] { return toastTitle() == QStringLiteral("Could not change the screenshot"); }));
    EXPECT_TRUE(library.replacements.empty());
}

// What does not follow as an edit of its own is said.
TEST_F(CardTransformTest, EditsThatDoNotFollowAreSaid)
{
    AnnotationDocument painted = marked();
    painted.pixelEdits.append({markId(3), PixelEdit::Fill{{0, 0, 10, 10}, rgba::white}});
    const CaptureItem withPixels = show(2, painted);
    ASSERT_TRUE(transform(withPixels, QuickAccessController::Transform::flip));
    EXPECT_EQ(toastTitle(), QStringLiteral("The pixel edits are now part of the picture"));
    // The fill covered x 0 to 9; flipped it covers 190 to 199, so (195, 5) lies inside it. White
    // there shows that the edit was drawn into the stored picture.
    EXPECT_EQ(library.images.value(withPixels.id()).pixelColor(195, 5), QColor(Qt::white));
    ASSERT_TRUE(storedDocument(withPixels));
    EXPECT_TRUE(storedDocument(withPixels)->pixelEdits.isEmpty());

    const CaptureItem unreadable = show(2, std::nullopt);
    // Here the library hands out the data but they do not parse, unlike the failed read in the
    // test above: the flip goes ahead and the data are dropped.
    library.projects.insert(unreadable.id(), "{broken");
    ASSERT_TRUE(transform(unreadable, QuickAccessController::Transform::flip));
    EXPECT_EQ(toastTitle(), QStringLiteral("Some edits could not follow the change"));
    EXPECT_FALSE(library.projects.contains(unreadable.id())) << "set aside";
}

} // namespace tarnwick::testing
