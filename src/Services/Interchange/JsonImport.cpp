#include "Services/Interchange/JsonImport.h"

#include <algorithm>
#include <cstring>

#include <rapidjson/error/en.h>

namespace dulvo {

JsonFileStream::JsonFileStream(QIODevice &device, JobControl *control) : m_device(device), m_control(control)
{
    refill();
}

void JsonFileStream::refill()
{
    if (!m_buffer.isEmpty())
        m_base += m_buffer.size() - 1; // every byte before the '\0' was read
    m_buffer = std::exchange(m_held, QByteArray());
    const auto stop = [this](std::optional<ImportError> error) {
        m_error = std::move(error);
        m_atEnd = true;
        m_buffer.clear();
    };
    while (!m_atEnd) {
        if (m_control && m_control->isCancelled()) {
            m_cancelled = true;
            stop(std::nullopt);
            break;
        }
        // The bytes held back were checked; the new ones follow them.
        // What is left of a file (and one byte to see its end), a block at most.
        const qint64 want =
            m_device.isSequential() ? kBlock : std::clamp<qint64>(m_device.bytesAvailable() + 1, 1, kBlock);
        qsizetype start = m_buffer.size();
        m_buffer.resize(start + want);
        const qint64 got = m_device.read(m_buffer.data() + start, want);
        if (got < 0) {
            stop(ImportError(ImportError::Kind::readFailed, m_device.errorString()));
            break;
        }
        m_buffer.truncate(start + qsizetype(got));
        m_atEnd = got == 0;
        if (m_first) {
            m_first = false;
            if (m_buffer.startsWith("\xEF\xBB\xBF"))
                m_buffer.remove(0, 3); // a byte order mark is no content
        }
        const QByteArrayView fresh = QByteArrayView(m_buffer).sliced(start);
        if (!m_utf8.feed(fresh) || (m_atEnd && !m_utf8.finish())) {
            stop(ImportError(ImportError::Kind::invalidEncoding,
                             QStringLiteral("File is not valid UTF-8 text. Save it again in the UTF-8 encoding.")));
            break;
        }
        // JSON text never holds a raw NUL; the reader would take one for the end.
        if (fresh.contains('\0')) {
            stop(JsonImport::invalid(QStringLiteral("it holds a NUL byte")));
            break;
        }
        for (char c : fresh) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                m_content = true;
                break;
            }
        }
        const qsizetype whole = markNumbers(m_atEnd);
        if (whole > 0 || m_atEnd) {
            m_held = m_buffer.sliced(whole);
            m_buffer.truncate(whole);
            break;
        }
        // A number as long as the bytes read so far: read on.
    }
    m_buffer.append('\0');
    m_cur = m_buffer.constData();
    m_end = m_cur + m_buffer.size() - 1;
}

qsizetype JsonFileStream::markNumbers(bool last)
{
    const auto isNumberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    const qsizetype n = m_buffer.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = m_buffer[i];
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            continue;
        }
        if (c == '"') {
            m_inString = true;
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9'))
            continue;
        qsizetype j = i;
        while (j < n && isNumberChar(m_buffer[j]))
            ++j;
        if (j == n && !last)
            return i; // the number may go on in the next block
        // Only an exponent or some 300 digits take a number beyond double.
        const QByteArrayView digits(m_buffer.constData() + i, j - i);
        if (digits.size() > 300 || digits.contains('e') || digits.contains('E')) {
            QByteArray token = digits.toByteArray();
            if (markHugeNumbers(token))
                std::memcpy(m_buffer.data() + i, token.constData(), std::size_t(token.size()));
        }
        i = j - 1;
    }
    return n;
}

void JsonFileStream::check() const
{
    if (m_cancelled)
        throw JobCancelled();
    if (m_error)
        throw *m_error;
    if (!m_content)
        throw ImportError(ImportError::Kind::emptyFile);
}

ImportError JsonImport::invalid(const QString &why)
{
    return ImportError(ImportError::Kind::invalidJSON, QStringLiteral("Invalid JSON file: ") + why);
}

ImportError JsonImport::invalid(const QString &problem, rapidjson::ParseErrorCode code, std::size_t offset)
{
    if (!problem.isEmpty())
        return invalid(problem);
    return invalid(QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(rapidjson::GetParseError_En(code))).arg(offset));
}

} // namespace dulvo
