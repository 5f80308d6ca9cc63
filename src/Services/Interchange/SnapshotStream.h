#pragma once

// Snapshots decoded while the document is read, for documents too large to
// hold as a tree (backup archives).
//
// Each object is decoded by decode() as soon as it closes, from the members
// its Layout names; its tree is then let go of. A list of snapshots or of
// texts goes straight into its member, element by element, so the first
// element that cannot be read stops the reading and no element is made
// before it is read. A key the Layout does not name is passed over and
// nothing of its value is kept; a key it names given twice in one object
// refuses the document. Reading thus costs what the snapshots hold, plus the
// members of the objects open at the time.

#include "Services/Interchange/SnapshotCoding.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace dulvo::snapshot {

// The reader of one open object or array.
class Frame {
public:
    virtual ~Frame() = default;
    virtual void key(std::string_view key) { Q_UNUSED(key); }
    virtual void value(json::Value v) = 0;
    // A nested object or array opens: the frame that reads it.
    virtual std::unique_ptr<Frame> open(bool object) = 0;
    virtual void close() {}

    // Once a value inside it is refused (BoundError), an object read for a
    // snapshot (not the document itself) takes the keys and plain values of
    // the rest of its members, and nothing else, so that the refusal can
    // name it when it closes (the members that name a record may come after
    // the list that holds the refused one). The document itself names a
    // value of its own by the value's label.
    virtual bool namesWhatItHolds() const { return false; }
    // Where it stands in the document, for one that names what it holds.
    virtual QString path() const { return {}; }
    virtual void keyWhileRefused(std::string_view key) { Q_UNUSED(key); }
    virtual void valueWhileRefused(json::Value v) { Q_UNUSED(v); }
    virtual void closeWhileRefused(BoundError &refusal) { Q_UNUSED(refusal); }
    // Whether a key it reads has been met: the document is of its kind.
    virtual bool metAKeyOfItsKind() const { return false; }
};

// Passes over a value and everything in it, keeping nothing.
std::unique_ptr<Frame> skipFrame();
// The elements of the list of texts under `key` of the object at `path`,
// appended to `out`; anything but a text, or a text longer than `limit`,
// refuses the document.
std::unique_ptr<Frame> textsFrame(QStringList &out, const QString &path, const char *key, qsizetype limit);
// "path.key[index]", as ObjectReader::childPath names it.
QString elementPath(const QString &path, const char *key, size_t index);

// Hands the events of a document to the frames, the root object's first.
// A value refused inside an object that names what it holds is held back
// until the outermost such object has closed and named it (the rest of the
// document is not read); then it is thrown.
class FrameReader final : public json::EventHandler {
public:
    explicit FrameReader(std::unique_ptr<Frame> root) : m_root(std::move(root)) {}

    void value(json::Value v) override;
    void key(std::string_view key) override;
    void startObject() override;
    void startArray() override;
    void end() override;

    // The text stopped being JSON (`e`): the refusal held back, named by
    // what is open; else, in a document that met a key of its kind, the
    // damage (brokenText()), named by the records open; else `e` itself.
    [[noreturn]] void brokenOff(const json::JsonError &e);

private:
    // Holds `e` back while an open frame may name it, else throws it.
    void refuse(BoundError e);
    template <class F> void guarded(F &&f);

    std::unique_ptr<Frame> m_root; // until the document opens
    std::vector<std::unique_ptr<Frame>> m_open;
    std::optional<BoundError> m_refusal;
    bool m_ofItsKind = false; // the document met a key its root reads
};

template <class F> struct FieldMember;
template <class S, class T> struct FieldMember<Field<S, T>> {
    using type = T;
};

template <class T> struct IsSnapshotList : std::false_type {};
template <class C> struct IsSnapshotList<std::vector<C>> : std::true_type {};
template <class T> struct IsOptionalList : std::false_type {};
template <class C> struct IsOptionalList<std::optional<std::vector<C>>> : std::true_type {};
template <> struct IsOptionalList<std::optional<QStringList>> : std::true_type {};

// The elements of a list of snapshots, each read by C::frame() and decoded
// as it closes.
template <class C> class ListFrame final : public Frame {
public:
    ListFrame(std::vector<C> &out, const QString &path, const char *key) : m_out(out), m_path(path), m_key(key) {}

    void value(json::Value) override { notRecords(m_path, m_key); }
    std::unique_ptr<Frame> open(bool object) override
    {
        if (!object)
            notRecords(m_path, m_key);
        return C::frame(elementPath(m_path, m_key, m_out.size()), [this](C &&c) { m_out.push_back(std::move(c)); });
    }

private:
    std::vector<C> &m_out;
    const QString &m_path;
    const char *m_key;
};

