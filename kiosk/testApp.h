// The tapping kiosk: one application object that the runner drives. It holds
// the settings, the texts and screens, the player and the MIDI input, the
// participant's run, the user table, the pending log-in, the analysis worker,
// the network ends, the keys typed so far and the high-score table.
//
// Members are declared in the kiosk's fixed order; every number, flag and
// pointer starts at 0, false or null, and setup() gives the working values.
// Everything is public: the screens' handlers, the tests and the benchmarks
// all reach the same state.
#pragma once
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "ofMain.h"
#include "ofSoundPlayer.h"
#include "ofxMidi.h"
#include "ofxNetwork.h"
#include "ofxTextBlock.h"
#include "ofxUI.h"
#include "ofxXmlSettings.h"
#include "records.h"
#include "threadedObject.h"
#include "usersWriter.h"

// The high-score table as drawn: the four column texts with each of their
// " <> "-separated items on a line of its own, so that line k of every column
// belongs to the same row, and where each column starts.
struct highscoreLayout {
    std::vector<std::string> lines[4];  // NO., ID, SCORE, TAPPED
    float columnX[4] = {};              // from the table's left edge
    ofTrueTypeFont font;
    ofColor color;
};

class testApp : public ofBaseApp, public ofxMidiListener {
public:
    ~testApp() override = default;

