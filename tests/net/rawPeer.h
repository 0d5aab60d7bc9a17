// A raw TCP peer on loopback for the network tests: plain POSIX sockets with
// no framing of their own, so tests control every byte on the wire and see
// every byte that comes back. Also used by the kiosk's network tests.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace rawnet {

// text + "[/TCP]" + one zero byte, as it travels on the wire.
inline std::string frame(const std::string& text) { return text + "[/TCP]" + std::string(1, '\0'); }

template <class Cond>
bool waitUntil(Cond cond, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket&& o) noexcept : fd_(o.fd_), closedSeen_(o.closedSeen_) {
        o.fd_ = -1;
        o.closedSeen_ = false;
    }
    Socket& operator=(Socket&& o) noexcept {
        if (this != &o) {
            close();
            fd_ = o.fd_;
            closedSeen_ = o.closedSeen_;
            o.fd_ = -1;
            o.closedSeen_ = false;
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Blocking connect to 127.0.0.1:port; false when refused.
    bool connect(int port) {
        close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close();
            return false;
        }
        return true;
    }
    // Listens on 127.0.0.1 on that port (0: an ephemeral one); returns the
    // port, -1 when it cannot.
    int listen(int port = 0) {
        close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(port);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0)
            return -1;
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    // Waits for one connection on a listening socket.
    Socket accept(int timeoutMs = 5000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return Socket();
        return Socket(::accept(fd_, nullptr, nullptr));
    }

    bool sendAll(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }
    // Everything that arrives until `want` bytes are in, the peer closes, or
    // nothing arrives for quietMs.
    std::string read(size_t want = SIZE_MAX, int quietMs = 200) {
        std::string got;
        char buf[65536];
        while (got.size() < want) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0) break;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closedSeen_ = true;
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    // True when the peer ends the stream (end of file or reset) within the
    // time; bytes that come first are skipped.
    bool waitClosed(int timeoutMs = 5000) {
        if (closedSeen_) return true;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return closedSeen_ = true;
        }
        return false;
    }
    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }
    // Closes with a reset instead of an orderly end.
    void reset() {
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        closedSeen_ = false;
    }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    int fd_ = -1;
    bool closedSeen_ = false;
};

// A port that drops connection attempts, as a firewall, an overloaded server
// or a switched-off machine does: a connect to it neither succeeds nor is
// refused, and a blocking one waits as long as the system retries (about two
// minutes). Made without root: a listening socket with a backlog of 0 that
// never accepts, its accept queue filled by one connection; further SYNs are
// dropped (while net.ipv4.tcp_abort_on_overflow is 0, the default). A
// second filler keeps asking, as real clients would.
class DroppingPort {
public:
    DroppingPort() {
        listener_ = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_.fd(), 0) != 0)
            return;
        socklen_t len = sizeof a;
        getsockname(listener_.fd(), reinterpret_cast<sockaddr*>(&a), &len);
        for (int i = 0; i < 2; ++i) {
            Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 &&
                errno != EINPROGRESS)
                return;
            if (i == 0) {
                // The first fills the queue; the port drops only once it is in.
                pollfd p{s.fd(), POLLOUT, 0};
                if (::poll(&p, 1, 5000) != 1) return;
            }
            fillers_.push_back(std::move(s));
        }
        port_ = ntohs(a.sin_port);
    }
    // 0 when the port could not be made.
    int port() const { return port_; }
    // The listening socket, for a test that lets the queue drain.
    Socket& listener() { return listener_; }
    // True when the accepted connection comes from one of the fillers.
    bool isFiller(const Socket& accepted) const {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (getpeername(accepted.fd(), reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
        for (const auto& f : fillers_) {
            sockaddr_in own{};
            len = sizeof own;
            if (getsockname(f.fd(), reinterpret_cast<sockaddr*>(&own), &len) == 0 &&
                own.sin_port == peer.sin_port)
                return true;
        }
        return false;
    }

private:
    Socket listener_;
    std::vector<Socket> fillers_;
    int port_ = 0;
};

// A port on which nothing listens right now (taken from the system, then
// released).
inline int freePort() {
    Socket s;
    return s.listen();
}

}  // namespace rawnet
