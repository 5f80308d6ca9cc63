#pragma once

// Work over the saved store done on a worker, through a read snapshot of its
// own (StoreReadConnection), so that the thread of the context never reads,
// sorts or converts a number of records that grows with the store: an
// editor's suggestions, the dashboard's figures. What the work makes (plain
// data, never a record of the worker's snapshot) is handed to `done` on this
// object's thread, while this object lives.
//
// The worker is Qt's global pool, not a WorkerThread: nothing waits for a
// run (one given up is dropped where it is), and the pool is waited for as
// the application object goes (docs/architecture.md names it). A run given
// up stops at once, in its reads and in the work between them
// (StoreReadConnection's flag), so that wait is short whatever the run does.
//
// A start gives up the run under way: its result is dropped. When the store
// cannot be read on the worker, `done` gets no value, and the caller does
// without or does the work the ordinary way.
//
//   read.start<QStringList>([](ModelContext &snapshot) { return suggestions(snapshot); },
//                           [this](std::optional<QStringList> s) { if (s) field->setSuggestions(*s); });

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dulvo {

class ModelContext;

class BackgroundStoreRead : public QObject {
    Q_OBJECT
public:
    explicit BackgroundStoreRead(ModelContext &ctx, QObject *parent = nullptr);
    // A run under way is given up; the worker drops what it makes.
    ~BackgroundStoreRead() override;

    template <class Result>
    void start(std::function<Result(ModelContext &snapshot)> work, std::function<void(std::optional<Result>)> done)
    {
        launch([work = std::move(work), done = std::move(done)](ModelContext *snapshot) -> std::function<void()> {
            auto result = std::make_shared<std::optional<Result>>();
            if (snapshot)
                result->emplace(work(*snapshot));
            return [result, done] { done(std::move(*result)); };
        });
    }
    bool isReading() const { return m_run != nullptr; }
    // Gives up the run under way, if any.
    void cancel();

    struct Shared; // between a run's worker and this object

private:
    // Runs on the worker with the snapshot's context (null when the store
    // could not be read); what it returns runs on this object's thread.
    using Job = std::function<std::function<void()>(ModelContext *snapshot)>;
    void launch(Job job);

    QString m_path;
    std::shared_ptr<Shared> m_run; // the run under way
};

} // namespace dulvo
