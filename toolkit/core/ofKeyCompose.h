// Dead keys and compose sequences for the window backend, over libxkbcommon's
// compose tables: the same Compose files, chosen by the same locale rules,
// as Xlib's input method and the desktop's toolkits read, so that a dead
// acute and e give é here as in any other program. Internal to the toolkit
// core; the window backend feeds it the keysym of every key press in order.
//
// Limits: the application's key codes are Latin-1 (0 to 255), so a composed
// letter beyond it is dropped, as a key for such a letter gives nothing. A
// tap key (space, tab) always goes through at once and ends a pending
// sequence: a dead key never holds back or swallows a tap.
#pragma once
#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

class ofKeyCompose {
public:
    enum class Outcome {
        Pass,     // the key as it is
        Hold,     // part of a sequence still open: nothing yet
        Replace,  // the sequence is complete: `key` instead of this key
        Drop,     // the sequence is complete with a letter beyond Latin-1
    };
    struct Result {
        Outcome outcome = Outcome::Pass;
        int key = 0;
    };

    ofKeyCompose();
    ~ofKeyCompose();
    ofKeyCompose(const ofKeyCompose&) = delete;
    ofKeyCompose& operator=(const ofKeyCompose&) = delete;

    // Loads the compose table of `locale` (a locale name as in LANG). When
    // that locale has none that the library can read (an unknown name, a
    // legacy 8-bit locale), the table of C.UTF-8 is used instead and
    // `fellBack()` says so. False when no table could be loaded at all: then
    // every key passes.
    bool load(const std::string& locale);
    bool loaded() const { return state_ != nullptr; }
    bool fellBack() const { return fellBack_; }
    // The locale whose table is in use; empty when none is.
    const std::string& tableLocale() const { return tableLocale_; }

    // The next key press, by its keysym (NoSymbol, 0, for a key without one).
    Result feed(uint32_t keysym);
    // Gives up a pending sequence, as toolkits do when the input focus moves.
    void reset();

    // The locale that names the compose rules, as every X program takes it:
    // LC_ALL, else LC_CTYPE, else LANG, the first that is set and not empty;
    // "C" when none is.
    static std::string environmentLocale();

private:
    void unload();

    xkb_context* context_ = nullptr;
    xkb_compose_table* table_ = nullptr;
    xkb_compose_state* state_ = nullptr;
    bool fellBack_ = false;
    std::string tableLocale_;
};
