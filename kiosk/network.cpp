// The log-in exchange between kiosks: the server kiosk answers the requests
// of client kiosks from its user table, a client kiosk sends its pending
// log-in to the server and waits for the reply, reconnecting every 5000 ms
// while it cannot reach the server. A request whose connection ends before
// its reply came (the server kiosk restarted, or let the connection go to
// make room) is sent again over a new connection.
//
// Replies carry no reference to their request, so a kiosk has at most one
// request out at a time (the log-in screen takes no new START while one is
// pending), and whatever the server sent before the request left answers
// nothing: it is dropped rather than taken for the reply.
//
// A registration's reply leaves the server only once data/users.xml holds
// the new user.
//
// Request: new-user flag, ID (a prefix for a new user), full name, time
// stamp; reply: numeric id, and for a new user the assigned user ID. Every
// field is followed by "<&>"; the network layer adds the end mark.
#include <algorithm>
#include <iostream>

#include "entryText.h"
#include "testApp.h"
#include "xmlText.h"

namespace {

const std::string kFieldEnd = kLoginFieldEnd;
const int kReconnectAfterMs = 5000;
// One connection attempt (resolving the address and connecting) gives up
// after this long, before the next one is due.
const int kConnectTimeLimitMs = 4000;
// Marks the replies of one pass until the pass's save has its generation.
const unsigned long long kThisPassesSave = ~0ULL;
// Messages dropped before a request in one frame at most; a server that sends
// more keeps the request waiting for a later frame instead of holding this one.
const int kMaxDroppedPerFrame = 64;

void showStatus(ofxUICanvas* login, const std::string& text) {
    if (!login) return;
    if (auto* errors = dynamic_cast<ofxUILabel*>(login->getWidget("ERRORS"))) {
        errors->setLabel(text);
        errors->setVisible(true);
    }
}

void hideStatus(ofxUICanvas* login) {
    if (!login) return;
    if (ofxUIWidget* errors = login->getWidget("ERRORS")) errors->setVisible(false);
}

}  // namespace

void testApp::setupNetwork() {
    // A port outside 1..65535 would wrap to another one (85077 is 19541) or,
    // as 0, to one the system picks; no other kiosk could find that server.
    const bool portUsable = tcpPort >= 1 && tcpPort <= 65535;
    if (!portUsable) {
        ofLogError() << "tcpPort " << tcpPort << " in settings.xml is not a TCP port (1 to 65535): "
                     << (isClient ? "this kiosk does not connect to the log-in server"
                                  : "this kiosk does not listen for other kiosks");
    }
    if (!isClient) {
        if (portUsable) tcpServer.setup(tcpPort, false);
        return;
    }
    // The attempt runs in the background, so that a server address that
    // drops connection attempts cannot hold up the first frames; its outcome
    // is taken when a log-in needs the connection.
    serverConnected = false;
    if (portUsable) tcpClient.startConnect(ipServer, tcpPort, kConnectTimeLimitMs);
    requestToSend = false;
    lastConnectAttemptMs = 0;
    msSinceConnectAttempt = 0;
}

