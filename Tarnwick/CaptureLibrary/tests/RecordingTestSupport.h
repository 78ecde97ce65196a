#pragma once

#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"
#include "Tarnwick/Platform/tests/Media/FixtureMovie.h"

#include <QDir>
#include <QFileInfo>

namespace tarnwick::testing {

// The library's tests of recordings: movies made where the recorder puts them.
class RecordingLibraryTest : public LibraryTest {
protected:
    QString recordingsFolder() const { return store.recordingsFolder(); }

    // A finished movie of `seconds` in the recordings folder, as the recorder leaves it.
    QString recorded(double seconds, QSize size = QSize(320, 240), std::vector<double> tones = {0.5},
                     bool finished = true)
    {
        FixtureMovie movie;
        movie.path = library.newRecordingFile().toLocalFile();
        movie.width = size.width();
        movie.height = size.height();
        movie.seconds = seconds;
        movie.tones = std::move(tones);
        movie.finished = finished;
        EXPECT_TRUE(movie.write());
        return movie.path;
    }

    RecordedVideo video(const QString& path, double seconds, QSize size = QSize(320, 240)) const
    {
        RecordedVideo result;
        result.url = path;
        result.duration = seconds;
        result.pixelWidth = size.width();
        result.pixelHeight = size.height();
        return result;
    }

    // A recording stored in the history without copy or save.
    CaptureItem storedRecording(double seconds = 2, RecordingSettings::FileFormat format =
                                                        RecordingSettings::FileFormat::mov)
    {
        return storedRecording(recorded(seconds), seconds, format);
    }
    // That movie, written where the recorder puts it, stored in the history.
    CaptureItem storedRecording(FixtureMovie movie)
    {
        movie.path = library.newRecordingFile().toLocalFile();
        EXPECT_TRUE(movie.write());
        return storedRecording(movie.path, movie.seconds, RecordingSettings::FileFormat::mov);
    }
    CaptureItem storedRecording(const QString& path, double seconds, RecordingSettings::FileFormat format)
    {
        const auto delivered = await(library.deliverRecording(video(path, seconds), format, std::nullopt,
                                                              std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc(),
                                                              false, false));
        EXPECT_TRUE(delivered);
        return delivered ? delivered->item : CaptureItem{};
    }

    // Entries under the temporary root whose names begin with `prefix`.
    QStringList workingFolders(const QString& prefix) const
    {
        return QDir(library.temporaryRoot()).entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

} // namespace tarnwick::testing
