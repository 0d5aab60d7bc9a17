// The runner's core events, one set per process.
#include "ofEvents.h"

ofCoreEvents& ofEvents() {
    // Never destroyed: screens remove their listeners when the application's
    // exit handler deletes them, which happens during the C library's exit.
    static ofCoreEvents* events = new ofCoreEvents;
    return *events;
}
