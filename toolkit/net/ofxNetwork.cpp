// TCP server and client of the log-in exchange, over POSIX sockets.
//
// Every message travels as its text, "[/TCP]" and one zero byte. Sockets are
// non-blocking once connected, so receive and send never hold up a frame;
// only ofxTCPClient::setup waits, for its one connection attempt.
// ofxTCPClient::startConnect makes that attempt on a thread of its own with a
// time limit, because neither the resolver nor a connect to a host that drops
// the attempt (about two minutes of retries) can be bounded otherwise.
//
// Limits:
//  - a connection holds at most kMaxBuffered bytes that do not yet form a
//    whole message; a peer that goes beyond that (garbage, or a message far
//    larger than any log-in) is dropped, so no peer can make us grow without
//    bound. Log-in messages are a few dozen bytes.
//  - the server keeps at most MAX_CLIENTS connections open. When all are
//    taken, a new connection takes the place of the one from which nothing
//    has come for the longest time: peers that connect and then say nothing
//    (or kiosks long done with their log-in, which reconnect when they next
//    need the server) cannot lock everybody else out.
//  - a connection whose request has been taken but not yet answered can be
//    marked as owed a reply; it is never the one closed to make room, and
//    when all are so marked the newcomer is turned away instead.
//  - one thread at a time may use an object through its public operations;
//    the server's accept thread is internal and shares the client table
//    (under a mutex) and the connections, each of which has a mutex of its
//    own because the accept thread may close one to make room. A client's
//    connect thread shares only its Attempt (below) with the client, never
//    the client itself, so the client can go while the thread still waits
//    on the resolver; that thread is never joined.
#include "ofxNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "ofLog.h"

namespace {

constexpr size_t kReadChunk = 512;
constexpr size_t kMaxBuffered = 64 * 1024;
const std::string kEndMark = "[/TCP]";

std::string errorText(int err) { return std::strerror(err); }

void setNoDelay(int fd) {
    // Requests and replies are single small writes that wait for each other;
    // Nagle's algorithm would only add latency to them.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::string peerAddress(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    return text;
}

// One open TCP stream with the framing. Used by the client for its one
// connection and by the server for each client.
class Connection {
public:
    using Clock = std::chrono::steady_clock;

    Connection(int fd, std::string ip)
        : fd_(fd), ip_(std::move(ip)), open_(fd >= 0), lastReceived_(Clock::now()) {}
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return open_.load(); }
    const std::string& ip() const { return ip_; }

    // Owed a reply: the server holds a reply to this connection back, so it
    // must not be closed to make room. Starts false with every connection.
    bool awaitingReply() const { return awaitingReply_.load(); }
    void setAwaitingReply(bool awaiting) { awaitingReply_.store(awaiting); }

    // When bytes last came from the peer (the connection's start until then).
    // Bytes that have come but are not read yet, or a whole message not yet
    // taken, count as coming now: a peer whose request waits for the next
    // frame is not idle.
    Clock::time_point lastReceived() const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!isOpen()) return lastReceived_;
        if (in_.find(kEndMark) != std::string::npos) return Clock::now();
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) return Clock::now();
        return lastReceived_;
    }

    std::string receive() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string message;
        if (takeMessage(message)) return message;
        if (!isOpen()) return message;  // closed: only what was buffered counts
        char chunk[kReadChunk];
        ssize_t n;
        do {
            n = ::recv(fd_, chunk, sizeof chunk, 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            lastReceived_ = Clock::now();
            in_.append(chunk, static_cast<size_t>(n));
            if (takeMessage(message)) return message;
            if (in_.size() > kMaxBuffered) {
                ofLogWarning() << "ofxNetwork: dropping " << ip_ << ": more than " << kMaxBuffered
                               << " bytes without an end of message";
                closeLocked();
                in_.clear();
            }
            return message;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closeLocked();
        return message;
    }

    // True when this message went to the connection, at least its first byte;
    // what the connection did not take waits in front of the next message.
    bool send(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!isOpen()) return false;
        const size_t before = out_.size();
        out_ += text;
        out_ += kEndMark;
        out_ += '\0';
        size_t sent = 0;
        while (sent < out_.size()) {
            const ssize_t n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                closeLocked();
                return false;
            }
        }
        if (sent <= before) {
            // Not even the rest of the last message got through: this one is
            // not queued, the caller may try it again.
            out_.erase(0, sent);
            out_.resize(before - sent);
            return false;
        }
        out_.erase(0, sent);
        return true;
    }

    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closeLocked();
    }

