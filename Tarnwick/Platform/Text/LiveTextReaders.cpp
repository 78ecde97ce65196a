#include "Tarnwick/Platform/Text/TextPlugin.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"

#include <QCoreApplication>
#include <QFuture>
#include <QThreadPool>

#include <mutex>

namespace tarnwick {

namespace {

// The text plugin's readers, made at the first reading rather than at launch; or why there
// are none.
class PluginReaders {
public:
    const std::variant<VisionTextRecognizer::Readers, TextRecognitionError>& get()
    {
        std::call_once(m_once, [this] {
            const auto& opened = kestrin::FeaturePlugin::shared<TextPlugin>();
            if (const auto* error = std::get_if<kestrin::PluginError>(&opened))
                m_readers = TextRecognitionError{QStringLiteral("text recognition is unavailable: ") + error->description};
            else
                m_readers = std::get<const TextPlugin*>(opened)->readers();
        });
        return m_readers;
    }

    // What the reader `member` of the plugin's readers answers, or the plugin's failure.
    template <typename T, typename Member>
    QFuture<ReaderAnswer<T>> read(Member member, const QImage& image, const CancellationToken& stop)
    {
        const auto& readers = get();
        if (const auto* error = std::get_if<TextRecognitionError>(&readers))
            return QtFuture::makeReadyFuture(ReaderAnswer<T>(*error));
        return (std::get<VisionTextRecognizer::Readers>(readers).*member)(image, stop);
    }

    // The plugin's lines of the recogniser's sample.
    QFuture<ReaderAnswer<QList<RecognizedLine>>> sample()
    {
        const auto& readers = get();
        if (const auto* error = std::get_if<TextRecognitionError>(&readers))
            return QtFuture::makeReadyFuture(ReaderAnswer<QList<RecognizedLine>>(*error));
        return std::get<VisionTextRecognizer::Readers>(readers).readSampleOrFail();
    }

    // Loads the plugin's engines ahead of a reading: the text hot key was pressed.
    void prepare()
    {
        if (const auto* readers = std::get_if<VisionTextRecognizer::Readers>(&get()); readers && readers->prepare)
            readers->prepare();
    }

private:
    std::once_flag m_once;
    std::variant<VisionTextRecognizer::Readers, TextRecognitionError> m_readers{TextRecognitionError{}};
};

} // namespace

VisionTextRecognizer::Readers VisionTextRecognizer::Readers::live()
{
    const auto plugin = std::make_shared<PluginReaders>();
    return {
        [plugin](const QImage& image, const CancellationToken& stop) {
            return plugin->read<QList<RecognizedLine>>(&Readers::vision, image, stop);
        },
        [plugin](const QImage& image, const CancellationToken& stop) {
            return plugin->read<QString>(&Readers::liveText, image, stop);
        },
        [plugin](const QImage& image, const CancellationToken& stop) {
            return plugin->read<QStringList>(&Readers::codes, image, stop);
        },
        // Opening the module takes a while: it is opened on the pool, never on the thread that
        // shows the selection overlay. The readers are made back on the main thread, whose
        // event loop lets their engines go after a quiet period.
        [plugin] {
            QThreadPool::globalInstance()->start([plugin] {
                kestrin::FeaturePlugin::shared<TextPlugin>();
                QMetaObject::invokeMethod(QCoreApplication::instance(), [plugin] { plugin->prepare(); },
                                          Qt::QueuedConnection);
            });
        },
        [plugin] { return plugin->sample(); },
    };
}

} // namespace tarnwick
