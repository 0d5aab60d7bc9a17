// The window backend over FreeGLUT: one double-buffered RGBA window, GLEW,
// the swap interval set to 0 so that swapping never waits for the display,
// and a frame loop of our own (glutMainLoopEvent) paced to the frame-rate
// limit with absolute deadlines. Depends on FreeGLUT, GLEW, GLX and OpenGL.
//
// Keys: characters arrive as their code, GLUT's special keys as code + 256,
// once per press: auto-repeat and modifier keys pressed on their own never
// reach the application (see the key filter below). Needs Xlib and XKB for
// that, under FreeGLUT's own connection. Dead keys compose as in every
// other program, through libxkbcommon's compose table for the locale
// (ofKeyCompose): FreeGLUT has no input method of its own, so the composed
// letter takes the place of the character FreeGLUT gives for the last key of
// the sequence. Releases keep FreeGLUT's character.
// Closing the window through the window manager ends the process through
// exit(0), so the application's exit handler runs as for any other quit.
#include <GL/glew.h>
// GLEW first: it must see gl.h before anyone else includes it.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include "ofAppInternal.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofKeyCompose.h"
#include "ofLog.h"

// Xlib's extension interface (the hook on events as they are read), last:
// it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

constexpr std::chrono::nanoseconds kCatchUpLimit = std::chrono::milliseconds(50);

bool windowOpen = false;
bool fullscreenApplied = false;
bool closeRequested = false;
int lastButton = 0;