// One object of snapshot type S, handed to `done` once decoded; what a
// snapshot type's frame() makes, where its Layout is known.
template <class S> class ObjectFrame final : public Frame {
    static constexpr auto &kFields = Layout<S>::fields;
    static constexpr size_t kCount = std::tuple_size_v<std::decay_t<decltype(Layout<S>::fields)>>;
    static_assert(kCount <= 64, "the keys seen are kept in 64 bits");

public:
    ObjectFrame(QString path, Done<S> done)
        : m_path(std::move(path)), m_done(std::move(done)), m_members(json::Value::object())
    {
        m_members.members().reserve(kCount);
    }

    void key(std::string_view key) override
    {
        if (!lookUp(key))
            return;
        if (m_seen.test(size_t(m_field)))
            failTwice(m_path, key);
        m_seen.set(size_t(m_field));
    }
    void value(json::Value v) override
    {
        if (m_field >= 0)
            m_members.insert(m_key, std::move(v));
    }
    std::unique_ptr<Frame> open(bool object) override
    {
        if (m_field < 0)
            return skipFrame();
        return openers(std::make_index_sequence<kCount>())[size_t(m_field)](*this, object);
    }
    void close() override
    {
        if (m_path.isEmpty() && m_seen.none())
            throw SnapshotError(QStringLiteral("The document holds none of the members of a %1.")
                                    .arg(QLatin1String(Layout<S>::kind)));
        S s = decode<S>(m_members, m_path);
        takeLists(s, std::make_index_sequence<kCount>());
        m_done(std::move(s));
    }

    bool namesWhatItHolds() const override { return !m_path.isEmpty(); }
    QString path() const override { return m_path; }
    void keyWhileRefused(std::string_view key) override { lookUp(key); }
    void valueWhileRefused(json::Value v) override { value(std::move(v)); }
    void closeWhileRefused(BoundError &refusal) override { refusal = passing<S>(refusal, m_members, m_path); }
    bool metAKeyOfItsKind() const override { return m_seen.any(); }

private:
    using Opener = std::unique_ptr<Frame> (*)(ObjectFrame &, bool);

    // Makes `key` the current key: its field, or -1 for a key the Layout
    // does not name. Whether it names one.
    bool lookUp(std::string_view key)
    {
        const auto *entry = layoutKey<S>(key);
        m_field = entry ? entry->second : -1;
        if (entry)
            m_key = entry->first.data();
        return entry != nullptr;
    }
    template <size_t I> static std::unique_ptr<Frame> openField(ObjectFrame &self, bool object)
    {
        constexpr auto f = std::get<I>(kFields);
        using T = typename FieldMember<std::decay_t<decltype(f)>>::type;
        static_assert(!IsOptionalList<T>::value, "an optional list is not read as a stream");
        if (!object) {
            if constexpr (IsSnapshotList<T>::value) {
                self.m_members.insert(f.key, json::Value::array());
                return std::make_unique<ListFrame<typename T::value_type>>(self.m_lists.*f.member, self.m_path,
                                                                           f.key);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                self.m_members.insert(f.key, json::Value::array());
                const bounds::FieldBound *bound = layoutBounds<S>()[I];
                return textsFrame(self.m_lists.*f.member, self.m_path, f.key,
                                  bound ? bound->textLimit : bounds::kShortText);
            }
        }
        // A container where none belongs: an empty one stands in its place,
        // so decode() names the key as for any value of the wrong type.
        self.m_members.insert(f.key, object ? json::Value::object() : json::Value::array());
        return skipFrame();
    }
    template <size_t... I> static const std::array<Opener, kCount> &openers(std::index_sequence<I...>)
    {
        static constexpr std::array<Opener, kCount> table{&ObjectFrame::openField<I>...};
        return table;
    }

    // The lists read element by element join the decoded snapshot, which
    // holds empty ones in their place.
    template <size_t... I> void takeLists(S &s, std::index_sequence<I...>)
    {
        (takeList<I>(s), ...);
    }
    template <size_t I> void takeList(S &s)
    {
        constexpr auto f = std::get<I>(kFields);
        using T = typename FieldMember<std::decay_t<decltype(f)>>::type;
        if constexpr (IsSnapshotList<T>::value || std::is_same_v<T, QStringList>) {
            if (!(m_lists.*f.member).empty())
                s.*f.member = std::move(m_lists.*f.member);
        }
    }

    QString m_path;
    Done<S> m_done;
    json::Value m_members; // the members read so far, lists standing empty
    S m_lists;             // the lists read element by element
    std::bitset<64> m_seen;
    int m_field = -1;             // of the current key; -1 for a key the Layout does not name
    const char *m_key = nullptr; // the Layout's text of the current key
};

// Reads the whole document as a snapshot of type S. Throws json::JsonError or
// SnapshotError, at the first element that cannot be read: a text that is
// no JSON object, or an object none of whose keys S reads, is no document of
// its kind (SnapshotError, or json::JsonError); anything else refuses one
// (BoundError).
template <class S> S readStream(QByteArray bytes, int maxDepth = json::kDefaultMaxDepth)
{
    std::optional<S> out;
    FrameReader reader(std::make_unique<ObjectFrame<S>>(QString(), [&out](S &&s) { out = std::move(s); }));
    try {
        json::parseEvents(bytes, reader, maxDepth);
    } catch (const json::JsonError &e) {
        reader.brokenOff(e);
    }
    return std::move(*out);
}

} // namespace dulvo::snapshot
