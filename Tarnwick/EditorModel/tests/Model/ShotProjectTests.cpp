/*
 * Checks how a project, made of a PNG picture, a scale and an annotation document, becomes JSON
 * text and is read back. Helpers build a picture that is little more than a header, a document
 * with one mark and a valid JSON object; many tests change one thing in that object and look at
 * whether it still reads. Others cover random round trips, size limits and very large pictures.
 * The last two tests exercise the string and Base64 routines directly.
 */
#include "Tarnwick/EditorModel/Model/ProjectText.h"
#include "Tarnwick/EditorModel/Model/ShotProject.h"
#include "Tarnwick/EditorModel/tests/Model/RandomDocuments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <limits>

using namespace tarnwick;

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// The start of a PNG declaring the size, followed by bytes standing in for its data.
QByteArray pngDeclaring(quint32 width, quint32 height, qsizetype payload = 64, quint32 seed = 1)
{
    QByteArray png = pngSignature;
    // PNG stores its numbers with the highest byte first, whatever the byte order of the machine.
    // A width of 640 is written as 00 00 02 80.
    const auto be = [&png](quint32 v) {
        png.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    // The length of the IHDR data: four bytes each for width and height, plus the five below.
    be(13);
    png.append("IHDR");
    be(width);
    be(height);
    // Eight bits a channel, RGBA, then default compression and filter and no interlacing. The
    // length has to be passed because the zero bytes would end a plain C string early.
    png.append("\x08\x06\x00\x00\x00", 5);
    // The payload is given in bytes but filled in 32-bit words, so pass a multiple of four. A
    // smaller remainder would be left unset, and equal seeds would no longer promise equal
    // pictures.
    const qsizetype start = png.size();
    png.resize(start + payload);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(png.data() + start), payload / 4);
    return png;
}

AnnotationDocument documentWithMark()
{
    // The id is new on each call, so two documents from this helper are not equal; a test that
    // compares must keep the one it wrote.
    Annotation mark{QUuid::createUuid(), Shape::Line{{1, 2}, {30, 40}}, rgba::green, 3};
    return AnnotationDocument(Size{640, 480}, Rect{10, 10, 100, 100}, {mark});
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject validObject()
{
    // The starting point comes from the writer itself, so tests built on it need data() to work.
    // It has a scale of 2, one mark and no pixel edits.
    return QJsonDocument::fromJson(ShotProject(pngDeclaring(640, 480), 2, documentWithMark()).data().value()).object();
}

} // namespace

TEST(ShotProject, VersionFollowsPixelEdits)
{
    // The version is set on construction from the document alone; the picture's bytes are not
    // examined, so "png" will do.
    EXPECT_EQ(ShotProject(QByteArray("png"), 2, AnnotationDocument(Size{1, 1})).version, 2);
    EXPECT_EQ(ShotProject(QByteArray("png"), 2, documentWithMark()).version, 2);
    AnnotationDocument edited = documentWithMark();
    // A single pixel edit is enough to raise the version from 2 to 4.
    edited.pixelEdits.append({QUuid::createUuid(), PixelEdit::Fill{{0, 0, 1, 1}, {}}});
    EXPECT_EQ(ShotProject(QByteArray("png"), 2, edited).version, 4);
    EXPECT_EQ(ShotProject::fileExtension, QLatin1StringView("shot"));
    EXPECT_EQ(ShotProject::typeIdentifier, QLatin1StringView("com.fenwold.quillmere.shot"));
}

TEST(ShotProject, NewerVersionsReadAndSaySo)
{
    // 4 is the newest version that doesn't count as newer; 5 is the first that does. Zero and
    // negative versions are still read.
    for (const auto& [version, newer] : {std::pair{5, true}, {4, false}, {2, false}, {0, false}, {-1, false}}) {
        QJsonObject object = validObject();
        object.insert(QStringLiteral("version"), version);
        const auto read = ShotProject::fromData(json(object));
        ASSERT_TRUE(read) << version;
        // The number is kept as found in the file, not replaced by one derived from the document.
        EXPECT_EQ(read->version, version);
        EXPECT_EQ(read->isFromNewerApp(), newer) << version;
    }
}

