/*
 * Pins how a ScreenshotSettings record is read from JSON, written back, compared and hashed,
 * together with the stored texts of the enumerations it holds. The tests of single keys hand pairs
 * of stored object and expected record to shared helpers that compare whole records, so a bad key
 * that disturbs a neighbouring field fails too. Expected records start from the defaults and
 * change one field through withField. The writing, round-trip and hash tests share one fixture
 * that sets the fields by hand, so a new field has to be added there and to the key list of the
 * writing test.
 */
#include "Tarnwick/Core/Settings/ScreenshotSettings.h"

#include "SettingsTestSupport.h"

#include <limits>

using namespace tarnwick;
using namespace tarnwick::settingstest;

namespace {

using S = ScreenshotSettings;
constexpr qint64 maxInt = std::numeric_limits<qint64>::max();

// Both optional fields are filled here, so toJson has to emit 24 keys instead of the 22 of a
// default record. A field left out would keep its default, and the round-trip test would not
// notice if its key were lost.
ScreenshotSettings everyScreenshotFieldChanged()
{
    S s;
    s.saveFolderPath = QStringLiteral("/home/ann/Pictures/Shots");
    // The length is passed because the data starts with a zero byte: taken as a C string it would
    // end there and give an empty array.
    s.saveFolderBookmark = QByteArray("\x00\x01bookmark\xff", 11);
    s.format = ImageFormat::avif;
    // Has to lie within 0.1 to 1.0, because reading clamps to that range and the round trip would
    // otherwise return another value.
    s.quality = 0.35;
    s.scaleRetinaTo1x = false;
    s.addRetinaSuffix = true;
    s.convertToSRGB = false;
    s.fileNameTemplate = QString();
    s.fileCounter = 41;
    s.askFileName = true;
    s.showCursor = true;
    s.showCrosshair = false;
    s.showMagnifier = false;
    s.windowShadow = false;
    s.cropNotch = false;
    // Has to be one of the accepted choices 3, 5 and 10; another number would read back as the
    // default.
    s.timerSeconds = 10;
    s.copyToClipboard = false;
    s.saveToFile = false;
    s.playSound = false;
    s.shutterSound = CaptureSound::bottle;
    s.afterCapture = AfterCaptureAction::nothing;
    s.ocrKeepLineBreaks = false;
    s.escapeClosesEditor = false;
    s.drawingStyle = DrawingStyle::classic;
    return s;
}

} // namespace

TEST(ScreenshotSettings, NonObjectsFailAndTheEmptyObjectIsTheDefault)
{
    expectNonObjectsFail<S>();
    expectReads<S>({{QJsonObject{}, S::defaultValue()}});
    // The helpers build their expected records from S(), so it must agree with defaultValue().
    EXPECT_EQ(S(), S::defaultValue());
}

TEST(ScreenshotSettings, BadKeysResetOnlyTheirOwnField)
{
    // JSON text has no spelling for these values; they can be tested only because the objects are
    // built in memory.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Two policies meet here. A quality that is a number is clamped, so 7 and infinity give 1.0
    // while 0.09999 and -3 give 0.1; NaN and other types give the default. A fileCounter is never
    // clamped: -4, 12.5 and 9.3e18, which is beyond qint64, all reset it. maxInt must be read as
    // an integer, since the nearest double is 2^63 and out of range. An empty saveFolderBookmark
    // is a present, empty value, unlike the absent one that invalid Base64 leaves.
    expectReads<S>({
        {{{"saveFolderPath", QJsonValue::Null}}, S()},
        {{{"saveFolderPath", 5}}, S()},
        {{{"saveFolderPath", "/tmp/a"}}, withField(&S::saveFolderPath, QStringLiteral("/tmp/a"))},
        {{{"saveFolderBookmark", "not base64!"}}, S()},
        {{{"saveFolderBookmark", 7}}, S()},
        {{{"saveFolderBookmark", ""}}, withField(&S::saveFolderBookmark, QByteArray())},
        {{{"format", "png"}}, withField(&S::format, ImageFormat::png)},
        {{{"format", "jpg"}}, S()},
        {{{"format", "PNG"}}, S()},
        {{{"format", 1}}, S()},
        {{{"format", "png"}, {"quality", 0}},
         [] {
             // Two keys at once: the quality is clamped from 0 to 0.1 even though png is a format
             // without a quality setting.
             S s;
             s.format = ImageFormat::png;
             s.quality = 0.1;
             return s;
         }()},
        {{{"quality", 7}}, withField(&S::quality, 1.0)},
        {{{"quality", "0.5"}}, S()},
        {{{"quality", 0.1}}, withField(&S::quality, 0.1)},
        {{{"quality", 0.09999}}, withField(&S::quality, 0.1)},
        {{{"quality", 1.0000001}}, withField(&S::quality, 1.0)},
        {{{"quality", -3}}, withField(&S::quality, 0.1)},
        {{{"quality", 0.55}}, withField(&S::quality, 0.55)},
        {{{"quality", QJsonValue::Null}}, S()},
        {{{"quality", nan}}, S()},
        {{{"quality", inf}}, withField(&S::quality, 1.0)},
        {{{"quality", -inf}}, withField(&S::quality, 0.1)},
        {{{"fileNameTemplate", ""}}, withField(&S::fileNameTemplate, QString())},
        {{{"fileNameTemplate", 3}}, S()},
        {{{"fileNameTemplate", QJsonValue::Null}}, S()},
        {{{"fileCounter", -4}}, S()},
        {{{"fileCounter", 12}}, withField(&S::fileCounter, 12)},
        {{{"fileCounter", 12.5}}, S()},
        {{{"fileCounter", "12"}}, S()},
        {{{"fileCounter", 9.3e18}}, S()},
        {{{"fileCounter", maxInt}}, withField(&S::fileCounter, maxInt)},
        {{{"fileCounter", std::numeric_limits<qint64>::min()}}, S()},
        {{{"shutterSound", "click"}}, S()},
        {{{"shutterSound", "purr"}}, withField(&S::shutterSound, CaptureSound::purr)},
        {{{"shutterSound", 3}}, S()},
        {{{"drawingStyle", 0}}, S()},
        {{{"drawingStyle", "classic"}}, withField(&S::drawingStyle, DrawingStyle::classic)},
        {{{"unknownKey", "ignored"}}, S()},
    });
}

