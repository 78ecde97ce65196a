#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// What every fuzz target shares: a check that aborts (libFuzzer and the replay both treat an
// abort as a finding), a reader that turns the input into values, and a scratch folder.
// LLVMFuzzerInitialize (FuzzSupport.cpp) points HOME and the XDG folders at a temporary tree
// and makes the application object, once per process.

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace brackwen::fuzz {

[[noreturn]] void fail(const char* condition, const char* file, int line);

// Not assert(): it must hold in release builds too.
#define FUZZ_CHECK(condition) ((condition) ? void() : ::brackwen::fuzz::fail(#condition, __FILE__, __LINE__))

// Takes values from the front of the input. Once the input runs dry every value is zero or
// empty, so that any input, however short, describes a whole case.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }

    bool atEnd() const { return m_offset >= m_size; }

    template <typename T>
        requires std::is_integral_v<T>
    T integer()
    {
        std::make_unsigned_t<T> value = 0;
        const size_t count = std::min(sizeof(T), m_size - std::min(m_offset, m_size));
        std::memcpy(&value, m_data + m_offset, count);
        m_offset += count;
        return T(value);
    }

    // A number in [low, high] with 16 bits of resolution; never NaN or infinite.
    double number(double low, double high) { return low + (high - low) * integer<uint16_t>() / 65535.0; }

    QByteArray bytes(size_t count);
    QByteArray rest() { return bytes(m_size); }

    // A 16-bit length, then the text: UTF-8 bytes when its top bit is clear, otherwise raw
    // UTF-16 code units (so that lone surrogates, as a JSON file can carry them, come through).
    QString text();

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// The scratch folder of this input: a new empty folder (what the previous input left there is gone).
QString freshScratchFolder();

// What a file holds; empty when it cannot be read.
QByteArray contentsOf(const QString& path);

// Whether the text survives a trip through UTF-8 unchanged: no lone surrogates.
bool isValidUtf16(const QString& text);

} // namespace brackwen::fuzz