TEST(ShotProject, WhatAFileMustHold)
{
    struct Case {
        const char* key;
        QJsonValue value; // Undefined: the key is taken away.
        bool readable;
    };
    // Each row changes one key of a valid project. Base64 broken by a line break or a space is
    // refused, and so is a document without the rest of its keys. A version must be a whole
    // number: 4.5 fails, yet 1e3 passes because it is 1000. Unknown keys are skipped, even when
    // their strings contain brackets and quotes that could mislead a search for the end of the
    // value.
    const Case cases[] = {
        {"scale", QJsonValue::Undefined, false},
        {"image", QJsonValue::Null, false},
        {"image", QStringLiteral("iVBORw0K\nGgo="), false},
        {"image", QStringLiteral("iVBORw0K GgoA"), false},
        {"image", QStringLiteral("not*base64"), false},
        {"image", 12, false},
        {"version", 4.5, false},
        {"version", QStringLiteral("4"), false},
        {"version", QJsonValue::Undefined, false},
        {"document", QJsonValue::Null, false},
        {"document", QJsonObject{{QStringLiteral("annotations"), QJsonArray{}}}, false},
        {"scale", QStringLiteral("2"), false},
        // Bytes that are no PNG are the caller's to find out.
        {"image", QStringLiteral("aGVsbG8="), true},
        {"extra", QJsonObject{{QStringLiteral("nested"), QJsonArray{1, QStringLiteral("}]\"")}}}, true},
        {"version", 1e3, true},
    };
    for (const auto& c : cases) {
        QJsonObject object = validObject();
        if (c.value.isUndefined())
            object.remove(QLatin1StringView(c.key));
        else
            object.insert(QLatin1StringView(c.key), c.value);
        EXPECT_EQ(ShotProject::fromData(json(object)).hasValue(), c.readable) << json(object).left(200).toStdString();
    }
}

TEST(ShotProject, BrokenTextIsNoProject)
{
    const QByteArray valid = ShotProject(pngDeclaring(2, 2), 1, documentWithMark()).data().value();
    // Most of these are small cuts into text that reads well. Inserting at position 1 lands just
    // after the opening brace, and at size - 1 just before the closing one. The replacements rely
    // on the writer putting "scale":1 without a space; otherwise they would change nothing and the
    // text would stay readable. The length of 22 is passed because the inserted text contains zero
    // bytes.
    const QByteArray broken[] = {
        valid.left(valid.size() - 1),
        valid + "x",
        valid + ",{}",
        "[" + valid + "]",
        QByteArray(),
        "{",
        "{\"version\":2,}",
        "{\"version\" 2}",
        // A key that is no UTF-8.
        QByteArray(valid).insert(valid.size() - 1, ",\"\xff\":1"),
        // A sequence cut short at the end of a key that would otherwise read as "scale".
        QByteArray(valid).replace("\"scale\"", "\"scale\xef\""),
        "{\"version\":2 \"scale\":1}",
        QByteArray(valid).replace("\"scale\":1", "\"scale\":1,,"),
        // A picture or document given twice: the first, never read, held what no JSON holds.
        QByteArray(valid).insert(1, QByteArray("\"image\":\"iVBw\x9d\0\0\0oA=\",", 22)),
        QByteArray(valid).insert(1, "\"document\":{\"annotations\":[\"\x01\"]},"),
    };
    for (const QByteArray& data : broken)
        EXPECT_FALSE(ShotProject::fromData(data)) << data.left(120).toStdString();
    // White space around and between the keys is JSON all the same.
    QByteArray spaced = valid;
    // Puts white space before and after commas that precede a quote, and around the whole text,
    // using the space, tab, line feed and carriage return that JSON allows.
    spaced.replace(",\"", " ,\n\t\"").prepend(" \n").append("\r\n");
    EXPECT_TRUE(ShotProject::fromData(spaced));
}

TEST(ShotProject, UnreadableMarksAreLeftOut)
{
    QJsonObject object = validObject();
    QJsonObject document = object.value(QStringLiteral("document")).toObject();
    QJsonArray marks = document.value(QStringLiteral("annotations")).toArray();
    // A mark with an id that is no UUID and with nothing else. It is dropped by itself: the
    // project still reads, and the mark that was there before remains.
    marks.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("nope")}});
    document.insert(QStringLiteral("annotations"), marks);
    object.insert(QStringLiteral("document"), document);
    const auto read = ShotProject::fromData(json(object));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->document.annotations.size(), 1);
}

