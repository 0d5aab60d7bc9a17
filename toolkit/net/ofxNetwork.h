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
    // connection is closed first.
    bool setup(const std::string& ip, int port, bool blocking = false);
    bool send(const std::string& message);
    std::string receive();
    bool isConnected() const;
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
    // the connection from which no bytes have come for the longest time is
    // closed and the new one takes its number. Errors are logged.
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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
