#include "Services/Common/ChunkPipe.h"

#include <QThreadPool>

#include <thread>

namespace dulvo {

namespace {

// More threads than makers ever run at once; one unused for a while ends.
constexpr int kMakerThreads = 64;

QThreadPool &makerThreads()
{
    // Never destroyed: a maker may still be ending its run as the program
    // ends, and a pool destroyed at exit would wait for it.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(kMakerThreads);
        return made;
    }();
    return *pool;
}

} // namespace

void startMaker(std::function<void()> work)
{
    if (!makerThreads().tryStart(work))
        std::thread(std::move(work)).detach();
}

} // namespace dulvo