TEST(ShotProject, RandomProjectsRoundTrip)
{
    // Two generators, so that drawing picture sizes and scales doesn't shift the sequence of
    // documents. Both seeds are fixed, and a failing round can be reached again by running the
    // loop.
    RandomDocuments documents(106);
    QRandomGenerator random(106);
    for (int i = 0; i < 60; ++i) {
        const ShotProject project(pngDeclaring(1 + random.bounded(4000u), 1 + random.bounded(4000u),
                                               4 * random.bounded(3000), quint32(i)),
                                  1 + random.bounded(3u), documents.next());
        const auto data = project.data();
        // The rest of the round works on the written text, so a failure to write ends the test
        // with the writer's own message.
        ASSERT_TRUE(data) << data.error().description.toStdString();
        // Every slash of the Base64 text is escaped; any JSON reader takes it.
        const QJsonObject parsed = QJsonDocument::fromJson(data.value()).object();
        ASSERT_FALSE(parsed.isEmpty());
        EXPECT_EQ(QByteArray::fromBase64(parsed.value(QStringLiteral("image")).toString().toLatin1()), project.image);
        // The count runs over the whole text, so it also shows that the document part adds no
        // escaped slashes of its own.
        EXPECT_EQ(data->count("\\/"), project.image.toBase64().count('/'));
        const auto read = ShotProject::fromData(data.value());
        ASSERT_TRUE(read) << read.error().description.toStdString();
        EXPECT_EQ(read->version, project.version);
        EXPECT_EQ(read->image, project.image);
        EXPECT_EQ(read->scale, project.scale);
        EXPECT_EQ(read->document, project.document);
        // Qt's own text of the same project reads the same.
        EXPECT_EQ(ShotProject::fromData(QJsonDocument(parsed).toJson()).value().image, project.image);
    }
}

TEST(ShotProject, WritingFailsOnNumbersThatAreNotFinite)
{
    // The scale is a field of the project itself, while the infinite crop below sits inside the
    // document. Both must make writing fail, as JSON can't express such numbers.
    EXPECT_FALSE(ShotProject(QByteArray("png"), std::numeric_limits<double>::infinity(), documentWithMark()).data());
    EXPECT_FALSE(ShotProject(QByteArray("png"), std::numeric_limits<double>::quiet_NaN(), documentWithMark()).data());
    AnnotationDocument document = documentWithMark();
    document.crop = Rect{0, 0, std::numeric_limits<double>::infinity(), 1};
    EXPECT_FALSE(ShotProject(QByteArray("png"), 2, document).data());
}

TEST(ShotProject, ScaleMustBePositiveAndFinite)
{
    // Zero, negative and oversized scales are refused in both directions, so the writer can't
    // produce a file that the reader would turn down for its scale.
    for (const double scale : {0.0, -2.0, 1e300, 17.0}) {
        QJsonObject object = validObject();
        object.insert(QStringLiteral("scale"), scale);
        EXPECT_FALSE(ShotProject::fromData(json(object))) << scale;
        EXPECT_FALSE(ShotProject(QByteArray("png"), scale, documentWithMark()).data()) << scale;
    }
    QJsonObject object = validObject();
    object.insert(QStringLiteral("scale"), 1.5);
    EXPECT_EQ(ShotProject::fromData(json(object)).value().scale, 1.5);
    // A number too large for a double is no scale either.
    QByteArray huge = json(validObject());
    // Put into the text directly, because a QJsonValue holds a double and could not carry 1e999.
    // The search text depends on the compact form and on the valid object's scale of 2.
    huge.replace("\"scale\":2", "\"scale\":1e999");
    EXPECT_FALSE(ShotProject::fromData(huge));
}

TEST(ShotProject, APictureTheDecoderRefusesIsRefusedOnReading)
{
    struct Case {
        QByteArray image;
        bool readable;
    };
    // The limit is on the number of pixels and not on a side: 20000 × 20000 is 400,000,000 and
    // passes, one more row makes 400,020,000 and fails, while a height of 40,000 is fine at 7680
    // across. An empty side fails, and so does data that ends before the header is complete.
    const Case cases[] = {
        {pngDeclaring(65535, 65535), false},
        {pngDeclaring(0, 100), false},
        {pngDeclaring(20000, 20001), false},
        {pngSignature + QByteArray("short"), false},
        {pngDeclaring(20000, 20000), true},
        {pngDeclaring(7680, 40000), true},
    };
    for (const auto& c : cases) {
        QJsonObject object = validObject();
        object.insert(QStringLiteral("image"), QString::fromLatin1(c.image.toBase64()));
        // 48 hex digits are 24 bytes: the signature, the IHDR length and name, and the width and
        // height, which is enough to tell the cases apart.
        EXPECT_EQ(ShotProject::fromData(json(object)).hasValue(), c.readable) << c.image.toHex().left(48).toStdString();
    }
}

