// MIDI input over RtMidi on the ALSA sequencer. The RtMidi client is made
// the first time ports are asked for, so constructing an input touches no
// driver. A machine without a sequencer (no /dev/snd/seq, as in CI
// containers) or without the requested port gives one log line and an input
// that stays closed; no RtMidi exception leaves this file.
//
// Messages from the driver's thread and from injectMessage() go through the
// same delivery: type filter, message building, then every listener in turn,
// all on the calling thread. The listener list is locked for the whole
// delivery, so once removeListener() returns that listener is not called
// again.
#include "ofxMidi.h"

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>

#include "ofLog.h"

namespace {

void quietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

// While a call into RtMidi runs on this thread, its error reports are
// collected here instead of being logged one by one.
thread_local std::string* collectedErrors = nullptr;

void rtmidiError(RtMidiError::Type type, const std::string& text, void*) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    if (collectedErrors) {
        if (!collectedErrors->empty()) *collectedErrors += "; ";
        *collectedErrors += text;
        return;
    }
    ofLog(type == RtMidiError::WARNING ? OF_LOG_WARNING : OF_LOG_ERROR, "ofxMidiIn: " + text);
}

struct CollectErrors {
    std::string text;
    CollectErrors() { collectedErrors = &text; }
    ~CollectErrors() { collectedErrors = nullptr; }
};

}  // namespace

ofxMidiMessage::ofxMidiMessage(const std::vector<unsigned char>& raw, double deltaSeconds)
    : deltatime(deltaSeconds), bytes(raw) {
    if (raw.empty()) return;
    const int first = raw[0];
    const int data1 = raw.size() > 1 ? raw[1] : 0;
    const int data2 = raw.size() > 2 ? raw[2] : 0;
    if (first >= 0xF0) {
        status = first;
        return;
    }
    if (first < 0x80) return;  // a data byte cannot start a message
    status = first & 0xF0;
    channel = (first & 0x0F) + 1;
    switch (status) {
        case 0x80:
        case 0x90:
        case 0xA0:
            pitch = data1;
            velocity = data2;
            break;
        case 0xB0:
            control = data1;
            value = data2;
            break;
        case 0xC0:
        case 0xD0:
            value = data1;
            break;
        case 0xE0:
            value = (data2 << 7) | data1;
            break;
        default:
            break;
    }
}

struct ofxMidiIn::Impl {
    std::string clientName;

    std::mutex apiMutex;  // the RtMidi client and the open state
    std::unique_ptr<RtMidiIn> midi;
    bool triedClient = false;
    std::atomic<bool> open{false};

    std::atomic<bool> ignoreSysex{true};
    std::atomic<bool> ignoreTiming{true};
    std::atomic<bool> ignoreSense{true};

    std::mutex listenerMutex;
    std::vector<ofxMidiListener*> listeners;

    std::string noClientReason;

    // With apiMutex held. Null when there is no MIDI system; noClientReason
    // then says why, for the caller's one log line.
    RtMidiIn* clientLocked() {
        if (midi || triedClient) return midi.get();
        triedClient = true;
        snd_lib_error_set_handler(&quietAlsaHandler);
        // Asking ALSA first keeps RtMidi from printing its own failure.
        snd_seq_t* seq = nullptr;
        const int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0);
        if (err < 0) {
            noClientReason = std::string("no ALSA sequencer (") + snd_strerror(err) + ")";
            return nullptr;
        }
        snd_seq_close(seq);
        try {
            midi = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName);
            midi->setErrorCallback(&rtmidiError, nullptr);
            midi->setCallback(&Impl::driverCallback, this);
            // Filtering happens in deliver(), the one path both the driver
            // and injectMessage take.
            midi->ignoreTypes(false, false, false);
        } catch (const std::exception& e) {
            noClientReason = e.what();
            midi.reset();
        }
        return midi.get();
    }

    static void driverCallback(double deltaSeconds, std::vector<unsigned char>* bytes, void* user) {
        if (bytes) static_cast<Impl*>(user)->deliver(*bytes, deltaSeconds);
    }

    bool ignored(const std::vector<unsigned char>& bytes) const {
        switch (bytes[0]) {
            case 0xF0:
                return ignoreSysex.load();
            case 0xF1:  // MIDI time code quarter frame
            case 0xF8:  // timing clock
            case 0xF9:  // tick
                return ignoreTiming.load();
            case 0xFE:
                return ignoreSense.load();
            default:
                return false;
        }
    }

    void deliver(const std::vector<unsigned char>& bytes, double deltaSeconds) {
        if (bytes.empty() || bytes[0] < 0x80 || ignored(bytes)) return;
        try {
            ofxMidiMessage message(bytes, deltaSeconds);
            std::lock_guard<std::mutex> lock(listenerMutex);
            for (ofxMidiListener* listener : listeners) listener->newMidiMessage(message);
        } catch (const std::exception& e) {
            ofLogError() << "ofxMidiIn: a listener failed: " << e.what();
        }
    }
};