TEST(ScreenshotSettings, TimerSecondsKeepsOnlyItsChoices)
{
    // A number between the choices is not moved to the nearest one: 4 and 3.5 both read as the
    // default. The text "10" is refused although the number 10 is taken.
    expectReads<S>({
        {{{"timerSeconds", 3}}, withField(&S::timerSeconds, 3)},
        {{{"timerSeconds", 5}}, withField(&S::timerSeconds, 5)},
        {{{"timerSeconds", 10}}, withField(&S::timerSeconds, 10)},
        {{{"timerSeconds", 4}}, S()},
        {{{"timerSeconds", 0}}, S()},
        {{{"timerSeconds", -3}}, S()},
        {{{"timerSeconds", 3.5}}, S()},
        {{{"timerSeconds", "10"}}, S()},
        {{{"timerSeconds", 1e30}}, S()},
    });
}

TEST(ScreenshotSettings, BooleansAreTolerant)
{
    // Each key is paired with the member it must fill, so a key read into the wrong member fails.
    // A new Boolean setting needs its own line here.
    expectBooleansTolerant<S>({
        {"scaleRetinaTo1x", &S::scaleRetinaTo1x},
        {"addRetinaSuffix", &S::addRetinaSuffix},
        {"convertToSRGB", &S::convertToSRGB},
        {"askFileName", &S::askFileName},
        {"showCursor", &S::showCursor},
        {"showCrosshair", &S::showCrosshair},
        {"showMagnifier", &S::showMagnifier},
        {"windowShadow", &S::windowShadow},
        {"cropNotch", &S::cropNotch},
        {"copyToClipboard", &S::copyToClipboard},
        {"saveToFile", &S::saveToFile},
        {"playSound", &S::playSound},
        {"ocrKeepLineBreaks", &S::ocrKeepLineBreaks},
        {"escapeClosesEditor", &S::escapeClosesEditor},
    });
}

