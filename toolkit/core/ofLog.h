// The toolkit's log: one line per message on standard error, prefixed with
// the level name ("OF_LOG_WARNING: ..."). Messages below the current level are
// dropped. The application's own diagnostics go to standard output instead.
#pragma once
#include <sstream>
#include <string>

enum ofLogLevel {
    OF_LOG_VERBOSE,
    OF_LOG_NOTICE,
    OF_LOG_WARNING,
    OF_LOG_ERROR,
    OF_LOG_FATAL_ERROR,
    OF_LOG_SILENT
};

void ofSetLogLevel(ofLogLevel level);  // default OF_LOG_NOTICE
ofLogLevel ofGetLogLevel();
const char* ofGetLogLevelName(ofLogLevel level);  // "OF_LOG_VERBOSE", ...
void ofLog(ofLogLevel level, const std::string& message);

// Stream form: ofLogWarning() << "x " << 3; the line is written when the
// temporary ends.
class ofLogStream {
public:
    explicit ofLogStream(ofLogLevel level) : level_(level) {}
    ofLogStream(const ofLogStream&) = delete;
    ~ofLogStream() { ofLog(level_, text_.str()); }
    template <class T>
    ofLogStream& operator<<(const T& value) {
        text_ << value;
        return *this;
    }

private:
    ofLogLevel level_;
    std::ostringstream text_;
};
inline ofLogStream ofLogVerbose() { return ofLogStream(OF_LOG_VERBOSE); }
inline ofLogStream ofLogNotice() { return ofLogStream(OF_LOG_NOTICE); }
inline ofLogStream ofLogWarning() { return ofLogStream(OF_LOG_WARNING); }
inline ofLogStream ofLogError() { return ofLogStream(OF_LOG_ERROR); }
inline ofLogStream ofLogFatalError() { return ofLogStream(OF_LOG_FATAL_ERROR); }
