/*
 * Fills in the plugin table that the application gets through one C function. The readers for
 * lines and transcript, the preparation and the warm-up work on one shared TesseractReader, while
 * codes go straight to BarcodeReader.
 */
#include "Tarnwick/Platform/Text/BarcodeReader.h"
#include "Tarnwick/Platform/Text/TesseractReader.h"
#include "Tarnwick/Platform/Text/TextPlugin.h"

// The module brackwen-text's one entry.
extern "C" __attribute__((visibility("default"))) const void* brackwen_text_plugin()
{
    using namespace tarnwick;
    static const TextPlugin plugin{
        .version = TextPlugin::name.version,
        .readers = []() -> VisionTextRecognizer::Readers {
            // The lambdas that capture this pointer keep the reader alive between them, so it goes
            // with the last copy of them. A second call of readers() makes a second reader.
            const auto engines = std::make_shared<TesseractReader>();
            return {
                [engines](const QImage& image, const CancellationToken& stop) { return engines->lines(image, stop); },
                [engines](const QImage& image, const CancellationToken& stop) {
                    return engines->transcript(image, stop);
                },
                &BarcodeReader::readInBackground,
                [engines] { engines->prepare(); },
                // A sample that cannot be drawn reads as an empty image, which fails.
                [engines] { return engines->warmUp(VisionTextRecognizer::sampleImage().value_or(QImage())); },
            };
        },
    };
    return &plugin;
}
