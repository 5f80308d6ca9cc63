// Plain TCP connections that hold a listener's places, each opened again as
// soon as the listener drops it, from its own source address or a new one.
// The sync benchmark floods the desktop's listener with them in a process of
// its own, and the transport tests on a thread of their own.
#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

namespace dulvo::bench {

// `address` and `port` as the socket calls take them; `length` is set to
// the part of the result they read.
inline sockaddr_storage socketAddress(const QHostAddress &address, quint16 port, socklen_t &length)
{
    sockaddr_storage out{};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&out);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    return out;
}

// Keeps `count` plain connections to `to`:`port` open, each opened from
// `source(slot)` (a null address: the system's choice), opening a new one
// for each the listener drops, until `stop` returns true; it is asked at
// least every 20 ms. Each sends `greeting` (when given) as soon as it is
// connected, and nothing more: half a TLS ClientHello, say. `dropped`, when
// given, is called for each connection dropped. What is open when it stops
// is closed.
inline void keepPlainConnections(const QHostAddress &to, quint16 port, std::size_t count,
                                 const std::function<QHostAddress(std::size_t)> &source,
                                 const std::function<bool()> &stop, const std::function<void()> &dropped = {},
                                 const QByteArray &greeting = {})
{
    socklen_t toLength = 0;
    const sockaddr_storage toAddress = socketAddress(to, port, toLength);
    const short waitFor = short(POLLIN | POLLRDHUP | (greeting.isEmpty() ? 0 : POLLOUT));
    std::vector<pollfd> fds(count, pollfd{-1, waitFor, 0});
    while (!stop()) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            pollfd &p = fds[i];
            if (p.fd >= 0)
                continue;
            p.fd = ::socket(toAddress.ss_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (const QHostAddress from = source(i); !from.isNull()) {
                socklen_t length = 0;
                const sockaddr_storage bound = socketAddress(from, 0, length);
                ::bind(p.fd, reinterpret_cast<const sockaddr *>(&bound), length);
            }
            ::connect(p.fd, reinterpret_cast<const sockaddr *>(&toAddress), toLength);
            p.events = waitFor;
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        for (pollfd &p : fds) {
            if ((p.revents & POLLOUT) && !(p.revents & (POLLHUP | POLLERR))) {
                ::send(p.fd, greeting.constData(), std::size_t(greeting.size()), MSG_NOSIGNAL);
                p.events = short(POLLIN | POLLRDHUP); // once
            }
            if (!(p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)))
                continue;
            char scrap[256];
            if (::recv(p.fd, scrap, sizeof scrap, 0) > 0)
                continue;
            ::close(p.fd);
            p.fd = -1;
            if (dropped)
                dropped();
        }
    }
    for (const pollfd &p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
}

// One connection from each of `sources`, each opened again from its source.
inline void keepPlainConnections(const QHostAddress &to, quint16 port, const std::vector<QHostAddress> &sources,
                                 const std::function<bool()> &stop, const std::function<void()> &dropped = {},
                                 const QByteArray &greeting = {})
{
    keepPlainConnections(to, port, sources.size(), [&](std::size_t slot) { return sources[slot]; }, stop, dropped,
                         greeting);
}

} // namespace dulvo::bench
