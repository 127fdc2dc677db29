#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// A failed property ends the run like a crash, so libFuzzer writes the input out.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace FuzzInput {

// The parsers' diagnostic lines (the per-product lines and the plain debug lines) are off before the
// first input: a run goes through millions of inputs, and every line would land in the fuzzer's
// output. Warnings still come.
inline const bool kDebugLinesOff = [] {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return true;
}();

// The input cut at zero bytes into `count` texts (UTF-8); the last takes the rest, zero bytes and
// all, and missing ones are empty. Pages fetched from the site never hold a zero byte, so the
// separator costs the page texts nothing.
inline QStringList fields(const uint8_t* data, size_t size, int count)
{
    QStringList result;
    const char* at = reinterpret_cast<const char*>(data);
    const char* const end = at + size;
    while (result.size() < count - 1) {
        const char* zero = std::find(at, end, '\0');
        result.append(QString::fromUtf8(at, zero - at));
        at = zero == end ? end : zero + 1;
    }
    result.append(QString::fromUtf8(at, end - at));
    return result;
}

} // namespace FuzzInput

// A text in a heap block of exactly its own length, without the terminating zero that a QString
// otherwise carries: reading one character past the end is then a reported overflow.
class ExactText
{
public:
    explicit ExactText(const QString& text)
        : m_size(text.size())
        , m_chars(new QChar[size_t(text.size())])
    {
        std::copy(text.cbegin(), text.cend(), m_chars.get());
    }

    // Shares the block; valid while this object lives.
    QString text() const { return QString::fromRawData(m_chars.get(), m_size); }
    qsizetype size() const { return m_size; }

private:
    qsizetype m_size;
    std::unique_ptr<QChar[]> m_chars;
};