void testApp::answerClientKiosks() {
    // getLastID is asked again for every number: the accept thread may add a
    // client while the pass runs.
    const size_t firstOfPass = repliesWaiting.size();
    bool registered = false;
    for (int i = 0; i < tcpServer.getLastID(); ++i) {
        if (!tcpServer.isClientConnected(i)) continue;
        const std::string message = tcpServer.receive(i);
        if (message.empty()) continue;
        const std::vector<std::string> fields = ofSplitString(message, kFieldEnd);
        if (fields.size() < 4) continue;

        if (verbose) {
            std::cout << " received message from client " << i << " with ip " << tcpServer.getClientIP(i)
                      << std::endl;
            std::cout << " message: " << message << std::endl;
        }

        waitingReply reply{i, tcpServer.getClientSerial(i), 0, std::string()};
        if (ofToInt(fields[0]) == 1) {
            std::string newUserId;
            // A client kiosk sends its request again when the connection
            // ended before the reply came; the first copy may have been
            // stored all the same. It is answered with what was given then.
            int numericId = findRegistration(fields[1], fields[2], fields[3], newUserId);
            if (numericId == -1) numericId = registerUser(fields[1], fields[2], fields[3], newUserId);
            // The reply waits for the write that holds the new user: once a
            // client kiosk has told its participant the user ID, a crash of
            // this kiosk must not give the same ID to someone else.
            if (numericId != -1) {
                reply.generation = kThisPassesSave;
                registered = true;
            }
            scratch() << numericId << kFieldEnd << newUserId << kFieldEnd;
        } else {
            // As a registration's texts are stored: a kiosk of an older
            // version sends a letter beyond ASCII as its Latin-1 byte.
            const std::string asked = xmlSafeText(fields[1]);
            std::string storedId;
            const int numericId = findUserId(asked, storedId);
            scratch() << numericId << kFieldEnd;
            // Found blind to the case of a letter beyond ASCII: the reply
            // also names the user ID as stored, which names the
            // participant's files at the client kiosk too. A user ID found
            // as asked (every one in ASCII) gets the one field it always
            // got; a kiosk that reads one field only ignores the second.
            if (numericId != -1 && storedId != asked) scratchStream << storedId << kFieldEnd;
        }
        reply.text = scratchStream.str();
        repliesWaiting.push_back(std::move(reply));
    }
    // One save for every registration of the pass: asked for per
    // registration, the writer would start on the first while the rest came
    // in, and a burst's replies would wait for two whole writes.
    if (registered) {
        const unsigned long long generation = requestUsersSave();
        for (size_t r = firstOfPass; r < repliesWaiting.size(); ++r) {
            if (repliesWaiting[r].generation == kThisPassesSave) repliesWaiting[r].generation = generation;
        }
    }
    sendWrittenReplies();
}

void testApp::sendWrittenReplies() {
    const unsigned long long onDisk = usersFile.writtenGeneration();
    // A client kiosk takes the first message as the answer to its request,
    // so a reply never overtakes an earlier one to the same connection.
    std::vector<int> held;
    std::vector<int> sent;
    size_t kept = 0;
    for (size_t r = 0; r < repliesWaiting.size(); ++r) {
        waitingReply& reply = repliesWaiting[r];
        // Gone, or the client number now belongs to another connection.
        if (reply.connection == 0 || tcpServer.getClientSerial(reply.client) != reply.connection)
            continue;
        if (reply.generation > onDisk ||
            std::find(held.begin(), held.end(), reply.client) != held.end()) {
            held.push_back(reply.client);
            if (kept != r) repliesWaiting[kept] = std::move(reply);
            ++kept;
            continue;
        }
        tcpServer.send(reply.client, reply.text);
        if (verbose) std::cout << " sent back to client " << reply.text << std::endl;
        if (std::find(sent.begin(), sent.end(), reply.client) == sent.end()) sent.push_back(reply.client);
    }
    repliesWaiting.erase(repliesWaiting.begin() + static_cast<std::ptrdiff_t>(kept),
                         repliesWaiting.end());
    // A connection that is owed a reply is never the one that the server
    // closes to make room for a newcomer: its kiosk would send the request
    // again and wait all over.
    for (const waitingReply& reply : repliesWaiting) {
        tcpServer.setClientAwaitingReply(reply.client, true);
        // The number went to another connection meanwhile: not that one.
        if (tcpServer.getClientSerial(reply.client) != reply.connection)
            tcpServer.setClientAwaitingReply(reply.client, false);
    }
    for (int client : sent) {
        if (std::find(held.begin(), held.end(), client) == held.end())
            tcpServer.setClientAwaitingReply(client, false);
    }
}