TEST(ScreenshotSettings, AfterCaptureFallsBackOnTheLegacyKey)
{
    using A = AfterCaptureAction;
    struct Case {
        QJsonObject stored;
        A expected;
    };
    // The legacy key counts only when afterCapture is missing or unreadable. Once consulted, it
    // gives openEditor for a true Boolean and showThumbnail for everything else it holds, even
    // null, 1 or "true". So "bogus" with a legacy false gives showThumbnail, while "bogus" alone
    // gives openEditor, the default.
    const Case cases[] = {
        {{}, A::openEditor},
        {{{"openEditorAfterCapture", true}}, A::openEditor},
        {{{"openEditorAfterCapture", false}}, A::showThumbnail},
        {{{"openEditorAfterCapture", QJsonValue::Null}}, A::showThumbnail},
        {{{"openEditorAfterCapture", "true"}}, A::showThumbnail},
        {{{"openEditorAfterCapture", 1}}, A::showThumbnail},
        {{{"afterCapture", "nothing"}, {"openEditorAfterCapture", false}}, A::nothing},
        {{{"afterCapture", "showThumbnail"}, {"openEditorAfterCapture", true}}, A::showThumbnail},
        {{{"afterCapture", "bogus"}, {"openEditorAfterCapture", false}}, A::showThumbnail},
        {{{"afterCapture", "bogus"}}, A::openEditor},
        {{{"afterCapture", QJsonValue::Null}, {"openEditorAfterCapture", false}}, A::showThumbnail},
        {{{"afterCapture", 2}, {"openEditorAfterCapture", true}}, A::openEditor},
        {{{"afterCapture", "nothing"}}, A::nothing},
    };
    for (const auto& c : cases) {
        const auto read = S::fromJson(c.stored);
        // The lines below dereference the result, so a failed read has to end the test here.
        ASSERT_TRUE(read) << jsonText(c.stored);
        EXPECT_EQ(read->afterCapture, c.expected) << jsonText(c.stored);
        // Writing uses the current key whichever key the value came from, so a record read from
        // the legacy key is converted when it is next saved.
        EXPECT_EQ(read->toJson().value(u"afterCapture").toString(), rawValue(c.expected)) << jsonText(c.stored);
    }
}

TEST(ScreenshotSettings, WritingEmitsEveryFieldButEmptyOptionalsAndNoLegacyKey)
{
    const QSet<QString> fields = keySet({"format", "quality", "scaleRetinaTo1x", "addRetinaSuffix", "convertToSRGB",
                                         "fileNameTemplate", "fileCounter", "askFileName", "showCursor",
                                         "showCrosshair", "showMagnifier", "windowShadow", "cropNotch",
                                         "timerSeconds", "copyToClipboard", "saveToFile", "playSound",
                                         "shutterSound", "afterCapture", "ocrKeepLineBreaks", "escapeClosesEditor",
                                         "drawingStyle"});
    // A set swallows duplicates, so a key typed twice in place of another one would show up here
    // as 21.
    ASSERT_EQ(fields.size(), 22);
    EXPECT_EQ(keySet(S().toJson()), fields);
    // The two optional fields add their keys only when they hold a value, which makes 24.
    EXPECT_EQ(keySet(everyScreenshotFieldChanged().toJson()), fields + keySet({"saveFolderPath", "saveFolderBookmark"}));

    const auto legacy = S::fromJson(QJsonObject{{"openEditorAfterCapture", false}});
    ASSERT_TRUE(legacy);
    EXPECT_EQ(keySet(legacy->toJson()), fields) << "the legacy key is read but never written";

    const QJsonObject written = everyScreenshotFieldChanged().toJson();
    // These texts are what stored settings contain; renaming one would make existing files fall
    // back to the default for that field.
    EXPECT_EQ(written.value(u"format"), QJsonValue("avif"));
    EXPECT_EQ(written.value(u"shutterSound"), QJsonValue("bottle"));
    EXPECT_EQ(written.value(u"afterCapture"), QJsonValue("nothing"));
    EXPECT_EQ(written.value(u"drawingStyle"), QJsonValue("classic"));
    EXPECT_EQ(written.value(u"fileCounter"), QJsonValue(41));
}

TEST(ScreenshotSettings, RoundTrips)
{
    expectRoundTrip(S());
    expectRoundTrip(everyScreenshotFieldChanged());
    // Guards the fixture: if it equalled the defaults, the round trip above would also pass for a
    // reader that ignores its input.
    EXPECT_NE(everyScreenshotFieldChanged(), S());
    S large;
    // The counter must pass through the JSON text as an integer. By way of a double,
    // 9223372036854775807 would come back as 9223372036854775808, which no longer fits qint64.
    large.fileCounter = maxInt;
    expectRoundTrip(large);
}

TEST(ScreenshotSettings, BookmarkTravelsAsBase64ByteForByte)
{
    // Holds every byte value, zero and those above 127 included, so treating the bookmark as text
    // at some step would damage it.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    bytes.append(bytes); // a length that is no multiple of three as well
    bytes.append('\0');
    const S stored = withField(&S::saveFolderBookmark, bytes);
    const QJsonObject json = stored.toJson();
    EXPECT_EQ(json.value(u"saveFolderBookmark").toString(), QString::fromLatin1(bytes.toBase64()));
    expectRoundTrip(stored);

    const auto read = S::fromJson(QJsonObject{{"saveFolderBookmark", "AAH/"}});
    // Two optionals are checked, the record and the bookmark inside it, because the next line
    // dereferences both.
    ASSERT_TRUE(read && read->saveFolderBookmark);
    // "AAH/" stands for the sextets 0, 0, 7 and 63, which join to the bytes 00 01 ff. The slash
    // belongs to the standard Base64 alphabet; the URL variant has an underscore there.
    EXPECT_EQ(*read->saveFolderBookmark, QByteArray("\x00\x01\xff", 3));
}

