// Events: an ofEvent<T> holds listeners (object + member function) and calls
// them in the order they were added. A listener added while the event is
// being delivered does not receive that delivery; one removed during it is
// not called any more. All delivery happens on the thread that notifies.
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

struct ofEventArgs {};
struct ofKeyEventArgs {
    int key = 0;
};
struct ofMouseEventArgs {
    int x = 0;
    int y = 0;
    int button = 0;
};

template <class T>
class ofEvent {
public:
    template <class L>
    void add(L* listener, void (L::*method)(T&)) {
        remove(listener, method);
        Entry e;
        e.owner = listener;
        e.method = methodKey(method);
        e.call = [listener, method](T& args) { (listener->*method)(args); };
        e.alive = std::make_shared<bool>(true);
        entries_.push_back(std::move(e));
    }
    template <class L>
    void remove(L* listener, void (L::*method)(T&)) {
        const auto key = methodKey(method);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->owner == static_cast<void*>(listener) && it->method == key) {
                *it->alive = false;
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    void notify(T& args) {
        std::vector<Entry> snapshot = entries_;
        for (auto& e : snapshot) {
            if (*e.alive) e.call(args);
        }
    }
    size_t size() const { return entries_.size(); }
    void clear() {
        for (auto& e : entries_) *e.alive = false;
        entries_.clear();
    }

private:
    template <class M>
    static std::vector<unsigned char> methodKey(M method) {
        std::vector<unsigned char> key(sizeof(M));
        std::copy_n(reinterpret_cast<const unsigned char*>(&method), sizeof(M), key.begin());
        return key;
    }
    struct Entry {
        void* owner = nullptr;
        std::vector<unsigned char> method;
        std::function<void(T&)> call;
        std::shared_ptr<bool> alive;
    };
    std::vector<Entry> entries_;
};

template <class T, class L>
void ofAddListener(ofEvent<T>& event, L* listener, void (L::*method)(T&)) {
    event.add(listener, method);
}
template <class T, class L>
void ofRemoveListener(ofEvent<T>& event, L* listener, void (L::*method)(T&)) {
    event.remove(listener, method);
}
template <class T>
void ofNotifyEvent(ofEvent<T>& event, T& args) {
    event.notify(args);
}

// The runner's events, delivered after the application's own callback of the
// same name (so the application sees a key before the screens do).
struct ofCoreEvents {
    ofEvent<ofEventArgs> update;
    ofEvent<ofEventArgs> draw;
    ofEvent<ofKeyEventArgs> keyPressed;
    ofEvent<ofKeyEventArgs> keyReleased;
    ofEvent<ofMouseEventArgs> mouseMoved;
    ofEvent<ofMouseEventArgs> mouseDragged;
    ofEvent<ofMouseEventArgs> mousePressed;
    ofEvent<ofMouseEventArgs> mouseReleased;
};
ofCoreEvents& ofEvents();
