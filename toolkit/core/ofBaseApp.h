// The application base. Every operation that an application does not
// override does nothing.
#pragma once

// Declares the callbacks the runner calls on an application, each with an empty body so an
// application overrides only what it needs: audio hooks from the two sound bases, then lifecycle,
// window and input hooks. The runner calls setup once and a first update, then draw and update
// each frame, and exit only after setup has returned.
class ofBaseSoundInput {
public:
    virtual ~ofBaseSoundInput() = default;
    virtual void audioIn(float*, int, int, int, unsigned long long) {}
    virtual void audioIn(float*, int, int) {}
    virtual void audioReceived(float*, int, int) {}
};

class ofBaseSoundOutput {
public:
    virtual ~ofBaseSoundOutput() = default;
    virtual void audioOut(float*, int, int, int, unsigned long long) {}
    virtual void audioOut(float*, int, int) {}
    virtual void audioRequested(float*, int, int) {}
};

struct ofDragInfo {};
struct ofMessage {};

class ofBaseApp : public ofBaseSoundInput, public ofBaseSoundOutput {
public:
    ~ofBaseApp() override = default;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}

    virtual void windowResized(int, int) {}

    virtual void keyPressed(int) {}
    virtual void keyReleased(int) {}

    virtual void mouseMoved(int, int) {}
    virtual void mouseDragged(int, int, int) {}
    virtual void mousePressed(int, int, int) {}
    // On a mouse release the runner calls the positional overload first, then this one.
    virtual void mouseReleased() {}
    virtual void mouseReleased(int, int, int) {}

    virtual void dragEvent(ofDragInfo) {}
    virtual void gotMessage(ofMessage) {}
    virtual void windowEntry(int) {}
};
