// Bytes from a peer kiosk as the log-in server takes them in: a real TCP
// connection on loopback into the server's receive path (the framing: text,
// "[/TCP]", one zero byte), then each message split into its fields and
// answered from the user table as the server's pass does (a registration or
// a lookup). Checked: the server hands on exactly the messages a reference
// reading of the same bytes finds, and a registration can be looked up.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "fuzzSupport.h"
#include "ofUtils.h"
#include "ofxNetwork.h"
#include "testApp.h"
#include "xmlText.h"

namespace {

const std::string kEndMark = "[/TCP]";
const std::string kFieldEnd = "<&>";

// The messages in the bytes, by the rule on the wire: each ends at "[/TCP]",
// and one zero byte after the mark belongs to it. Bytes after the last mark
// are no message. Empty messages are left out: the server's receive cannot
// tell them from "nothing yet".
std::vector<std::string> referenceMessages(const std::string& bytes) {
    std::vector<std::string> messages;
    size_t pos = 0;
    for (;;) {
        const size_t end = bytes.find(kEndMark, pos);
        if (end == std::string::npos) break;
        if (end > pos) messages.push_back(bytes.substr(pos, end - pos));
        pos = end + kEndMark.size();
        if (pos < bytes.size() && bytes[pos] == '\0') ++pos;
    }
    return messages;
}

// Connects to the server; a connection refused for want of a local port
// (a long run opens millions) is tried again. A connect interrupted by a
// signal (libFuzzer's timer) goes on in the background and is waited for,
// not dropped: dropped, the server would still accept it, and take the dead
// connection for this input's.
int connectTo(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        FUZZ_CHECK(fd >= 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (errno == EINTR || errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            while (::poll(&p, 1, 20000) < 0 && errno == EINTR) {
            }
            int error = -1;
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0) return fd;
        }
        ::close(fd);
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Closes with a reset instead of the usual end, so the closed connection
// leaves no TIME_WAIT entry holding a local port.
void closeAtOnce(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        FUZZ_CHECK(n > 0);
        done += static_cast<size_t>(n);
    }
}

// The server's answer to one message, as its pass over the clients gives it.
void answer(testApp& app, ofxTCPServer& server, int client, const std::string& message) {
    const std::vector<std::string> fields = ofSplitString(message, kFieldEnd);
    if (fields.size() < 4) return;
    std::string reply;
    if (ofToInt(fields[0]) == 1) {
        std::string newUserId;
        const int id = app.registerUser(fields[1], fields[2], fields[3], newUserId);
        FUZZ_CHECK(app.findUserIdByName(newUserId) == id);
        reply = std::to_string(id) + kFieldEnd + newUserId + kFieldEnd;
    } else {
        const std::string asked = xmlSafeText(fields[1]);
        std::string storedId;
        const int id = app.findUserId(asked, storedId);
        FUZZ_CHECK(id == -1 || app.findUserIdByName(storedId) == id);
        reply = std::to_string(id) + kFieldEnd;
        if (id != -1 && storedId != asked) reply += storedId + kFieldEnd;
    }
    server.send(client, reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkFolder();
    static testApp* app = new testApp;
    static ofxTCPServer* server = [] {
        auto* s = new ofxTCPServer;
        if (!s->setup(0)) std::abort();
        return s;
    }();
    app->userIDs.clear();
    app->userNames.clear();
    app->userFullNames.clear();
    app->userDates.clear();
    app->numUsers = 0;
    app->maxID = 0;

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const int peer = connectTo(server->getPort());
    sendAll(peer, bytes);
    ::shutdown(peer, SHUT_WR);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int client = -1;
    while (client < 0) {
        for (int i = 0; i < server->getLastID(); ++i)
            if (server->isClientConnected(i)) client = i;
        FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);  // never accepted
        if (client < 0) std::this_thread::yield();
    }

    std::vector<std::string> received;
    for (;;) {
        const std::string message = server->receive(client);
        if (!message.empty()) {
            received.push_back(message);
            answer(*app, *server, client, message);
        } else if (!server->isClientConnected(client)) {
            break;
        } else {
            FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);  // the end never came
            std::this_thread::yield();
        }
    }
    closeAtOnce(peer);
    server->disconnectClient(client);

    FUZZ_CHECK(received == referenceMessages(bytes));
    FUZZ_CHECK(static_cast<size_t>(app->numUsers) == app->userIDs.size());
    return 0;
}
