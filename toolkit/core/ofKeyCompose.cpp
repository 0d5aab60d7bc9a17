// Compose sequences over libxkbcommon (ofKeyCompose.h).
#include "ofKeyCompose.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "ofLog.h"

namespace {

// What the locale for our key codes would be if the environment's has no
// readable table: the library maps it to the rules of en_US.UTF-8, which
// X's own locale data gives to every UTF-8 locale without rules of its own.
const char* const kFallbackLocale = "C.UTF-8";

// The library reports every line of a Compose file it cannot read (a
// legacy 8-bit locale's file has hundreds); only our one line about the
// fallback is for the log, the details for a verbose one.
void libraryLog(xkb_context*, xkb_log_level, const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    ofLogVerbose() << "xkbcommon: " << text;
}

bool isTapKey(uint32_t keysym) {
    switch (keysym) {
        case XKB_KEY_space:
        case XKB_KEY_KP_Space:
        case XKB_KEY_Tab:
        case XKB_KEY_KP_Tab:
        case XKB_KEY_ISO_Left_Tab:
            return true;
        default:
            return false;
    }
}

// The one character of a UTF-8 text, or 0 when it holds none or several.
uint32_t onlyCodePoint(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (!p[0]) return 0;
    int extra = 0;
    uint32_t cp = p[0];
    if (p[0] >= 0xF0) {
        extra = 3;
        cp = p[0] & 0x07;
    } else if (p[0] >= 0xE0) {
        extra = 2;
        cp = p[0] & 0x0F;
    } else if (p[0] >= 0xC0) {
        extra = 1;
        cp = p[0] & 0x1F;
    } else if (p[0] >= 0x80) {
        return 0;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return p[extra + 1] ? 0 : cp;
}

}  // namespace

ofKeyCompose::ofKeyCompose() = default;

ofKeyCompose::~ofKeyCompose() { unload(); }

void ofKeyCompose::unload() {
    xkb_compose_state_unref(state_);
    xkb_compose_table_unref(table_);
    xkb_context_unref(context_);
    state_ = nullptr;
    table_ = nullptr;
    context_ = nullptr;
    fellBack_ = false;
    tableLocale_.clear();
}

bool ofKeyCompose::load(const std::string& locale) {
    unload();
    context_ = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!context_) return false;
    xkb_context_set_log_fn(context_, libraryLog);
    for (const std::string& name : {locale, std::string(kFallbackLocale)}) {
        table_ =
            xkb_compose_table_new_from_locale(context_, name.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (!table_) continue;
        state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
        if (!state_) break;
        tableLocale_ = name;
        fellBack_ = name != locale;
        return true;
    }
    unload();
    return false;
}

ofKeyCompose::Result ofKeyCompose::feed(uint32_t keysym) {
    Result result;
    if (!state_) return result;
    if (isTapKey(keysym)) {
        // A tap is timed by its own press: it ends a pending sequence rather
        // than completing it into some other character.
        xkb_compose_state_reset(state_);
        return result;
    }
    if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return result;
    switch (xkb_compose_state_get_status(state_)) {
        case XKB_COMPOSE_COMPOSING:
            result.outcome = Outcome::Hold;
            return result;
        case XKB_COMPOSE_COMPOSED: {
            uint32_t cp = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state_));
            if (cp == 0) {
                char text[64];
                xkb_compose_state_get_utf8(state_, text, sizeof text);
                cp = onlyCodePoint(text);
            }
            xkb_compose_state_reset(state_);
            if (cp >= 1 && cp <= 255) {
                result.outcome = Outcome::Replace;
                result.key = static_cast<int>(cp);
            } else {
                result.outcome = Outcome::Drop;
            }
            return result;
        }
        case XKB_COMPOSE_CANCELLED:
            // No sequence goes on with this key: the accent is given up and
            // the key counts on its own, so a slip never loses a letter.
            xkb_compose_state_reset(state_);
            return result;
        case XKB_COMPOSE_NOTHING:
        default:
            return result;
    }
}

void ofKeyCompose::reset() {
    if (state_) xkb_compose_state_reset(state_);
}

std::string ofKeyCompose::environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}