    // ---- lifecycle (lifecycle.cpp) ------------------------------------
    void setup() override;
    void update() override;
    void draw() override;  // texts.cpp
    void exit() override;
    void windowResized(int w, int h) override;  // screens.cpp
    void keyPressed(int key) override;          // taps.cpp
    void keyReleased(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased() override;
    void newMidiMessage(ofxMidiMessage& message) override;  // taps.cpp

    // set-up steps and update blocks that have a name of their own
    bool listSounds();                 // runs.cpp: false after the early quit message
    bool exitCodeTyped();              // lifecycle.cpp
    void playbackStep();               // runs.cpp
    void sliderStep();                 // runs.cpp
    void analysisWaitStep();           // analysis.cpp

    // ---- settings (settings.cpp) --------------------------------------
    void loadSettings(const std::string& fileName);

    // ---- screens and texts (screens.cpp, texts.cpp) -------------------
    void setupTexts();
    void buildScreens();
    void guiEventLogin(ofxUIEventArgs& e);         // login.cpp
    void guiEventInstructions(ofxUIEventArgs& e);  // runs.cpp
    void guiEventTapping(ofxUIEventArgs& e);       // runs.cpp
    void guiEventThanks(ofxUIEventArgs& e);        // analysis.cpp
    std::string userIdText();                      // "PLEASE REMEMBER YOUR USER ID: " + id + " "
    std::string songText();                        // "SONG ID: " + (currentSong + 1)
    void layoutHighscoreTable();                   // texts.cpp: after every buildHighscoreText
    float highscoreTableTop();                     // texts.cpp: window y of the table's first line
    // What of the screens lies beyond the edges of a w x h window, one line
    // per text file or setting that puts it there; signature receives a
    // short form of what is off, to tell whether that changed.
    std::vector<std::string> layoutProblems(int w, int h, std::string* signature = nullptr);
    // Logs layoutProblems for the window the participant sees: the display
    // when full screen, else the window; quiet when nothing changed since
    // the last check.
    void checkLayout(int w, int h);

    // ---- tapping file (tappingFile.cpp) --------------------------------
    void saveTapping(const std::string& path);
    // True when the run resumes from that file: it is readable and it is
    // this participant's (its userID). fileNames, when given, receives the
    // fileName text of every song read, in order ("" where there is none).
    bool loadTapping(const std::string& path, std::vector<std::string>* fileNames = nullptr);
    // The fileName text the writer gives the song: its path in the listing as
    // an XML file can hold it (songNameAsRecorded), "" for an index outside it.
    std::string songFileName(int songID);
    // The first position whose recorded fileName (from loadTapping) is not
    // the one the run would write there now, once the song order is set; -1
    // when all match. A position without a recorded name matches.
    int firstChangedSong(const std::vector<std::string>& recorded);
    // "data/" + the user ID's file name + ".xml" / "out.xml" (fileNames.h)
    std::string tappingFilePath();
    std::string resultFilePath();
    // A returning participant's tapping and result files as the kiosk's
    // first version named them (in Latin-1 bytes) go under the names above,
    // each on its own, so nothing of an earlier run is lost and a crash
    // between the two is mended at the next log-in.
    void adoptLatin1NamedFiles();

    // ---- runs (runs.cpp) ----------------------------------------------
    void orderSongs(int seed);
    void beginRun();
    // On a resume, once the song order is set: when the file recorded
    // another song at a position already done, keeps the file (and the
    // result file) aside unchanged, says so on the log and begins the run
    // anew at the first song.
    void startAgainIfSongsChanged(const std::vector<std::string>& recordedNames);
    void startTapping(bool fromInstructions);
    void endRun();

    // ---- MIDI (taps.cpp) ------------------------------------------------
    void openMidiInput();
    void closeMidiInput();

    // ---- users (users.cpp) --------------------------------------------
    void loadUsers(const std::string& path);
    // Writes the table to that file now, on the calling thread; the frame
    // loop asks the writer instead (requestUsersSave).
    void saveUsers(const std::string& path);
    // Hands the table's changes to usersFile; returns the generation that
    // will hold them on disk.
    unsigned long long requestUsersSave();
    int findUserIdByName(const std::string& userId);
    // findUserIdByName, also giving the user ID as the table holds it
    // (empty when none): the one asked for when it stands in the table as
    // asked, else the one it matches blind to the case of letters beyond
    // ASCII.
    int findUserId(const std::string& userId, std::string& storedId);
    // -1 when the prefix has used up every running number an int can hold.
    int nextNumberForPrefix(const std::string& prefix);
    std::string prefixFromName(const std::string& name);
    // Returns the new numeric id; newUserId receives the new user ID. -1 (and
    // an empty user ID, nothing added) when no numeric id or running number
    // is left.
    int registerUser(const std::string& prefix, const std::string& fullName,
                     const std::string& date, std::string& newUserId);
    // The numeric id of the entry that a registration with this prefix, full
    // name and time stamp made (as registerUser would store them); -1 when
    // there is none. userId receives its user ID.
    int findRegistration(const std::string& prefix, const std::string& fullName,
                         const std::string& date, std::string& userId);
    // Brings the user index up to entry i of the table (see userIdIndex).
    void indexUser(int i);

    // ---- log-in (login.cpp) -------------------------------------------
    void processPendingLogin();
    void completeLogin(int numericId);
    // START's bookkeeping of a new pending log-in.
    void beginPendingLogin();
    // Ends the pending log-in unanswered: its answer, should one still come,
    // completes nothing.
    void withdrawLogin();
    // The log-in screen with that message on "ERRORS", also for a new
    // participant who has already left it for the instructions screen.
    void backToLoginScreen(const std::string& message);
    // The kind that the "USER" radio shows (NEW: true).
    bool radioSaysNewUser();

    // ---- scores (scores.cpp) ------------------------------------------
    int scoreIndexById(int id);
    void setScore(int id, const std::string& name, float score, int noTapped);
    static bool compareScores(const scoreEntry& a, const scoreEntry& b);
    void sortScores();
    void loadScores(const std::string& path);
    void saveScores(const std::string& path);
    void buildHighscoreText();

    // ---- analysis (analysis.cpp) --------------------------------------
    void launchAnalysisScript();
    void applyScriptResults();
    void stopAnalysisThread();

    // ---- network (network.cpp) ----------------------------------------
    void setupNetwork();
    void answerClientKiosks();
    // Sends the waiting replies whose users.xml generation is on disk.
    void sendWrittenReplies();
    // True when a reply arrived in this frame; numericId then holds it.
    bool exchangeWithServer(int& numericId);
    // Before a request leaves: takes what the server sent while no request
    // waited and drops it. False when more came than one frame drops.
    bool dropUnrequestedReplies();
    // A client kiosk's part of withdrawLogin: the request is not sent, or,
    // when it has left, its connection is closed.
    void withdrawRequest();
    // The exit handler's network step: a client closes its connection; the
    // server closes and, only when that succeeded, saves "data/users.xml".
    void closeNetwork();

    // ================= members, in declaration order ====================
    // settings
    std::string passToExit;
    int minTaps{};
    int fps{};
    bool verbose{};
    bool fullscreen{};
    int midiPort{};
    int midiChannel{};
    int midiNote{};
    int midiNote2{};
    int noPlays{};
    bool randomFiles{};
    bool launchScript{};
    std::string scriptDirectory;
    std::string appToLaunchPath;
    bool tapWithSpace{};
    bool tapWithTab{};
    bool canQuit{};
    int itemDimGUI{};
    bool isClient{};
    int tcpPort{};
    std::string ipServer;

    // on-screen texts and screen flags
    std::string introText;
    std::string descriptionText;
    std::string instructionsText;
    ofxTextBlock introBlock;
    ofxTextBlock descriptionBlock;
    ofxTextBlock instructionsBlock;
    ofxTextBlock resultsText;
    ofxTextBlock highscoreNumbers;
    ofxTextBlock highscoreIds;
    ofxTextBlock highscoreScores;
    ofxTextBlock highscoreTapped;
    ofxTextBlock creditsBlock;
    bool showLoginHelp{};
    bool showDescription{};
    bool showInstructions{};
    bool showTapInstructions{};
    bool showResults{};
    bool showHighScores{};

    // shared formatter: cleared (state and text) before each use
    std::stringstream scratchStream;

    // MIDI input
    int pendingMidiTapMs{};
    ofxMidiIn midiIn{"ofxMidiIn Client"};
    ofxMidiMessage lastMidiMessage;

    // songs and playback
    ofDirectory soundDir;
    ofSoundPlayer player;
    int numSounds{};
    std::vector<std::string> soundPaths;
    int playsOfCurrentSong{};
    bool playRequested{};

    // screens
    ofxUICanvas* guiLogin{};
    ofxUICanvas* guiInstructions{};
    ofxUICanvas* guiTapping{};
    ofxUICanvas* guiThanks{};
    ofImage* snapshotImage{};
    std::string layoutOffScreen;  // the signature of the last layout check
    bool layoutChecked{};

    // the participant's run
    tappingRecord tapping;

    // user table
    std::vector<int> userIDs;
    std::vector<std::string> userNames;
    std::vector<std::string> userFullNames;
    std::vector<std::string> userDates;
    // The index beside the table, so that a lookup or a new running number
    // costs the same with 100,000 users as with ten. It follows the table's
    // appends (indexUser) and catches up with entries appended directly.
    // userIdIndex: user ID -> numeric id of its last entry. foldedIdIndex:
    // user ID with Latin-1 capitals folded (foldLatin1Capitals) -> position
    // of its last entry in the table, for user IDs that hold a letter beyond
    // ASCII only. bestNumberIndex: prefix
    // length -> prefix, Latin-1 capitals folded -> best running number read
    // after it.
    std::unordered_map<std::string, int> userIdIndex;
    std::unordered_map<std::string, int> foldedIdIndex;
    std::map<size_t, std::unordered_map<std::string, int>> bestNumberIndex;
    // full name + '\n' + time stamp -> entries with them (registrationKey)
    std::unordered_multimap<std::string, int> registrationIndex;
    int indexedUsers{};

    // writes data/users.xml off the frame loop (server kiosk; started by set-up)
    usersWriter usersFile;

    // log-in in progress
    std::string loginId;
    std::string loginFullName;
    std::string loginDate;
    bool isNewUser{};
    bool loginRequested{};
    // a new participant registered on the server kiosk, told the user ID
    // once users.xml generation loginGeneration is on disk
    bool loginAwaitsDisk{};
    int loginNumericId{};
    unsigned long long loginGeneration{};
    // ofGetElapsedTimeMillis at the START of the pending log-in
    int loginStartedMs{};

    // user counters
    int numUsers{};
    int maxID{};

    // analysis
    threadedObject scriptThread;
    bool scriptPending{};

    // network
    ofxTCPClient tcpClient;
    ofxTCPServer tcpServer;
    bool serverConnected{};
    bool requestToSend{};
    int msSinceConnectAttempt{};
    int lastConnectAttemptMs{};
    // Replies to client kiosks that leave only once users.xml holds what
    // they tell, in the order their requests came.
    struct waitingReply {
        int client;
        unsigned long long connection;  // ofxTCPServer::getClientSerial at the request
        unsigned long long generation;  // users.xml generation to wait for
        std::string text;
    };
    std::vector<waitingReply> repliesWaiting;

    // exit code
    std::string typedKeys;
    size_t exitCodeChecked{};  // typedKeys already searched up to here

    // high-score table
    std::vector<scoreEntry> scores;
    highscoreLayout highscoreTable;

    // the run lock: keeps the MIDI thread and the main thread's run handling apart
    std::mutex runLock;

    // clears scratchStream's state and text
    std::stringstream& scratch();
};
