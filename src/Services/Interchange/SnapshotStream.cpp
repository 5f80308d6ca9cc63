#include "Services/Interchange/SnapshotStream.h"

#include <algorithm>

namespace dulvo::snapshot {

namespace {

class SkipFrame final : public Frame {
public:
    void value(json::Value) override {}
    std::unique_ptr<Frame> open(bool) override { return std::make_unique<SkipFrame>(); }
};

class TextsFrame final : public Frame {
public:
    TextsFrame(QStringList &out, const QString &path, const char *key, qsizetype limit)
        : m_out(out), m_path(path), m_key(key), m_limit(limit)
    {
    }

    void value(json::Value v) override
    {
        if (!v.isString())
            refuse();
        m_out.append(v.toQString());
        if (const QString problem = bounds::lengthProblem(m_out.back(), m_limit);
            !problem.isEmpty())
            throw BoundError(m_path, QLatin1String(m_key), problem);
    }
    std::unique_ptr<Frame> open(bool) override { refuse(); }

private:
    [[noreturn]] void refuse() const { failAt(m_path, m_key, QStringLiteral("expected an array of texts")); }

    QStringList &m_out;
    const QString &m_path;
    const char *m_key;
    qsizetype m_limit;
};

} // namespace

std::unique_ptr<Frame> skipFrame() { return std::make_unique<SkipFrame>(); }

std::unique_ptr<Frame> textsFrame(QStringList &out, const QString &path, const char *key, qsizetype limit)
{
    return std::make_unique<TextsFrame>(out, path, key, limit);
}

QString elementPath(const QString &path, const char *key, size_t index)
{
    const QString base = path.isEmpty() ? QLatin1String(key) : path + QLatin1Char('.') + QLatin1String(key);
    return base + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

void failTwice(const QString &path, std::string_view key)
{
    throw SnapshotError(QStringLiteral("%1: the key \"%2\" is given more than once.")
                            .arg(path.isEmpty() ? QStringLiteral("The document") : path,
                                 QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

void FrameReader::refuse(const BoundError &e)
{
    if (std::none_of(m_open.begin(), m_open.end(), [](const auto &f) { return f->namesWhatItHolds(); }))
        throw e;
    if (!m_refusal)
        m_refusal = e;
}

void FrameReader::value(json::Value v)
{
    if (m_open.empty())
        notAnObject(QString());
    if (m_refusal) {
        m_open.back()->valueWhileRefused(std::move(v));
        return;
    }
    try {
        m_open.back()->value(std::move(v));
    } catch (const BoundError &e) {
        refuse(e);
    }
}

void FrameReader::key(std::string_view key)
{
    if (m_refusal)
        m_open.back()->keyWhileRefused(key);
    else
        m_open.back()->key(key);
}

void FrameReader::startObject()
{
    if (m_open.empty()) {
        m_open.push_back(std::move(m_root));
        return;
    }
    m_open.push_back(m_refusal ? skipFrame() : m_open.back()->open(true));
}

void FrameReader::startArray()
{
    if (m_open.empty())
        notAnObject(QString());
    m_open.push_back(m_refusal ? skipFrame() : m_open.back()->open(false));
}

void FrameReader::end()
{
    if (m_refusal) {
        m_open.back()->closeWhileRefused(*m_refusal);
        m_open.pop_back();
        refuse(*m_refusal);
        return;
    }
    try {
        m_open.back()->close();
    } catch (const BoundError &e) {
        m_open.pop_back(); // it named the value it refused
        refuse(e);
        return;
    }
    m_open.pop_back();
}

} // namespace dulvo::snapshot
