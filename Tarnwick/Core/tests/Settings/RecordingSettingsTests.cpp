/*
 * Pins the JSON form of RecordingSettings and of the VideoSaveSettings record nested in it as
 * editorSave. Both are read field by field, with a bad value giving way to that field's default,
 * and the nested record never borrows from outer keys of the same name. Most tests build a table
 * of stored JSON and expected records for the shared helpers; the rest check the written keys,
 * equality, and the fixed values attached to the enumerations.
 */
#include "Tarnwick/Core/Settings/RecordingSettings.h"

#include "SettingsTestSupport.h"

#include <limits>

using namespace tarnwick;
using namespace tarnwick::settingstest;

namespace {

using R = RecordingSettings;
using V = VideoSaveSettings;

// A default recording whose nested save settings alone are replaced, so a comparison also shows
// that no outer field moved.
R recordingWithSave(const V& save)
{
    return withField(&R::editorSave, save);
}

// Sets each of the seventeen fields that toJson can write, and all six of the nested record. The
// key-set and round-trip tests rely on this, so a new field has to be set here as well or they
// will not exercise it.
R everyFieldChanged()
{
    R r;
    r.afterRecording = R::AfterRecording::nothing;
    r.format = R::FileFormat::mov;
    r.codec = R::Codec::hevc;
    r.framesPerSecond = 60;
    r.quality = R::Quality::maximum;
    r.maxHeight = 1440;
    r.recordsSystemAudio = false;
    r.recordsMicrophone = false;
    // Optional: its key is written only when a value is present, so it has to be set here for the
    // full key set to appear.
    r.microphoneID = QStringLiteral("alsa_input.usb-Mic-00.mono-fallback");
    r.mono = true;
    r.showsCursor = false;
    r.showsClicks = false;
    r.countdownSeconds = 0;
    r.hideDesktopIcons = true;
    r.gifQuality = R::GIFQuality::high;
    r.recordsGIF = true;
    r.editorSave.replaces = false;
    r.editorSave.compresses = true;
    r.editorSave.codec = R::Codec::hevc;
    r.editorSave.maxHeight = 0;
    r.editorSave.quality = R::Quality::high;
    r.editorSave.format = R::FileFormat::mov;
    return r;
}

} // namespace

TEST(RecordingSettings, NonObjectsFailAndTheEmptyObjectIsTheDefault)
{
    expectNonObjectsFail<R>();
    expectNonObjectsFail<V>();
    expectReads<R>({{QJsonObject{}, R::defaultValue()}});
    EXPECT_EQ(R(), R::defaultValue());

    // Spelled out as literals, because comparing R() with defaultValue() would still pass if a
    // default changed in both.
    const V save = R().editorSave;
    EXPECT_TRUE(save.replaces);
    EXPECT_FALSE(save.compresses);
    EXPECT_EQ(save.codec, R::Codec::h264);
    EXPECT_EQ(save.maxHeight, 1080);
    EXPECT_EQ(save.quality, R::Quality::standard);
    // Empty means that no format was chosen, which differs from an explicit mp4.
    EXPECT_EQ(save.format, std::nullopt);
}

TEST(RecordingSettings, NumbersKeepOnlyTheirChoices)
{
    // One table gathers the accepted choices first, then the refused values, and is read in a
    // single call at the end.
    std::vector<ReadCase<R>> cases;
    for (const qint64 fps : {24, 30, 60})
        cases.push_back({{{"framesPerSecond", fps}}, withField(&R::framesPerSecond, fps)});
    for (const qint64 height : {0, 720, 1080, 1440, 2160})
        cases.push_back({{{"maxHeight", height}}, withField(&R::maxHeight, height)});
    for (const qint64 seconds : {0, 3, 5, 10})
        cases.push_back({{{"countdownSeconds", seconds}}, withField(&R::countdownSeconds, seconds)});
    // These fail for each of the three keys whatever its choices are: null, a number in a string,
    // a fraction, and a value beyond the qint64 range.
    const QJsonValue bad[] = {QJsonValue(QJsonValue::Null), QJsonValue("60"), QJsonValue(29.5), QJsonValue(1e19)};
    for (const char* key : {"framesPerSecond", "maxHeight", "countdownSeconds"}) {
        for (const auto& value : bad)
            cases.push_back({{{key, value}}, R()});
    }
    // Whole numbers, yet not in the list. The negatives mirror valid choices (-30, -720, -3), so a
    // reader that dropped the sign would be caught.
    for (const int fps : {25, 120, -30})
        cases.push_back({{{"framesPerSecond", fps}}, R()});
    for (const int height : {900, -720, 4320})
        cases.push_back({{{"maxHeight", height}}, R()});
    for (const int seconds : {4, -3, 30})
        cases.push_back({{{"countdownSeconds", seconds}}, R()});
    expectReads(cases);
}