private:
    void closeLocked() {
        if (!isOpen()) return;
        ::close(fd_);
        fd_ = -1;
        out_.clear();
        open_.store(false);
    }

    bool takeMessage(std::string& message) {
        if (skipZero_ && !in_.empty()) {
            if (in_[0] == '\0') in_.erase(0, 1);
            skipZero_ = false;
        }
        const size_t end = in_.find(kEndMark);
        if (end == std::string::npos) return false;
        message.assign(in_, 0, end);
        in_.erase(0, end + kEndMark.size());
        // The zero byte after the end mark may come with a later read.
        if (in_.empty())
            skipZero_ = true;
        else if (in_[0] == '\0')
            in_.erase(0, 1);
        return true;
    }

    mutable std::mutex mutex_;  // the owner's calls against an eviction by the accept thread
    int fd_;
    std::string ip_;
    std::atomic<bool> open_;
    std::atomic<bool> awaitingReply_{false};
    Clock::time_point lastReceived_;
    std::string in_;
    std::string out_;
    bool skipZero_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// client

namespace {

using Clock = std::chrono::steady_clock;

// A blocked poll or connect ends early when a byte arrives on wakeFd (an
// eventfd; -1 for none).
bool woken(int wakeFd) {
    if (wakeFd < 0) return false;
    pollfd p{wakeFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Waits until the non-blocking connect on fd has an outcome, the deadline
// passes (Clock::time_point::max() for none) or wakeFd is signalled. Returns
// 0 when connected, else an errno value (ETIMEDOUT past the deadline,
// ECANCELED when woken).
int finishConnect(int fd, Clock::time_point deadline, int wakeFd) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return ETIMEDOUT;
            timeoutMs = static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000));
        }
        pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (ready == 0) continue;  // the deadline is checked above
        if (wakeFd >= 0 && p[1].revents != 0) return ECANCELED;
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        return err;
    }
}

// Resolves ip and connects to each of its addresses in turn while time
// remains (limitMs: the time limit, for the message). Returns a non-blocking
// connected socket, or -1 with the reason in `error` (empty when woken: the
// caller no longer wants it). `resolved` is set once the resolver has
// answered.
int connectTo(const std::string& ip, int port, Clock::time_point deadline, int limitMs, int wakeFd,
              std::atomic<bool>* resolved, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int gai = getaddrinfo(ip.c_str(), service.c_str(), &hints, &found);
    if (resolved) resolved->store(true);
    if (gai != 0) {
        error = "cannot resolve " + ip + ": " + gai_strerror(gai);
        return -1;
    }
    int fd = -1;
    int lastError = ETIMEDOUT;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        if (woken(wakeFd)) {
            lastError = ECANCELED;
            break;
        }
        if (deadline != Clock::time_point::max() && Clock::now() >= deadline) {
            lastError = ETIMEDOUT;
            break;
        }
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS || err == EINTR) err = finishConnect(fd, deadline, wakeFd);
        }
        if (err != 0) {
            lastError = err;
            ::close(fd);
            fd = -1;
            if (err == ECANCELED) break;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        if (lastError == ECANCELED) {
            error.clear();
        } else if (lastError == ETIMEDOUT && deadline != Clock::time_point::max()) {
            error = "cannot connect to " + ip + ":" + service + ": no connection within " +
                    std::to_string(limitMs) + " ms";
        } else {
            error = "cannot connect to " + ip + ":" + service + ": " + errorText(lastError);
        }
        return -1;
    }
    setNoDelay(fd);
    return fd;
}

// What a client and its connect thread share. The thread hands over its
// socket under the mutex unless the client has abandoned the attempt; then
// it closes the socket itself. Whoever lets go last frees it.
struct Attempt {
    Attempt(Clock::time_point until, int ms)
        : deadline(until), timeoutMs(ms), wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Attempt() {
        if (fd >= 0) ::close(fd);
        if (wakeFd >= 0) ::close(wakeFd);
    }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    const Clock::time_point deadline;
    const int timeoutMs;
    const int wakeFd;  // cuts the thread's connect short once abandoned
    std::atomic<bool> resolved{false};