bool testApp::exchangeWithServer(int& numericId) {
    std::string reply;
    // The outcome of an attempt that has ended since the last frame.
    if (!serverConnected && !tcpClient.isConnecting() && tcpClient.isConnected()) serverConnected = true;
    if (!requestToSend) {
        reply = tcpClient.receive();
        if (!reply.empty()) {
            if (verbose) std::cout << " received back message " << reply << std::endl;
            hideStatus(guiLogin);
        }
    } else if (!serverConnected) {
        // One attempt at a time; it runs off the frame loop and ends within
        // its time limit, which is shorter than the pause between attempts.
        if (!tcpClient.isConnecting()) {
            msSinceConnectAttempt = static_cast<int>(ofGetElapsedTimeMillis()) - lastConnectAttemptMs;
            if (msSinceConnectAttempt > kReconnectAfterMs) {
                if (verbose) std::cout << " attempting to reconnect to server " << std::endl;
                tcpClient.startConnect(ipServer, tcpPort, kConnectTimeLimitMs);
                lastConnectAttemptMs = static_cast<int>(ofGetElapsedTimeMillis());
            }
        }
    } else if (dropUnrequestedReplies()) {
        if (verbose) std::cout << " connected to server " << std::endl;
        // A field holding the separator or the end mark would shift the
        // fields after it, or end the request early, at the server. The
        // log-in screen takes them out already; what reaches this point by
        // another way (a returning participant's request carries the last
        // registration's name and time stamp) is cleaned here too.
        scratch() << (isNewUser ? "1" : "0") << kFieldEnd << withoutProtocolMarks(loginId)
                  << kFieldEnd << withoutProtocolMarks(loginFullName) << kFieldEnd
                  << withoutProtocolMarks(loginDate) << kFieldEnd;
        if (tcpClient.send(scratchStream.str())) {
            requestToSend = false;
            if (verbose) std::cout << " sent message to server " << std::endl;
            reply = tcpClient.receive();
        } else if (!tcpClient.isConnected()) {
            serverConnected = false;
        }
    }

    if (reply.empty() && !requestToSend && !tcpClient.isConnected()) {
        // The connection ended with the request unanswered: the far end was
        // gone when it was sent, or went before it replied. The request is
        // sent again once a new connection stands.
        serverConnected = false;
        requestToSend = true;
    }

    if (reply.empty()) {
        showStatus(guiLogin, "AUTHENTICATING...");
        return false;
    }

    const std::vector<std::string> fields = ofSplitString(reply, kFieldEnd);
    numericId = ofToInt(fields[0]);
    // A user ID from the server goes into this kiosk's files (the tapping
    // file's name, scores.xml): cleaned as the server cleans what it stores,
    // so that no peer can make them unreadable.
    const std::string toldId = fields.size() < 2 ? std::string() : xmlSafeText(fields[1]);
    if (isNewUser) {
        // A registration's reply must carry the assigned user ID. Without it
        // the participant would run under the bare prefix, a user ID nobody
        // can log in with again; taken as a refused registration instead.
        if (toldId.empty()) {
            numericId = -1;
        } else {
            loginId = toldId;
        }
    } else if (numericId != -1 && !toldId.empty() &&
               foldLatin1Capitals(toldId) == foldLatin1Capitals(loginId)) {
        // Found blind to the case of a letter beyond ASCII: the run goes on
        // under the user ID as the server's table holds it. Only that
        // letter's case may differ from what was typed.
        loginId = toldId;
    }
    return true;
}

bool testApp::dropUnrequestedReplies() {
    for (int i = 0; i < kMaxDroppedPerFrame; ++i) {
        const std::string spare = tcpClient.receive();
        if (spare.empty()) return true;
        if (verbose)
            std::cout << " dropped message from server, no request waiting: " << spare << std::endl;
    }
    return false;
}

void testApp::withdrawRequest() {
    // A request that has left may still be answered. Replies carry no
    // reference to their request, so its connection goes: nothing that comes
    // on it can be taken for the answer to a later request. A request that
    // has not left never will.
    if (!requestToSend) {
        tcpClient.close();
        serverConnected = false;
        // The next request need not wait out the reconnect pause: the server
        // was there a moment ago.
        lastConnectAttemptMs = static_cast<int>(ofGetElapsedTimeMillis()) - kReconnectAfterMs - 1;
    }
    requestToSend = false;
}

void testApp::closeNetwork() {
    if (isClient) {
        tcpClient.close();
        return;
    }
    if (!tcpServer.close()) return;
    // The last save waits for the writer: the process ends after this.
    requestUsersSave();
    usersFile.stop();
}