ofxMidiIn::ofxMidiIn(const std::string& clientName) : impl_(std::make_unique<Impl>()) {
    impl_->clientName = clientName;
}

ofxMidiIn::~ofxMidiIn() {
    closePort();
    std::lock_guard<std::mutex> lock(impl_->apiMutex);
    try {
        impl_->midi.reset();
    } catch (...) {
    }
}

std::vector<std::string> ofxMidiIn::getPortList() {
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(impl_->apiMutex);
    RtMidiIn* midi = impl_->clientLocked();
    if (!midi) return names;  // listPorts and openPort say why
    CollectErrors errors;
    try {
        const unsigned int count = midi->getPortCount();
        for (unsigned int i = 0; i < count; ++i) names.push_back(midi->getPortName(i));
    } catch (const std::exception& e) {
        ofLogError() << "ofxMidiIn: cannot list the ports: " << e.what();
    }
    return names;
}

int ofxMidiIn::getNumPorts() { return static_cast<int>(getPortList().size()); }

void ofxMidiIn::listPorts() {
    const std::vector<std::string> names = getPortList();
    std::string why;
    {
        std::lock_guard<std::mutex> lock(impl_->apiMutex);
        if (!impl_->midi) why = ": " + impl_->noClientReason;
    }
    std::cout << "ofxMidiIn: " << names.size() << " ports available" << why << std::endl;
    for (size_t i = 0; i < names.size(); ++i) std::cout << i << ": " << names[i] << std::endl;
}

bool ofxMidiIn::openPort(unsigned int portNumber) {
    closePort();
    std::lock_guard<std::mutex> lock(impl_->apiMutex);
    RtMidiIn* midi = impl_->clientLocked();
    if (!midi) {
        ofLogError() << "ofxMidiIn: cannot open input port " << portNumber << ": "
                     << impl_->noClientReason;
        return false;
    }
    CollectErrors errors;
    try {
        const unsigned int count = midi->getPortCount();
        if (portNumber >= count) {
            ofLogError() << "ofxMidiIn: cannot open input port " << portNumber << ": there "
                         << (count == 1 ? "is " : "are ") << count << " input port"
                         << (count == 1 ? "" : "s");
            return false;
        }
        const std::string name = midi->getPortName(portNumber);
        midi->openPort(portNumber, impl_->clientName + " Input");
        if (!midi->isPortOpen()) {
            ofLogError() << "ofxMidiIn: cannot open input port " << portNumber << " \"" << name
                         << "\": " << (errors.text.empty() ? "unknown error" : errors.text);
            return false;
        }
        impl_->open = true;
        ofLogVerbose() << "ofxMidiIn: opened input port " << portNumber << " \"" << name << "\"";
        return true;
    } catch (const std::exception& e) {
        ofLogError() << "ofxMidiIn: cannot open input port " << portNumber << ": " << e.what();
        return false;
    }
}

void ofxMidiIn::closePort() {
    std::lock_guard<std::mutex> lock(impl_->apiMutex);
    if (!impl_->open) return;
    CollectErrors errors;
    try {
        // Returns once the driver's thread has stopped delivering.
        impl_->midi->closePort();
    } catch (const std::exception& e) {
        ofLogWarning() << "ofxMidiIn: closing the port: " << e.what();
    }
    impl_->open = false;
}

bool ofxMidiIn::isOpen() const { return impl_->open.load(); }

void ofxMidiIn::ignoreTypes(bool midiSysex, bool midiTiming, bool midiSense) {
    impl_->ignoreSysex = midiSysex;
    impl_->ignoreTiming = midiTiming;
    impl_->ignoreSense = midiSense;
}

void ofxMidiIn::addListener(ofxMidiListener* listener) {
    if (!listener) return;
    std::lock_guard<std::mutex> lock(impl_->listenerMutex);
    auto& list = impl_->listeners;
    if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void ofxMidiIn::removeListener(ofxMidiListener* listener) {
    std::lock_guard<std::mutex> lock(impl_->listenerMutex);
    auto& list = impl_->listeners;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void ofxMidiIn::injectMessage(const std::vector<unsigned char>& bytes, double deltaSeconds) {
    impl_->deliver(bytes, deltaSeconds);
}