    std::mutex mutex;  // guards what follows
    bool done = false;
    bool abandoned = false;
    int fd = -1;        // the connected socket, until the client takes it
    std::string error;  // why it failed, when done without a socket
};

void runAttempt(const std::shared_ptr<Attempt>& a, const std::string& ip, int port) {
    std::string error;
    const int fd = connectTo(ip, port, a->deadline, a->timeoutMs, a->wakeFd, &a->resolved, error);
    std::lock_guard<std::mutex> lock(a->mutex);
    if (a->abandoned) {
        if (fd >= 0) ::close(fd);
        return;
    }
    a->fd = fd;
    a->error = error;
    a->done = true;
}

// The thread normally ends at the deadline by itself; past it and this much
// more (a resolver that does not answer, a thread not yet scheduled) the
// client gives the attempt up without it.
constexpr auto kGrace = std::chrono::milliseconds(200);

}  // namespace

struct ofxTCPClient::Impl {
    std::unique_ptr<Connection> conn;
    std::shared_ptr<Attempt> attempt;  // while one runs or its outcome is not taken yet
    std::string ip;
    int port = 0;

    // Takes over the attempt's outcome once it has one; true while it runs.
    bool settle() {
        if (!attempt) return false;
        int fd = -1;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(attempt->mutex);
            if (attempt->done) {
                fd = attempt->fd;
                attempt->fd = -1;
                error = attempt->error;
            } else if (Clock::now() >= attempt->deadline + kGrace) {
                giveUpLocked();
                const std::string within = "within " + std::to_string(attempt->timeoutMs) + " ms";
                error = attempt->resolved.load()
                            ? "cannot connect to " + ip + ":" + std::to_string(port) +
                                  ": no connection " + within
                            : "cannot resolve " + ip + ": no answer " + within;
            } else {
                return true;
            }
        }
        attempt.reset();
        if (fd >= 0) {
            conn.reset(new Connection(fd, ip));
        } else {
            ofLogError() << "ofxTCPClient: " << error;
        }
        return false;
    }

    // Drops the attempt without waiting for its thread. An outcome that came
    // but was not taken yet is still told (a failure) or closed (a socket).
    void abandon() {
        if (!attempt) return;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(attempt->mutex);
            if (attempt->done) {
                if (attempt->fd >= 0) ::close(attempt->fd);
                attempt->fd = -1;
                error = attempt->error;
            } else {
                giveUpLocked();
            }
        }
        attempt.reset();
        if (!error.empty()) ofLogError() << "ofxTCPClient: " << error;
    }

private:
    void giveUpLocked() {
        attempt->abandoned = true;
        const uint64_t one = 1;
        if (attempt->wakeFd >= 0 && ::write(attempt->wakeFd, &one, sizeof one) < 0) {
            // Already signalled; the thread ends at the deadline anyway.
        }
    }
};

ofxTCPClient::ofxTCPClient() : impl_(new Impl) {}
ofxTCPClient::~ofxTCPClient() { close(); }

bool ofxTCPClient::setup(const std::string& ip, int port, bool /*blocking*/) {
    close();
    impl_->ip = ip;
    impl_->port = port;
    // The resolver takes the port as text and wraps a number above 65535.
    if (port < 1 || port > 65535) {
        ofLogError() << "ofxTCPClient: " << port << " is not a TCP port";
        return false;
    }
    std::string error;
    const int fd = connectTo(ip, port, Clock::time_point::max(), 0, -1, nullptr, error);
    if (fd < 0) {
        ofLogError() << "ofxTCPClient: " << error;
        return false;
    }
    impl_->conn.reset(new Connection(fd, ip));
    return true;
}

void ofxTCPClient::startConnect(const std::string& ip, int port, int timeoutMs) {
    close();
    impl_->ip = ip;
    impl_->port = port;
    if (port < 1 || port > 65535) {
        ofLogError() << "ofxTCPClient: " << port << " is not a TCP port";
        return;
    }
    auto attempt = std::make_shared<Attempt>(
        Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs)), std::max(0, timeoutMs));
    try {
        std::thread([attempt, ip, port] { runAttempt(attempt, ip, port); }).detach();
    } catch (const std::system_error& e) {
        ofLogError() << "ofxTCPClient: cannot connect to " << ip << ":" << port
                     << ": no thread: " << e.what();
        return;
    }
    impl_->attempt = std::move(attempt);
}

