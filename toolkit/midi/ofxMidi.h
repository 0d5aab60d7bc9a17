// MIDI input over RtMidi (ALSA sequencer). Messages arrive on the MIDI
// driver's thread and are handed to the listeners there, in arrival order.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ofxMidiMessage {
public:
    ofxMidiMessage() = default;
    // Builds the message from raw bytes, as the driver delivers them.
    explicit ofxMidiMessage(const std::vector<unsigned char>& bytes, double deltaSeconds = 0);

    // For a channel message the status byte with the channel bits cleared
    // (0x80 note off, 0x90 note on, 0xA0 polyphonic aftertouch, 0xB0 control
    // change, ...); for a system message the whole status byte.
    int status = 0;
    int channel = 0;   // 1..16 for channel messages, 0 otherwise
    int pitch = 0;     // note number of note off/on and polyphonic aftertouch, else 0
    int velocity = 0;  // note velocity / aftertouch pressure
    int control = 0;   // control change: controller number
    int value = 0;     // control change value, program, channel pressure, pitch bend
    double deltatime = 0;
    std::vector<unsigned char> bytes;
};

class ofxMidiListener {
public:
    virtual ~ofxMidiListener() = default;
    virtual void newMidiMessage(ofxMidiMessage& message) = 0;
};

class ofxMidiIn {
public:
    explicit ofxMidiIn(const std::string& clientName = "ofxMidiIn Client");
    ~ofxMidiIn();
    ofxMidiIn(const ofxMidiIn&) = delete;
    ofxMidiIn& operator=(const ofxMidiIn&) = delete;

    // Writes the input ports, numbered, to standard output.
    void listPorts();
    std::vector<std::string> getPortList();
    int getNumPorts();
    // A port that cannot be opened (no MIDI system, no such number) is logged
    // and leaves the input closed; the program goes on.
    bool openPort(unsigned int portNumber = 0);
    void closePort();
    bool isOpen() const;
    void ignoreTypes(bool midiSysex = true, bool midiTiming = true, bool midiSense = true);
    // Thread-safe against delivery: once removeListener returns, the listener
    // is not called again. A listener must not add or remove listeners from
    // inside newMidiMessage. Adding a listener twice registers it once.
    void addListener(ofxMidiListener* listener);
    void removeListener(ofxMidiListener* listener);

    // Delivers raw bytes through the same path as the driver's callback
    // (tests and benchmarks call it from a thread of their own). Honours
    // ignoreTypes like the driver does.
    void injectMessage(const std::vector<unsigned char>& bytes, double deltaSeconds = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
