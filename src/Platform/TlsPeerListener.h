#pragma once

// The companion link's listener (see TlsPeerTransport.h), on the link's
// worker thread.

#include <QTcpServer>

#include <functional>

class QSocketNotifier;

namespace dulvo {

// Takes every connection as the kernel hands it over and gives it to the
// transport at once: nothing waits in the kernel's queue or the server's, so
// the caps are applied to connections already taken, and a companion's
// connection is never stuck behind a flood's. QTcpServer only listens: its
// own accepting is paused, and a notifier of ours takes up to a batch each
// time the loop comes round (the notifier fires again at once while more
// wait), so a flood that reconnects as fast as it is closed never keeps the
// thread in one long run of accepts. Out of descriptors, it still takes the
// connection and closes it, through a descriptor it keeps in reserve, so
// accepting never stops.
class TlsPeerListener : public QTcpServer {
public:
    // `accepted` takes each connection's descriptor, non-blocking, as it
    // comes; `batchTaken` runs after each batch that took any.
    TlsPeerListener(QObject *parent, std::function<void(qintptr)> accepted, std::function<void()> batchTaken = {});
    ~TlsPeerListener() override;

    bool start(const QHostAddress &address, quint16 port);
    void stop();

private:
    void keepReserve();
    void releaseReserve();
    void acceptSome();
    int takeSome(); // how many it took

    std::function<void(qintptr)> m_accepted;
    std::function<void()> m_batchTaken;
    QSocketNotifier *m_notifier = nullptr;
    int m_reserve = -1;
};

} // namespace dulvo