TEST(RecordingSettings, BadKeysResetOnlyTheirOwnField)
{
    // Names are matched exactly, so "H264" does not count as h264. A quality of 0.3 is refused
    // although it equals the bits per pixel of maximum, because the name is what is stored.
    // microphoneID takes any string, since device names are not a fixed list.
    expectReads<R>({
        {{{"afterRecording", "showThumbnail"}}, withField(&R::afterRecording, R::AfterRecording::showThumbnail)},
        {{{"afterRecording", "openEditorAfterCapture"}}, R()},
        {{{"format", "mov"}}, withField(&R::format, R::FileFormat::mov)},
        {{{"format", "avi"}}, R()},
        {{{"codec", "hevc"}}, withField(&R::codec, R::Codec::hevc)},
        {{{"codec", "H264"}}, R()},
        {{{"quality", "maximum"}}, withField(&R::quality, R::Quality::maximum)},
        {{{"quality", "ultra"}}, R()},
        {{{"quality", 0.3}}, R()},
        {{{"gifQuality", "low"}}, withField(&R::gifQuality, R::GIFQuality::low)},
        {{{"gifQuality", QJsonValue::Null}}, R()},
        {{{"microphoneID", "mic-1"}}, withField(&R::microphoneID, QStringLiteral("mic-1"))},
        {{{"microphoneID", QJsonValue::Null}}, R()},
        {{{"microphoneID", 5}}, R()},
    });
    expectBooleansTolerant<R>({
        {"recordsSystemAudio", &R::recordsSystemAudio},
        {"recordsMicrophone", &R::recordsMicrophone},
        {"mono", &R::mono},
        {"showsCursor", &R::showsCursor},
        {"showsClicks", &R::showsClicks},
        {"hideDesktopIcons", &R::hideDesktopIcons},
        {"recordsGIF", &R::recordsGIF},
    });
}

TEST(RecordingSettings, EditorSaveIsReadByItsOwnRules)
{
    // Applies the change to a default V and wraps it in a default recording, so each row states
    // only what differs.
    const auto save = [](auto&& change) {
        V v;
        change(v);
        return recordingWithSave(v);
    };
    // Rows that repeat a key outside editorSave show that the two levels are read apart. With
    // maxHeight 0 in both, only the nested field is expected to change, from 1080 to 0: the outer
    // default is already 0. A value of editorSave that is not an object leaves the whole nested
    // record at its defaults.
    expectReads<R>({
        {{{"editorSave", true}}, R()},
        {{{"editorSave", QJsonArray{}}}, R()},
        {{{"editorSave", "{}"}}, R()},
        {{{"editorSave", QJsonValue::Null}}, R()},
        {{{"editorSave", QJsonObject{}}}, R()},
        {{{"editorSave", QJsonObject{{"replaces", false}}}}, save([](V& v) { v.replaces = false; })},
        {{{"editorSave", QJsonObject{{"compresses", "yes"}}}}, R()},
        {{{"editorSave", QJsonObject{{"maxHeight", 900}}}, {"maxHeight", 900}}, R()},
        {{{"editorSave", QJsonObject{{"maxHeight", 0}}}, {"maxHeight", 0}}, save([](V& v) { v.maxHeight = 0; })},
        {{{"editorSave", QJsonObject{{"maxHeight", 720}}}}, save([](V& v) { v.maxHeight = 720; })},
        {{{"editorSave", QJsonObject{{"maxHeight", 2.5}}}}, R()},
        {{{"editorSave", QJsonObject{{"quality", "ultra"}}}, {"quality", "ultra"}}, R()},
        {{{"editorSave", QJsonObject{{"quality", "high"}}}}, save([](V& v) { v.quality = R::Quality::high; })},
        {{{"editorSave", QJsonObject{{"codec", "hevc"}}}}, save([](V& v) { v.codec = R::Codec::hevc; })},
        {{{"editorSave", QJsonObject{{"format", "mov"}}}}, save([](V& v) { v.format = R::FileFormat::mov; })},
        {{{"editorSave", QJsonObject{{"format", "mp4"}}}}, save([](V& v) { v.format = R::FileFormat::mp4; })},
        {{{"editorSave", QJsonObject{{"format", "avi"}}}}, R()},
        {{{"editorSave", QJsonObject{{"format", "MOV"}}}}, R()},
        {{{"editorSave", QJsonObject{{"format", QJsonValue::Null}}}}, R()},
        {{{"editorSave", QJsonObject{{"replaces", false}, {"codec", 1}}}, {"codec", "hevc"}},
         [] {
             // The nested codec of 1 is invalid and falls back to the nested default, h264, not to
             // the outer hevc. The valid replaces beside it is still taken.
             R r = withField(&R::codec, R::Codec::hevc);
             r.editorSave.replaces = false;
             return r;
         }()},
    });
}

