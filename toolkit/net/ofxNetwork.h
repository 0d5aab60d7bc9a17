// TCP server and client with the message framing of the log-in exchange:
// every message travels as its text, then "[/TCP]", then one zero byte.
//
// receive: reads at most 512 bytes from the connection per call, and only
// when no whole message is buffered; returns one message (the text before
// the first "[/TCP]", the zero byte after it discarded) or the empty string.
// A read of 0 bytes or a reset closes the connection; a whole message already
// buffered is still returned. send: the text, "[/TCP]" and a zero byte; when
// the connection takes only part, the rest goes out first with the next
// message.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ofxTCPClient {
public:
    ofxTCPClient();
    ~ofxTCPClient();
    ofxTCPClient(const ofxTCPClient&) = delete;
    ofxTCPClient& operator=(const ofxTCPClient&) = delete;

    // One blocking connection attempt; afterwards the socket does not block
    // (whatever "blocking" says). Returns true when connected. A previous
    // connection or attempt is closed or abandoned first. Against a host that
    // drops connection attempts this waits as long as the system retries
    // (about two minutes): a frame loop uses startConnect instead.
    bool setup(const std::string& ip, int port, bool blocking = false);
    // One connection attempt that does not hold up the caller: resolving and
    // connecting run on a thread of their own and give up after timeoutMs in
    // all. A previous connection or attempt is closed or abandoned first (an
    // abandoned attempt's late result is discarded, its socket closed). A
    // port outside 1..65535 fails at once, with one log line and no thread.
    void startConnect(const std::string& ip, int port, int timeoutMs);
    // True while the attempt runs. Once it has ended isConnected() tells the
    // outcome, and send and receive use the new connection, whichever of
    // these is called first; until then they behave as when not connected.
    // A failed attempt logs one line, written by the first of these calls
    // (or close) that finds it ended.
    bool isConnecting();
    bool send(const std::string& message);
    std::string receive();
    bool isConnected() const;
    // Never waits for a running attempt: it is abandoned (see startConnect).
    bool close();
    std::string getIP() const;
    int getPort() const;

private:
    friend class ofxTCPServer;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ofxTCPServer {
public:
    static constexpr int MAX_CLIENTS = 32;
    ofxTCPServer();
    ~ofxTCPServer();
    ofxTCPServer(const ofxTCPServer&) = delete;
    ofxTCPServer& operator=(const ofxTCPServer&) = delete;

    // Binds all addresses on the port and listens; accepts on a thread of its
    // own, at most MAX_CLIENTS at a time, each new connection taking the
    // lowest client number whose connection is not open. When all are open,
    // the connection from which no bytes have come for the longest time,
    // among those not owed a reply (setClientAwaitingReply), is closed and
    // the new one takes its number. Errors are logged.
    bool setup(int port, bool blocking = false);
    // Closes every client, stops the accept thread, closes the listening
    // socket. True when not listening, or when everything closed; false when
    // closing the listening socket failed (after the warning
    // "ofxTCPServer: unable to close connection").
    bool close();
    bool isConnected() const;  // listening
    int getPort() const;
    int getLastID() const;  // one more than the highest client number given so far
    int getNumClients() const;
    bool isClientConnected(int clientID) const;
    std::string receive(int clientID);
    bool send(int clientID, const std::string& message);
    std::string getClientIP(int clientID) const;
    // A number given to each accepted connection, never given again while
    // the server object lives; 0 when that client number has no open
    // connection. Tells whether a client number still means the same peer.
    unsigned long long getClientSerial(int clientID) const;
    bool disconnectClient(int clientID);
    // Marks the connection now under that client number as owed a reply (or
    // not any more). A connection so marked is never closed to make room;
    // when every connection is owed one, the newcomer is turned away (closed)
    // instead, with one log line. A new connection under the same number
    // starts unmarked. The mark and the choice of whom to close are made
    // under one lock: a caller that compares getClientSerial before and
    // after marking knows whether the mark reached the connection it meant.
    void setClientAwaitingReply(int clientID, bool awaiting);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