bool ofxTCPClient::isConnecting() { return impl_->settle(); }

bool ofxTCPClient::send(const std::string& message) {
    impl_->settle();
    return impl_->conn && impl_->conn->send(message);
}

std::string ofxTCPClient::receive() {
    impl_->settle();
    return impl_->conn ? impl_->conn->receive() : std::string();
}

bool ofxTCPClient::isConnected() const {
    impl_->settle();
    return impl_->conn && impl_->conn->isOpen();
}

bool ofxTCPClient::close() {
    impl_->abandon();
    if (impl_->conn) impl_->conn->close();
    return true;
}

std::string ofxTCPClient::getIP() const { return impl_->ip; }
int ofxTCPClient::getPort() const { return impl_->port; }

// ---------------------------------------------------------------------------
// server

struct ofxTCPServer::Impl {
    int listenFd = -1;
    int port = 0;
    int wakeRead = -1;  // a byte on this pipe ends the accept thread
    int wakeWrite = -1;
    std::thread acceptThread;

    mutable std::mutex tableMutex;  // guards clients and lastID
    std::array<std::shared_ptr<Connection>, MAX_CLIENTS> clients;
    std::array<unsigned long long, MAX_CLIENTS> serials{};  // of the connection in each slot
    unsigned long long accepted = 0;
    int lastID = 0;

    std::shared_ptr<Connection> client(int id) const {
        if (id < 0 || id >= MAX_CLIENTS) return nullptr;
        std::lock_guard<std::mutex> lock(tableMutex);
        return clients[static_cast<size_t>(id)];
    }

    void acceptLoop();
    void adopt(int fd, const std::string& ip);
};

void ofxTCPServer::Impl::adopt(int fd, const std::string& ip) {
    std::lock_guard<std::mutex> lock(tableMutex);
    int place = -1;
    for (int i = 0; i < MAX_CLIENTS && place < 0; ++i) {
        const auto& slot = clients[static_cast<size_t>(i)];
        if (!slot || !slot->isOpen()) place = i;
    }
    if (place < 0) {
        // Full: the connection idle longest makes room. Its peer sees the end
        // of the stream; a client kiosk among them reconnects when it next
        // has a request. One owed a reply is spared: its kiosk has handed
        // over its request and would wait for the answer in vain.
        Connection::Clock::time_point oldest = Connection::Clock::time_point::max();
        for (int i = 0; i < MAX_CLIENTS; ++i) {
            const auto& c = clients[static_cast<size_t>(i)];
            if (c->awaitingReply()) continue;
            const Connection::Clock::time_point t = c->lastReceived();
            if (place < 0 || t < oldest) {
                oldest = t;
                place = i;
            }
        }
        if (place < 0) {
            ofLogWarning() << "ofxTCPServer: " << MAX_CLIENTS
                           << " clients connected, each owed a reply: turning away " << ip;
            ::close(fd);
            return;
        }
        auto& idle = clients[static_cast<size_t>(place)];
        ofLogWarning() << "ofxTCPServer: " << MAX_CLIENTS << " clients connected, closing client "
                       << place << " (" << idle->ip() << ", idle longest) for " << ip;
        idle->close();
    }
    setNoDelay(fd);
    clients[static_cast<size_t>(place)] = std::make_shared<Connection>(fd, ip);
    serials[static_cast<size_t>(place)] = ++accepted;
    if (place + 1 > lastID) lastID = place + 1;
}

void ofxTCPServer::Impl::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            ofLogError() << "ofxTCPServer: accept thread stops: " << errorText(errno);
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            adopt(fd, peerAddress(addr));
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
            continue;
        // Out of descriptors or memory: the pending connection stays in the
        // backlog, so pause instead of spinning on it. The pause ends early
        // when the server closes.
        ofLogError() << "ofxTCPServer: accept failed: " << errorText(errno);
        pollfd wake{wakeRead, POLLIN, 0};
        if (::poll(&wake, 1, 100) > 0) return;
    }
}