// Turns off waiting for the vertical blank through whichever GLX extension
// the driver offers; without it a 1000 fps limit would be capped at the
// display's refresh rate.
void disableSwapWait() {
    Display* dpy = glXGetCurrentDisplay();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (!dpy) return;
    const char* ext = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    auto has = [ext](const char* name) {
        if (!ext) return false;
        const size_t len = std::strlen(name);
        for (const char* p = std::strstr(ext, name); p; p = std::strstr(p + len, name)) {
            if ((p == ext || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) return true;
        }
        return false;
    };
    auto proc = [](const char* name) {
        return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
    };
    if (has("GLX_EXT_swap_control")) {
        using Fn = void (*)(Display*, GLXDrawable, int);
        if (auto fn = reinterpret_cast<Fn>(proc("glXSwapIntervalEXT"))) {
            fn(dpy, drawable, 0);
            return;
        }
    }
    if (has("GLX_MESA_swap_control")) {
        using Fn = int (*)(unsigned);
        if (auto fn = reinterpret_cast<Fn>(proc("glXSwapIntervalMESA"))) {
            fn(0);
            return;
        }
    }
    if (has("GLX_SGI_swap_control")) {
        using Fn = int (*)(int);
        if (auto fn = reinterpret_cast<Fn>(proc("glXSwapIntervalSGI"))) {
            fn(0);
            return;
        }
    }
    // Xvfb and other software paths offer none, and never wait anyway.
    ofLogVerbose() << "no GLX swap control: the frame rate may follow the display";
}

// ---- dead keys ----------------------------------------------------------------
// The key filter below sees every press as Xlib reads it, FreeGLUT's
// callbacks see its character later, when it takes the press out of Xlib's
// queue; neither can both look up the keysym and replace the character.
// So the filter notes each press it lets into the queue, and a callback
// takes the presses that have left the queue since the last one (all but
// the newest gave FreeGLUT no character: a dead key beyond Latin-1, say)
// through the compose state, in the order typed. The newest is the press
// being handled. Work per press is constant; nothing here waits on the
// server.
namespace deadKeys {

struct Press {
    unsigned long serial;
    Time time;
    unsigned keycode;
    unsigned state;
};

Display* display = nullptr;
ofKeyCompose compose;
std::deque<Press> letIn;  // presses in Xlib's queue or just taken out, oldest first

bool samePress(const Press& p, const XKeyEvent& e) {
    return p.serial == e.serial && p.time == e.time && p.keycode == e.keycode && p.state == e.state;
}

// Called by the key filter, inside Xlib: no Xlib calls.
void noteLetIn(const XKeyEvent& e) {
    if (compose.loaded()) letIn.push_back({e.serial, e.time, e.keycode, e.state});
}

// How many noted presses FreeGLUT has taken out of the queue: those older
// than the oldest press still in it.
size_t takenOut() {
    if (letIn.empty()) return 0;
    size_t taken = letIn.size();
    LockDisplay(display);
    for (const _XQEvent* q = display->head; q; q = q->next) {
        if (q->event.type != KeyPress) continue;
        for (size_t i = 0; i < letIn.size(); ++i) {
            if (samePress(letIn[i], q->event.xkey)) {
                taken = i;
                break;
            }
        }
        break;
    }
    UnlockDisplay(display);
    return taken;
}

// The keysym FreeGLUT's own lookup gives the press (Shift, Caps Lock and the
// layout's group included), from Xlib's copy of the keyboard map.
KeySym keysymOf(const Press& p) {
    XKeyEvent e{};
    e.type = KeyPress;
    e.display = display;
    e.keycode = p.keycode;
    e.state = p.state;
    KeySym keysym = NoSymbol;
    char text[8];
    XLookupString(&e, text, sizeof text, &keysym, nullptr);
    return keysym;
}

// Presses that left the queue without a character from FreeGLUT still move
// the compose state, and a sequence they complete still types its letter,
// ahead of whatever key comes next.
void feedSilent(size_t count) {
    for (size_t i = 0; i < count && !letIn.empty(); ++i) {
        const ofKeyCompose::Result r = compose.feed(static_cast<uint32_t>(keysymOf(letIn.front())));
        letIn.pop_front();
        if (r.outcome == ofKeyCompose::Outcome::Replace) ofRunner::keyPressed(r.key);
    }
}

// For a key callback: what becomes of the press FreeGLUT is handling.
ofKeyCompose::Result take() {
    const size_t taken = takenOut();
    if (taken == 0) return {};  // not one of ours: as FreeGLUT gives it
    feedSilent(taken - 1);
    const ofKeyCompose::Result r = compose.feed(static_cast<uint32_t>(keysymOf(letIn.front())));
    letIn.pop_front();
    return r;
}

// After an event pass: presses FreeGLUT took without calling back.
void settle() {
    if (!letIn.empty()) feedSilent(takenOut());
}

// A click may move the input to another field or screen (START, say): a
// dead key typed before it must not put its accent on the next person's
// first letter.
void interrupt() {
    settle();
    compose.reset();
}

void install(Display* dpy) {
    display = dpy;
    const std::string locale = ofKeyCompose::environmentLocale();
    if (!compose.load(locale)) {
        ofLogWarning() << "no compose table for the locale \"" << locale
                       << "\": dead keys type their accent alone";
        return;
    }
    if (compose.fellBack()) {
        ofLogWarning() << "no compose table for the locale \"" << locale
                       << "\": dead keys compose by the rules of " << compose.tableLocale();
    } else {
        ofLogVerbose() << "dead keys compose by the rules of the locale " << compose.tableLocale();
    }
}

}  // namespace deadKeys

// ---- key filter ---------------------------------------------------------------
// A key held down is one press. FreeGLUT's glutIgnoreKeyRepeat decides, when
// it handles a release, by asking the X server whether the key is down at
// that moment; when the frame loop lags behind the keyboard (a song loading,
// a busy machine) a quick second press is then taken for a repeat and lost
// (measured: 4 of 6 taps arrived with 300 ms between event passes). Instead
// the server reports repeats as presses without the false release before
// each (XKB detectable auto-repeat), and Xlib hands us every event as it
// reads it off the connection, in the server's order: a press of a key that
// is already down is a repeat and never enters the queue, so FreeGLUT never
// sees it, whether it would have become a character or a special key.
//
// A key released while another window has the keyboard leaves no release
// here; the keyboard state that the server sends after the pointer or the
// focus enters the window (KeymapNotify) replaces ours, so no key stays down.
namespace keyFilter {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent chained[LASTEvent] = {};
unsigned char down[32] = {};  // one bit per keycode, as in XQueryKeymap
long toolkitMask = 0;         // what FreeGLUT selected; the rest is ours alone

bool isDown(unsigned keycode) { return down[(keycode >> 3) & 31] & (1u << (keycode & 7)); }
void setDown(unsigned keycode, bool value) {
    const unsigned char bit = static_cast<unsigned char>(1u << (keycode & 7));
    unsigned char& byte = down[(keycode >> 3) & 31];
    byte = static_cast<unsigned char>(value ? byte | bit : byte & ~bit);
}

// Runs inside Xlib with the display locked: it may not call Xlib.
Bool onEvent(Display* dpy, XEvent* ev, xEvent* wire) {
    const int type = wire->u.u.type & 0x7f;
    const WireToEvent convert = chained[type];
    if (!convert || !convert(dpy, ev, wire)) return False;
    switch (type) {
        case KeyPress:
            if (isDown(ev->xkey.keycode)) return False;
            setDown(ev->xkey.keycode, true);
            deadKeys::noteLetIn(ev->xkey);
            return True;
        case KeyRelease:
            setDown(ev->xkey.keycode, false);
            return True;
        case KeymapNotify:
            std::memcpy(down, ev->xkeymap.key_vector, sizeof down);
            return (toolkitMask & KeymapStateMask) ? True : False;
        case FocusIn:
        case FocusOut:
            return (toolkitMask & FocusChangeMask) ? True : False;
        default:
            return True;
    }
}

void install() {
    Display* dpy = glXGetCurrentDisplay();
    const Window window = glXGetCurrentDrawable();
    if (!dpy || !window) return;
    Bool supported = False;
    if (!XkbSetDetectableAutoRepeat(dpy, True, &supported) || !supported) {
        // Repeats then come as release and press pairs; FreeGLUT's check is
        // the best left, with its loss of quick presses in a lagging loop.
        glutIgnoreKeyRepeat(1);
        ofLogWarning()
            << "no detectable key auto-repeat: quick presses may be lost when frames lag";
    }
    deadKeys::install(dpy);
    for (const int type : {KeyPress, KeyRelease, KeymapNotify, FocusIn, FocusOut}) {
        chained[type] = XESetWireToEvent(dpy, type, onEvent);
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(dpy, window, &attributes)) {
        toolkitMask = attributes.your_event_mask;
        XSelectInput(dpy, window, toolkitMask | KeymapStateMask | FocusChangeMask);
    }
    // Requests wait in Xlib's buffer until something flushes it, and set-up
    // may take a while: the server must know the selection before the
    // pointer first enters.
    XSync(dpy, False);
}

}  // namespace keyFilter

// FreeGLUT reports Shift, Ctrl, Alt, Super and Num Lock as special keys;
// alone they are no key press, and their low bytes would type letters into
// the exit code. Shift still makes capitals: the character comes with the
// letter's own event. Caps Lock FreeGLUT does not report at all.
bool isModifierKey(int glutKey) {
    return (glutKey >= GLUT_KEY_SHIFT_L && glutKey <= GLUT_KEY_SUPER_R) ||
           glutKey == GLUT_KEY_NUM_LOCK;
}

void onDisplay() {}  // we draw from our own loop; FreeGLUT insists on a callback

void onReshape(int w, int h) {
    glViewport(0, 0, w, h);
    ofRunner::windowResized(w, h);
}

// Hands the application the press FreeGLUT is handling, as `key` or as what
// the compose state makes of it.
void deliverPress(int key) {
    const ofKeyCompose::Result r = deadKeys::take();
    switch (r.outcome) {
        case ofKeyCompose::Outcome::Pass:
            if (key >= 0) ofRunner::keyPressed(key);
            return;
        case ofKeyCompose::Outcome::Replace:
            ofRunner::keyPressed(r.key);
            return;
        case ofKeyCompose::Outcome::Hold:
        case ofKeyCompose::Outcome::Drop:
            return;
    }
}

void onKey(unsigned char key, int, int) { deliverPress(key); }
void onKeyUp(unsigned char key, int, int) { ofRunner::keyReleased(key); }
void onSpecial(int key, int, int) {
    // A modifier still goes through the compose state (which passes over
    // it), so that the presses stay in step.
    deliverPress(isModifierKey(key) ? -1 : key + OF_KEY_MODIFIER);
}
void onSpecialUp(int key, int, int) {
    if (!isModifierKey(key)) ofRunner::keyReleased(key + OF_KEY_MODIFIER);
}

void onMouse(int button, int state, int x, int y) {
    if (state == GLUT_DOWN) {
        lastButton = button;
        deadKeys::interrupt();
        ofRunner::mousePressed(x, y, button);
    } else {
        ofRunner::mouseReleased(x, y, button);
    }
}

void onMotion(int x, int y) { ofRunner::mouseDragged(x, y, lastButton); }
void onPassiveMotion(int x, int y) { ofRunner::mouseMoved(x, y); }

// Called from inside glutMainLoopEvent while FreeGLUT destroys the window:
// only note it; the loop quits once the event pass has returned.
void onClose() { closeRequested = true; }

void applyFullscreen() {
    const bool wanted = ofRunner::fullscreenWanted();
    if (wanted == fullscreenApplied) return;
    if (wanted) {
        glutFullScreen();
    } else {
        glutLeaveFullScreen();
    }
    fullscreenApplied = wanted;
}

// Top-left origin in window pixels, as the application and widgets expect.
void beginFrame() {
    const int w = ofGetWidth();
    const int h = ofGetHeight();
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

}  // namespace

void ofSetupOpenGL(int w, int h, int mode) {
    int argc = 1;
    char name[] = "kiosk";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
    glutInitWindowSize(w, h);
    glutCreateWindow(program_invocation_short_name);
    windowOpen = true;

    const GLenum glewStatus = glewInit();
    if (glewStatus != GLEW_OK) {
        ofLogWarning() << "GLEW: " << reinterpret_cast<const char*>(glewGetErrorString(glewStatus));
    }
    disableSwapWait();

    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKey);
    glutKeyboardUpFunc(onKeyUp);
    glutSpecialFunc(onSpecial);
    glutSpecialUpFunc(onSpecialUp);
    glutMouseFunc(onMouse);
    glutMotionFunc(onMotion);
    glutPassiveMotionFunc(onPassiveMotion);
    glutCloseFunc(onClose);
    keyFilter::install();

    ofRunner::setWindowSize(w, h);
    ofRunner::setScreenSize(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
    ofRunner::useManualClock(false);
    ofRunner::setGLContext(true);
    ofEnableAlphaBlending();
    if (mode == OF_FULLSCREEN) ofSetFullscreen(true);
}

void ofRunApp(ofBaseApp* app) {
    if (!windowOpen) ofSetupOpenGL(640, 480, OF_WINDOW);
    ofRunner::start(app);

    using clock = std::chrono::steady_clock;
    auto deadline = clock::now();
    for (;;) {
        applyFullscreen();

        beginFrame();
        ofRunner::draw();
        glutSwapBuffers();

        glutMainLoopEvent();
        deadKeys::settle();
        if (closeRequested) {
            ofRunner::setGLContext(false);  // the window and its context are gone
            exitApp();
        }

        const int fps = ofRunner::targetFrameRate();
        if (fps > 0) {
            const auto period = std::chrono::nanoseconds(1000000000LL / fps);
            deadline += period;
            const auto now = clock::now();
            // Short delays (a slow frame, the scheduler) are made up by the
            // following frames so the average holds the limit; after a real
            // stall (loading a song) start afresh instead of racing through
            // all the missed frames.
            if (now > deadline + std::max<std::chrono::nanoseconds>(2 * period, kCatchUpLimit)) {
                deadline = now;
            } else {
                std::this_thread::sleep_until(deadline);
            }
        } else {
            deadline = clock::now();
        }

        ofRunner::update();
        ofRunner::countFrame();
    }
}
