// raw-login-server: plays a log-in server for the window tests, replying to
// every request with bytes that the test chooses, such as a user ID that no
// kiosk would store. It listens on an ephemeral loopback port and writes that
// port to PORTFILE, then serves one connection at a time until killed: each
// whole request ("...[/TCP]" and a zero byte) is printed as one line on
// standard output (flushed at once), and answered with REPLY framed as the
// kiosks frame their messages.
//   raw-login-server PORTFILE REPLY
#include <cstdio>
#include <fstream>
#include <string>

#include "rawPeer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: raw-login-server PORTFILE REPLY\n");
        return 2;
    }
    rawnet::Socket listener;
    const int port = listener.listen();
    if (port <= 0) {
        std::fprintf(stderr, "raw-login-server: cannot listen\n");
        return 1;
    }
    {
        std::ofstream(std::string(argv[1]) + ".part") << port << "\n";
        std::rename((std::string(argv[1]) + ".part").c_str(), argv[1]);
    }
    const std::string end = std::string("[/TCP]") + '\0';
    for (;;) {
        rawnet::Socket peer = listener.accept(60000);
        if (!peer.valid()) continue;
        std::string got;
        for (;;) {
            const std::string more = peer.read(SIZE_MAX, 100);
            got += more;
            size_t at;
            while ((at = got.find(end)) != std::string::npos) {
                std::printf("%s\n", got.substr(0, at).c_str());
                std::fflush(stdout);
                got.erase(0, at + end.size());
                if (!peer.sendAll(rawnet::frame(argv[2]))) break;
            }
            if (more.empty() && peer.waitClosed(0)) break;
        }
    }
}
