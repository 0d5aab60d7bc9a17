// Constants shared by the toolkit and the application: window modes, key
// codes and the log levels.
#pragma once

enum ofWindowMode { OF_WINDOW = 0, OF_FULLSCREEN = 1 };

// Ordinary keys arrive as their character code (0..255); special keys as the
// window system's code plus 256 (GLUT's special codes + OF_KEY_MODIFIER).
constexpr int OF_KEY_MODIFIER = 0x0100;
constexpr int OF_KEY_BACKSPACE = 8;
constexpr int OF_KEY_TAB = 9;
constexpr int OF_KEY_RETURN = 13;
constexpr int OF_KEY_ESC = 27;
constexpr int OF_KEY_DEL = 127;
constexpr int OF_KEY_F1 = 1 | OF_KEY_MODIFIER;
constexpr int OF_KEY_F12 = 12 | OF_KEY_MODIFIER;
constexpr int OF_KEY_LEFT = 100 | OF_KEY_MODIFIER;
constexpr int OF_KEY_UP = 101 | OF_KEY_MODIFIER;
constexpr int OF_KEY_RIGHT = 102 | OF_KEY_MODIFIER;
constexpr int OF_KEY_DOWN = 103 | OF_KEY_MODIFIER;
constexpr int OF_KEY_PAGE_UP = 104 | OF_KEY_MODIFIER;
constexpr int OF_KEY_PAGE_DOWN = 105 | OF_KEY_MODIFIER;
constexpr int OF_KEY_HOME = 106 | OF_KEY_MODIFIER;
constexpr int OF_KEY_END = 107 | OF_KEY_MODIFIER;
constexpr int OF_KEY_INSERT = 108 | OF_KEY_MODIFIER;

constexpr int OF_MOUSE_BUTTON_LEFT = 0;