TEST(ShotProject, ATallScrollingCaptureRoundTrips)
{
    // A picture of 3840 × 40,000 pixels with 96 MB of PNG data: more than Qt's JSON reads as
    // one value in reasonable time (about 50 ms a megabyte of string).
    const ShotProject project(pngDeclaring(3840, 40000, 96 << 20), 2, documentWithMark());
    // The picture is a little over 100 million bytes, so its Base64 text alone runs to about 134
    // million characters.
    const auto data = project.data();
    ASSERT_TRUE(data) << data.error().description.toStdString();
    const auto read = ShotProject::fromData(data.value());
    ASSERT_TRUE(read) << read.error().description.toStdString();
    // Compared inside EXPECT_TRUE so that a failure doesn't print two pictures of this size, as
    // EXPECT_EQ would.
    EXPECT_TRUE(read->image == project.image);
    EXPECT_EQ(read->document, project.document);
}

TEST(ShotProject, APictureTooLargeIsRefusedBeforeItIsRead)
{
    // Untouched pages cost nothing: the picture's bytes are never looked at.
    QByteArray tooLarge(ShotProject::maxImageBytes + 1, Qt::Uninitialized);
    // One byte over the limit. The message is checked below, since a failure for some other reason
    // would not show that the size was the cause.
    const auto written = ShotProject(tooLarge, 2, documentWithMark()).data();
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().description.contains(QLatin1StringView("too large")));
    // Gives the memory back before the next large block is set up.
    tooLarge = QByteArray();

    // A file beyond what any picture needs is refused before its text is looked at: these
    // pages are never touched.
    const qsizetype size = ShotProject::maxDataBytes + 1;
    // An anonymous mapping without reserved swap takes up address space but hardly any memory
    // until a page is touched, so a size beyond the file limit can be tested cheaply.
    void* pages = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    // fromRawData() wraps the pages without copying them, so they must stay mapped for the whole
    // call.
    const auto read = ShotProject::fromData(QByteArray::fromRawData(static_cast<const char*>(pages), size));
    // Unmapped ahead of the checks, because a failing ASSERT returns from the test at once and
    // would leave the mapping behind.
    munmap(pages, size_t(size));
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().description.contains(QLatin1StringView("larger than can be opened")))
        << read.error().description.toStdString();
}

TEST(ProjectText, StringsWithEscapes)
{
    struct Case {
        const char* value;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {R"("a\/b")", QByteArray("a/b")},
        {R"("\"\\\b\f\n\r\t")", QByteArray("\"\\\b\f\n\r\t")},
        {R"("\u00e9\u20AC")", QByteArray("\xc3\xa9\xe2\x82\xac")},
        {R"("\ud83d\ude00")", QByteArray("\xf0\x9f\x98\x80")},
        {R"("\ud83d")", std::nullopt},
        {R"("\ude00\ud83d")", std::nullopt},
        {R"("\ud83dx")", std::nullopt},
        {R"("")", QByteArray()},
        {R"("\x")", std::nullopt},
        {R"("\u12")", std::nullopt},
        {"\"tab\there\"", std::nullopt},
        {R"("open)", std::nullopt},
        {R"(plain)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectText::string(QByteArrayView(c.value)), c.bytes) << c.value;
}

TEST(ProjectText, Base64AsTheStandardWritesIt)
{
    QRandomGenerator random(4648);
    // Lengths 0 to 69 cover the three possible remainders when dividing by 3, and so text with no,
    // one and two padding characters.
    for (int length = 0; length < 70; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        const QByteArray text = ProjectText::toBase64(bytes);
        EXPECT_EQ(text, bytes.toBase64()) << length;
        EXPECT_EQ(ProjectText::fromBase64(text), bytes) << length;
    }
    // Stricter than Qt's default decoding, which skips characters it doesn't know. Padding must be
    // present and must end the text, white space is refused, and so are the - and _ of the URL
    // alphabet.
    const char* refused[] = {"aGVsbG8", "aGVs\nbG8=", "aGVs bG8=", "a===", "=AAA", "AA=A", "aGVsbG8-", "aGVsbG8_",
                             "aGVsbG8=aGVs"};
    for (const char* text : refused)
        EXPECT_EQ(ProjectText::fromBase64(QByteArrayView(text)), std::nullopt) << text;
    EXPECT_EQ(ProjectText::fromBase64(QByteArrayView("aGVsbG8=")), QByteArray("hello"));
    // Empty text decodes to empty bytes; std::nullopt is kept for text that is refused.
    EXPECT_EQ(ProjectText::fromBase64(QByteArrayView("")), QByteArray());
}