TEST(RecordingSettings, WritingOmitsEmptyOptionals)
{
    // microphoneID is left out on purpose, as a default recording has none; the nested format is
    // left out of saveKeys for the same reason.
    const QSet<QString> keys = keySet({"afterRecording", "format", "codec", "framesPerSecond", "quality", "maxHeight",
                                       "recordsSystemAudio", "recordsMicrophone", "mono", "showsCursor",
                                       "showsClicks", "countdownSeconds", "hideDesktopIcons", "gifQuality",
                                       "recordsGIF", "editorSave"});
    const QSet<QString> saveKeys = keySet({"replaces", "compresses", "codec", "maxHeight", "quality"});
    // keySet gives a set, so a name listed twice would vanish silently; the sizes guard against
    // that.
    ASSERT_EQ(keys.size(), 16);
    ASSERT_EQ(saveKeys.size(), 5);

    const QJsonObject plain = R().toJson();
    EXPECT_EQ(keySet(plain), keys);
    EXPECT_EQ(keySet(plain.value(u"editorSave").toObject()), saveKeys);

    const QJsonObject full = everyFieldChanged().toJson();
    // Adding two sets forms their union, so the full recording must have exactly seventeen keys,
    // and its nested record six.
    EXPECT_EQ(keySet(full), keys + keySet({"microphoneID"}));
    EXPECT_EQ(keySet(full.value(u"editorSave").toObject()), saveKeys + keySet({"format"}));
    EXPECT_EQ(full.value(u"format"), QJsonValue("mov"));
    EXPECT_EQ(full.value(u"gifQuality"), QJsonValue("high"));
    EXPECT_EQ(full.value(u"editorSave").toObject().value(u"format"), QJsonValue("mov"));
}

TEST(RecordingSettings, RoundTrips)
{
    expectRoundTrip(R());
    expectRoundTrip(everyFieldChanged());
    EXPECT_NE(everyFieldChanged(), R());
    // Differs from the default only in the nested optional: an explicit mp4 against no format.
    // Both equality and the JSON have to keep that distinction.
    R onlySaveDiffers;
    onlySaveDiffers.editorSave.format = R::FileFormat::mp4;
    EXPECT_NE(onlySaveDiffers, R()) << "equality covers the embedded record";
    expectRoundTrip(onlySaveDiffers);
}

TEST(RecordingSettings, EnumerationPayloads)
{
    // Each GIF quality stands for a stored name, a greatest width and a frame rate; low, for
    // example, is 480 wide at 10 frames a second.
    struct GifCase {
        R::GIFQuality quality;
        const char* raw;
        qint64 width;
        qint64 fps;
    };
    const GifCase gifs[] = {
        {R::GIFQuality::low, "low", 480, 10},
        {R::GIFQuality::medium, "medium", 720, 15},
        {R::GIFQuality::high, "high", 1080, 20},
    };
    for (const auto& c : gifs) {
        // The raw name is what the JSON holds, so renaming one would make settings already stored
        // fall back to the default.
        EXPECT_EQ(rawValue(c.quality), QLatin1String(c.raw));
        EXPECT_EQ(maxWidth(c.quality), c.width) << c.raw;
        // This framesPerSecond is a free function on the GIF quality, separate from the
        // recording's field of that name.
        EXPECT_EQ(framesPerSecond(c.quality), c.fps) << c.raw;
    }

    struct QualityCase {
        R::Quality quality;
        const char* raw;
        double bits;
    };
    const QualityCase qualities[] = {
        {R::Quality::standard, "standard", 0.08},
        {R::Quality::high, "high", 0.15},
        {R::Quality::maximum, "maximum", 0.3},
    };
    for (const auto& c : qualities) {
        EXPECT_EQ(rawValue(c.quality), QLatin1String(c.raw));
        EXPECT_DOUBLE_EQ(bitsPerPixel(c.quality), c.bits) << c.raw;
    }

    EXPECT_EQ(fileExtension(R::FileFormat::mp4), u"mp4");
    EXPECT_EQ(fileExtension(R::FileFormat::mov), u"mov");
    EXPECT_EQ(allCases<R::AfterRecording>()[0], R::AfterRecording::openEditor) << "its own order";
}