TEST(ScreenshotSettings, EqualRecordsHashAlike)
{
    S a = everyScreenshotFieldChanged();
    S b = everyScreenshotFieldChanged();
    EXPECT_EQ(qHash(a), qHash(b));
    // Only inequality is checked for differing records, since unequal records may still share a
    // hash.
    b.saveFolderBookmark.reset();
    EXPECT_NE(a, b);
    a.quality = 0.0;
    b = a;
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash over the raw bits would break
    // the rule that equal records hash alike.
    b.quality = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

TEST(ScreenshotSettings, NextFileCounterSaturates)
{
    struct Case {
        qint64 counter;
        qint64 next;
    };
    // The counter stays at maxInt once it gets there, because adding 1 would overflow a signed
    // integer, which is undefined behaviour.
    const Case cases[] = {{0, 1}, {12, 13}, {maxInt - 1, maxInt}, {maxInt, maxInt}};
    for (const auto& c : cases)
        EXPECT_EQ(withField(&S::fileCounter, c.counter).nextFileCounter(), c.next) << c.counter;
}

TEST(ImageFormat, CasesAndTheirFileTraits)
{
    struct Case {
        ImageFormat format;
        const char* raw;
        const char* extension;
        const char* type;
        bool quality;
    };
    const Case cases[] = {
        {ImageFormat::png, "png", "png", "public.png", false},
        {ImageFormat::jpeg, "jpeg", "jpg", "public.jpeg", true},
        {ImageFormat::heic, "heic", "heic", "public.heic", true},
        {ImageFormat::avif, "avif", "avif", "public.avif", true},
    };
    // Makes a newly added format fail until it has a row here, and keeps the index into allCases
    // below within bounds.
    ASSERT_EQ(std::size(cases), allCases<ImageFormat>().size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allCases<ImageFormat>()[i], c.format) << c.raw;
        EXPECT_EQ(rawValue(c.format), QLatin1String(c.raw));
        EXPECT_EQ(fromRawValue<ImageFormat>(QString::fromLatin1(c.raw)), c.format) << c.raw;
        // The extension is not always the raw value: jpeg is stored as "jpeg" but its files end in
        // "jpg".
        EXPECT_EQ(fileExtension(c.format), QLatin1String(c.extension)) << c.raw;
        EXPECT_EQ(typeIdentifier(c.format), QLatin1String(c.type)) << c.raw;
        EXPECT_EQ(supportsQuality(c.format), c.quality) << c.raw;
    }
    EXPECT_EQ(fromRawValue<ImageFormat>(u"jpg"), std::nullopt) << "the raw value of jpeg is \"jpeg\"";
}

TEST(ImageFormat, FromFileExtensionNeverFails)
{
    struct Case {
        const char* extension;
        ImageFormat format;
    };
    // Case is ignored, but nothing is trimmed: ".jpg" and "jpg " match no format and give png, as
    // do "tiff" and the empty text. Unlike fromRawValue, this lookup takes both "jpg" and "jpeg".
    const Case cases[] = {
        {"JPG", ImageFormat::jpeg}, {"JPEG", ImageFormat::jpeg}, {"jpg", ImageFormat::jpeg},
        {"Heic", ImageFormat::heic}, {"avif", ImageFormat::avif}, {"AVIF", ImageFormat::avif},
        {"png", ImageFormat::png},   {"tiff", ImageFormat::png},  {"", ImageFormat::png},
        {".jpg", ImageFormat::png},  {"jpg ", ImageFormat::png},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageFormatFromFileExtension(QString::fromLatin1(c.extension)), c.format)
            << '"' << c.extension << '"';
}

TEST(ScreenshotSettings, StoredTextsOfTheOtherEnumerations)
{
    // Joining the texts checks spelling, order and number of the sounds in one comparison.
    QStringList sounds;
    for (const CaptureSound sound : allCases<CaptureSound>())
        sounds.append(rawValue(sound));
    EXPECT_EQ(sounds.join(u','), u"screenCapture,shutter,grab,pop,tink,glass,bottle,purr");
    EXPECT_EQ(rawValue(DrawingStyle::classic), u"classic");
    EXPECT_EQ(rawValue(DrawingStyle::pencil), u"pencil");
    EXPECT_EQ(allCases<DrawingStyle>()[0], DrawingStyle::classic);
}
