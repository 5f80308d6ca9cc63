/*
 * Keeps a stack of frames in step with the events of a JSON parser: an opening object or array
 * pushes one, its end pops it, and keys and values go to the top one. A BoundError from a frame
 * may be held back; open frames then gather only what can name them, and new containers are
 * skipped. As frames close, innermost first, each may rewrite the error, which is thrown once no
 * open frame can name it.
 */
#include "Services/Interchange/SnapshotStream.h"

#include <algorithm>

namespace dulvo::snapshot {

namespace {

class SkipFrame final : public Frame {
public:
    void value(json::Value) override {}
    // One frame per nested level, so that each end() has its own frame to pop.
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
    [[noreturn]] void refuse() const { failAt(m_path, m_key, QStringLiteral("not a list of texts")); }

    QStringList &m_out;
    // Belongs to the frame of the enclosing object, which stays lower on the stack until this list
    // has closed.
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
    // Path "a[2]", key "b" and index 0 give "a[2].b[0]"; with an empty path, "b[0]".
    const QString base = path.isEmpty() ? QLatin1String(key) : path + QLatin1Char('.') + QLatin1String(key);
    return base + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

void FrameReader::refuse(BoundError e)
{
    if (std::none_of(m_open.begin(), m_open.end(), [](const auto &f) { return f->namesWhatItHolds(); })) {
        // The stack is empty when the root's own close() refused, as end() pops it before calling
        // here.
        if (!m_open.empty())
            m_open.front()->closeWhileRefused(e); // the document names a value of its own
        throw e;
    }
    if (!m_refusal)
        m_refusal = std::move(e);
}

// Runs one step of the current frame; a value it refuses is refused here.
template <class F> void FrameReader::guarded(F &&f)
{
    try {
        f();
    } catch (const BoundError &e) {
        refuse(e);
    }
}

void FrameReader::value(json::Value v)
{
    if (m_open.empty())
        notAnObject();
    if (m_refusal) {
        m_open.back()->valueWhileRefused(std::move(v));
        return;
    }
    guarded([&] { m_open.back()->value(std::move(v)); });
}

void FrameReader::key(std::string_view key)
{
    if (m_refusal) {
        m_open.back()->keyWhileRefused(key);
        return;
    }
    guarded([&] { m_open.back()->key(key); });
    // Only the root's keys count, and the flag stays set: brokenOff() uses it to tell a damaged
    // document from one of another kind.
    if (m_open.size() == 1)
        m_ofItsKind = m_ofItsKind || m_open.front()->metAKeyOfItsKind();
}

void FrameReader::startObject()
{
    if (m_open.empty()) {
        m_open.push_back(std::move(m_root));
        return;
    }
    std::unique_ptr<Frame> frame;
    if (!m_refusal)
        guarded([&] { frame = m_open.back()->open(true); });
    // There is no frame if a refusal was held already or open() has just refused; one is pushed
    // all the same, or the next end() would pop the parent.
    m_open.push_back(frame ? std::move(frame) : skipFrame());
}

void FrameReader::startArray()
{
    if (m_open.empty())
        notAnObject();
    std::unique_ptr<Frame> frame;
    if (!m_refusal)
        guarded([&] { frame = m_open.back()->open(false); });
    m_open.push_back(frame ? std::move(frame) : skipFrame());
}

void FrameReader::end()
{
    if (m_refusal) {
        m_open.back()->closeWhileRefused(*m_refusal);
        m_open.pop_back();
        // Taken out and cleared first, since refuse() keeps a value already in m_refusal, here a
        // moved-from one. The frames still open then decide whether it is held again or thrown.
        BoundError held = std::move(*m_refusal);
        m_refusal.reset();
        refuse(std::move(held));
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

void FrameReader::brokenOff(const json::JsonError &e)
{
    if (!m_refusal && !m_ofItsKind)
        throw e;
    if (!m_refusal) {
        // Where the innermost record open stands, so that it names the damage.
        const auto innermost = std::find_if(m_open.rbegin(), m_open.rend(),
                                            [](const auto &f) { return f->namesWhatItHolds(); });
        m_refusal = BoundError(innermost != m_open.rend() ? (*innermost)->path() : QString(), QString(),
                               brokenText(e, "file"), true);
    }
    // What would have named it is named by what has been read of it.
    BoundError named = std::move(*m_refusal);
    // Innermost first, the order in which end() would have closed them, so each gets the refusal
    // as the inner ones left it.
    for (auto frame = m_open.rbegin(); frame != m_open.rend(); ++frame)
        (*frame)->closeWhileRefused(named);
    throw named;
}

} // namespace dulvo::snapshot
