// The result sentence a participant reads on the thank-you screen, written
// out independently of the kiosk's code so the tests can compare with it.
#pragma once
#include <string>

#include "kioskHarness.h"

namespace {

const std::string kImprove = " <> You can improve your score by resuming tapping at a later time.";
const std::string kAll = " <> You tapped all the songs.";

std::string sentence(const std::string& score, int tapped, int position, const std::string& end) {
    return "Your tapping score is " + score + ". <> You have tapped " + std::to_string(tapped) +
           " songs. <> Your position in the highscore table is " + std::to_string(position) + "." +
           end;
}

}  // namespace