ofxTCPServer::ofxTCPServer() : impl_(new Impl) {}
ofxTCPServer::~ofxTCPServer() { close(); }

bool ofxTCPServer::setup(int port, bool /*blocking*/) {
    close();
    // 0 asks the system for a free port; anything above 65535 would wrap.
    if (port < 0 || port > 65535) {
        ofLogError() << "ofxTCPServer: " << port << " is not a TCP port";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ofLogError() << "ofxTCPServer: cannot create a socket: " << errorText(errno);
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ofLogError() << "ofxTCPServer: cannot listen on port " << port << ": " << errorText(errno);
        ::close(fd);
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ofLogError() << "ofxTCPServer: cannot create a pipe: " << errorText(errno);
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    impl_->listenFd = fd;
    impl_->port = ntohs(addr.sin_port);
    impl_->wakeRead = pipeFds[0];
    impl_->wakeWrite = pipeFds[1];
    {
        std::lock_guard<std::mutex> lock(impl_->tableMutex);
        for (auto& slot : impl_->clients) slot.reset();
        impl_->lastID = 0;
    }
    impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
    return true;
}

bool ofxTCPServer::close() {
    if (impl_->listenFd < 0) return true;
    // The accept thread stops first, so no connection slips in while the
    // others are being closed.
    const char wake = 1;
    ssize_t written;
    do {
        written = ::write(impl_->wakeWrite, &wake, 1);
    } while (written < 0 && errno == EINTR);
    if (impl_->acceptThread.joinable()) impl_->acceptThread.join();
    ::close(impl_->wakeRead);
    ::close(impl_->wakeWrite);
    impl_->wakeRead = impl_->wakeWrite = -1;
    {
        std::lock_guard<std::mutex> lock(impl_->tableMutex);
        for (auto& slot : impl_->clients)
            if (slot) slot->close();
    }
    const int rc = ::close(impl_->listenFd);
    impl_->listenFd = -1;
    if (rc != 0) {
        ofLogWarning() << "ofxTCPServer: unable to close connection";
        return false;
    }
    return true;
}

bool ofxTCPServer::isConnected() const { return impl_->listenFd >= 0; }
int ofxTCPServer::getPort() const { return impl_->port; }

int ofxTCPServer::getLastID() const {
    std::lock_guard<std::mutex> lock(impl_->tableMutex);
    return impl_->lastID;
}

int ofxTCPServer::getNumClients() const {
    std::lock_guard<std::mutex> lock(impl_->tableMutex);
    int n = 0;
    for (const auto& slot : impl_->clients)
        if (slot && slot->isOpen()) ++n;
    return n;
}

bool ofxTCPServer::isClientConnected(int clientID) const {
    auto c = impl_->client(clientID);
    return c && c->isOpen();
}

std::string ofxTCPServer::receive(int clientID) {
    auto c = impl_->client(clientID);
    return c ? c->receive() : std::string();
}

bool ofxTCPServer::send(int clientID, const std::string& message) {
    auto c = impl_->client(clientID);
    return c && c->send(message);
}

std::string ofxTCPServer::getClientIP(int clientID) const {
    auto c = impl_->client(clientID);
    return c ? c->ip() : std::string();
}

unsigned long long ofxTCPServer::getClientSerial(int clientID) const {
    if (clientID < 0 || clientID >= MAX_CLIENTS) return 0;
    std::lock_guard<std::mutex> lock(impl_->tableMutex);
    const auto& slot = impl_->clients[static_cast<size_t>(clientID)];
    return slot && slot->isOpen() ? impl_->serials[static_cast<size_t>(clientID)] : 0;
}

bool ofxTCPServer::disconnectClient(int clientID) {
    auto c = impl_->client(clientID);
    if (!c || !c->isOpen()) return false;
    c->close();
    return true;
}

void ofxTCPServer::setClientAwaitingReply(int clientID, bool awaiting) {
    if (clientID < 0 || clientID >= MAX_CLIENTS) return;
    // Under the table's lock, so the accept thread's choice of whom to close
    // sees the mark either wholly before or wholly after.
    std::lock_guard<std::mutex> lock(impl_->tableMutex);
    const auto& slot = impl_->clients[static_cast<size_t>(clientID)];
    if (slot) slot->setAwaitingReply(awaiting);
}
